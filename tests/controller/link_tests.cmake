# Tests of the connection, receive loop and line protocol.
add_executable(mavlek_controller_link_tests
  ${CMAKE_CURRENT_LIST_DIR}/link_ProtocolTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sim_ProtocolTests.cpp)
target_link_libraries(mavlek_controller_link_tests PRIVATE
  mavlek_controller_core mavlek_sim_core GTest::gtest_main)
mavlek_warnings(mavlek_controller_link_tests)
gtest_discover_tests(mavlek_controller_link_tests DISCOVERY_MODE PRE_TEST)
