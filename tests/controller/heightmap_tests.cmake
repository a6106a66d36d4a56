# Tests of the height map: interpolation, its file, bending a program to it.
add_executable(mavlek_heightmap_tests
  ${CMAKE_CURRENT_LIST_DIR}/HeightMapTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HeightMapProbeTests.cpp)
target_link_libraries(mavlek_heightmap_tests PRIVATE mavlek_controller_core GTest::gtest_main)
mavlek_warnings(mavlek_heightmap_tests)
gtest_discover_tests(mavlek_heightmap_tests DISCOVERY_MODE PRE_TEST)

# End to end against the simulator: probing, bending and streaming.
add_executable(mavlek_heightmap_machine_tests ${CMAKE_CURRENT_LIST_DIR}/HeightMapMachineTests.cpp)
target_link_libraries(mavlek_heightmap_machine_tests PRIVATE mavlek_test_sim mavlek_controller_core GTest::gtest_main)
target_compile_definitions(mavlek_heightmap_machine_tests PRIVATE MAVLEK_SIM_PATH="$<TARGET_FILE:mavlek-sim>")
add_dependencies(mavlek_heightmap_machine_tests mavlek-sim)
mavlek_warnings(mavlek_heightmap_machine_tests)
gtest_discover_tests(mavlek_heightmap_machine_tests DISCOVERY_MODE PRE_TEST)
