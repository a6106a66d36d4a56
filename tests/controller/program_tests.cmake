# Tests of loading, cleaning, streaming and jogging.
add_executable(mavlek_controller_program_tests
  ${CMAKE_CURRENT_LIST_DIR}/program_cleaner_tests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/program_streamer_tests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/program_runner_tests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/program_startpoint_tests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/program_content_tests.cpp)
target_link_libraries(mavlek_controller_program_tests PRIVATE mavlek_controller_core GTest::gtest_main)
target_compile_definitions(mavlek_controller_program_tests PRIVATE
  MAVLEK_DXF_FIXTURES="${PROJECT_SOURCE_DIR}/tests/dxf/fixtures")
mavlek_warnings(mavlek_controller_program_tests)
gtest_discover_tests(mavlek_controller_program_tests DISCOVERY_MODE PRE_TEST)

# The command-line sender end to end, against the simulator.
add_executable(mavlek_controller_send_tests
  ${CMAKE_CURRENT_LIST_DIR}/send_tests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/send_startpoint_tests.cpp)
target_link_libraries(mavlek_controller_send_tests PRIVATE mavlek_test_sim GTest::gtest_main)
target_compile_definitions(mavlek_controller_send_tests PRIVATE
  MAVLEK_SIM_PATH="$<TARGET_FILE:mavlek-sim>"
  MAVLEK_SEND_PATH="$<TARGET_FILE:mavlek-send>")
add_dependencies(mavlek_controller_send_tests mavlek-sim mavlek-send)
mavlek_warnings(mavlek_controller_send_tests)
gtest_discover_tests(mavlek_controller_send_tests DISCOVERY_MODE PRE_TEST)

