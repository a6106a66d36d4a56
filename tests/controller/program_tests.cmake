# Tests of loading, cleaning, streaming and jogging.
add_executable(mavlek_controller_program_tests
  ${CMAKE_CURRENT_LIST_DIR}/program_cleaner_tests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/program_streamer_tests.cpp)
target_link_libraries(mavlek_controller_program_tests PRIVATE mavlek_controller_core GTest::gtest_main)
mavlek_warnings(mavlek_controller_program_tests)
gtest_discover_tests(mavlek_controller_program_tests DISCOVERY_MODE PRE_TEST)
