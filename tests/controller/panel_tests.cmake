# Overrides, the job time and keyboard jogging: the core parts, and the machine page against
# the simulator.
add_executable(mavlek_controller_panel_tests
  ${CMAKE_CURRENT_LIST_DIR}/ProgramTimeTests.cpp)
target_link_libraries(mavlek_controller_panel_tests PRIVATE mavlek_controller_core GTest::gtest_main)
mavlek_warnings(mavlek_controller_panel_tests)
gtest_discover_tests(mavlek_controller_panel_tests DISCOVERY_MODE PRE_TEST)

# The window holds a 3D view, so these run on the X display. The keyboard tests need the window
# to keep its activation, which another test's window on the same display would take: they run
# alone.
add_executable(mavlek_controller_panel_form_tests
  ${CMAKE_CURRENT_LIST_DIR}/panel_form_tests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SimProcess.cpp)
target_link_libraries(mavlek_controller_panel_form_tests PRIVATE mavlek_app mavlek_test_qtmain)
target_compile_definitions(mavlek_controller_panel_form_tests PRIVATE
  MAVLEK_SIM_PATH="$<TARGET_FILE:mavlek-sim>")
add_dependencies(mavlek_controller_panel_form_tests mavlek-sim)
mavlek_warnings(mavlek_controller_panel_form_tests)
gtest_discover_tests(mavlek_controller_panel_form_tests DISCOVERY_MODE PRE_TEST
  PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=xcb" RUN_SERIAL TRUE)
