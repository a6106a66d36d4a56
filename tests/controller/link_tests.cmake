# Tests of the connection, receive loop and line protocol.
add_executable(mavlek_controller_link_tests
  ${CMAKE_CURRENT_LIST_DIR}/ControllerProtocolTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ControllerIdentificationTests.cpp)
target_link_libraries(mavlek_controller_link_tests PRIVATE mavlek_controller_core GTest::gtest_main)
mavlek_warnings(mavlek_controller_link_tests)
gtest_discover_tests(mavlek_controller_link_tests DISCOVERY_MODE PRE_TEST)

