# The simulator's HTTP request and multipart parsing, without sockets.
add_executable(mavlek_sim_http_tests ${CMAKE_CURRENT_LIST_DIR}/sim_HttpTests.cpp)
target_link_libraries(mavlek_sim_http_tests PRIVATE mavlek_sim_core GTest::gtest_main)
mavlek_warnings(mavlek_sim_http_tests)
gtest_discover_tests(mavlek_sim_http_tests DISCOVERY_MODE PRE_TEST)
