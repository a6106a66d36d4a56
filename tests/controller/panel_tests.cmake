# Overrides, the job time and keyboard jogging: the core parts, and the machine page against
# the simulator.
add_executable(mavlek_controller_panel_tests
  ${CMAKE_CURRENT_LIST_DIR}/ProgramTimeTests.cpp)
target_link_libraries(mavlek_controller_panel_tests PRIVATE mavlek_controller_core GTest::gtest_main)
mavlek_warnings(mavlek_controller_panel_tests)
gtest_discover_tests(mavlek_controller_panel_tests DISCOVERY_MODE PRE_TEST)

