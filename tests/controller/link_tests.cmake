# Tests of the connection, receive loop and line protocol.
add_executable(mavlek_controller_link_tests
  ${CMAKE_CURRENT_LIST_DIR}/ControllerProtocolTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ControllerIdentificationTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StoredFilesTests.cpp)
target_link_libraries(mavlek_controller_link_tests PRIVATE mavlek_controller_core GTest::gtest_main)
mavlek_warnings(mavlek_controller_link_tests)
gtest_discover_tests(mavlek_controller_link_tests DISCOVERY_MODE PRE_TEST)


# The serial link against the simulator's pseudo-terminal.
add_executable(mavlek_controller_serial_link_tests
  ${CMAKE_CURRENT_LIST_DIR}/SerialControllerLinkTests.cpp)
target_link_libraries(mavlek_controller_serial_link_tests PRIVATE
  mavlek_test_sim mavlek_controller_qt mavlek_test_qtmain Qt6::Test)
target_compile_definitions(mavlek_controller_serial_link_tests PRIVATE MAVLEK_SIM_PATH="$<TARGET_FILE:mavlek-sim>")
add_dependencies(mavlek_controller_serial_link_tests mavlek-sim)
mavlek_warnings(mavlek_controller_serial_link_tests)
gtest_discover_tests(mavlek_controller_serial_link_tests DISCOVERY_MODE PRE_TEST
  PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 120)
