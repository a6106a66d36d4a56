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

