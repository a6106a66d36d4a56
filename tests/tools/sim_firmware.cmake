# The simulator answering as the firmware does: mavlek-sim run as a process, talked to over TCP.
add_executable(mavlek_sim_firmware_tests
  ${CMAKE_CURRENT_LIST_DIR}/SimFirmwareTests.cpp
)
target_link_libraries(mavlek_sim_firmware_tests PRIVATE mavlek_test_sim GTest::gtest_main)
target_compile_definitions(mavlek_sim_firmware_tests PRIVATE MAVLEK_SIM_PATH="$<TARGET_FILE:mavlek-sim>")
add_dependencies(mavlek_sim_firmware_tests mavlek-sim)
mavlek_warnings(mavlek_sim_firmware_tests)
gtest_discover_tests(mavlek_sim_firmware_tests DISCOVERY_MODE PRE_TEST)
