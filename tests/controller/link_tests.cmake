# Tests of the connection, receive loop and line protocol.
add_executable(mavlek_controller_link_tests
  ${CMAKE_CURRENT_LIST_DIR}/ControllerProtocolTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ControllerIdentificationTests.cpp)
target_link_libraries(mavlek_controller_link_tests PRIVATE mavlek_controller_core GTest::gtest_main)
mavlek_warnings(mavlek_controller_link_tests)
gtest_discover_tests(mavlek_controller_link_tests DISCOVERY_MODE PRE_TEST)

# The main window against mavlek-sim run as a real process; the window holds a 3D view, so
# this needs the X display. A decimal-comma locale must not change anything on the link.
add_executable(mavlek_controller_link_e2e_tests
  ${CMAKE_CURRENT_LIST_DIR}/link_FormE2ETests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SimProcess.cpp)
target_link_libraries(mavlek_controller_link_e2e_tests PRIVATE
  mavlek_app mavlek_test_support mavlek_test_qtmain Qt6::Network)
target_compile_definitions(mavlek_controller_link_e2e_tests PRIVATE MAVLEK_SIM_PATH="$<TARGET_FILE:mavlek-sim>")
add_dependencies(mavlek_controller_link_e2e_tests mavlek-sim)
mavlek_warnings(mavlek_controller_link_e2e_tests)
gtest_discover_tests(mavlek_controller_link_e2e_tests DISCOVERY_MODE PRE_TEST
  PROPERTIES ENVIRONMENT "MAVLEK_TEST_ENV=QT_QPA_PLATFORM=xcb LC_ALL=de_DE.UTF-8 LANG=de_DE.UTF-8" TIMEOUT 240)
