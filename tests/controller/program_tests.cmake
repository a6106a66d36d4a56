# Tests of loading, cleaning, streaming and jogging.
add_executable(mavlek_controller_program_tests
  ${CMAKE_CURRENT_LIST_DIR}/GCodeCleanerTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GCodeStreamerTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ProgramRunnerTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ProgramStartPointTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GCodeContentTests.cpp)
target_link_libraries(mavlek_controller_program_tests PRIVATE mavlek_controller_core GTest::gtest_main)
target_compile_definitions(mavlek_controller_program_tests PRIVATE
  MAVLEK_DXF_FIXTURES="${PROJECT_SOURCE_DIR}/tests/dxf/fixtures")
mavlek_warnings(mavlek_controller_program_tests)
gtest_discover_tests(mavlek_controller_program_tests DISCOVERY_MODE PRE_TEST)

# The machine page's program, jog and command controls in the main window, against the
# simulator. The window holds a 3D view, so these run on the X display.
add_executable(mavlek_controller_program_form_tests
  ${CMAKE_CURRENT_LIST_DIR}/program_form_tests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/program_form_options_tests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SimProcess.cpp)
target_link_libraries(mavlek_controller_program_form_tests PRIVATE mavlek_app mavlek_test_qtmain)
target_compile_definitions(mavlek_controller_program_form_tests PRIVATE
  MAVLEK_SIM_PATH="$<TARGET_FILE:mavlek-sim>")
add_dependencies(mavlek_controller_program_form_tests mavlek-sim)
mavlek_warnings(mavlek_controller_program_form_tests)
gtest_discover_tests(mavlek_controller_program_form_tests DISCOVERY_MODE PRE_TEST
  PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=xcb")
