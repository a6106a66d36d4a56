# Fixtures for tests that take file access away.
add_library(mavlek_test_files STATIC ${CMAKE_CURRENT_LIST_DIR}/FilePermissions.cpp)
target_include_directories(mavlek_test_files PUBLIC ${PROJECT_SOURCE_DIR}/tests)
mavlek_warnings(mavlek_test_files)
