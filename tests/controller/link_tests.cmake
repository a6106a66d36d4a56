# Tests of the connection, receive loop and line protocol. The simulator's own tests drive its
# sessions directly and, for what the process does on the wire, mavlek-sim over a socket.
add_executable(mavlek_controller_link_tests
  ${CMAKE_CURRENT_LIST_DIR}/link_ProtocolTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sim_ProtocolTests.cpp)
target_link_libraries(mavlek_controller_link_tests PRIVATE mavlek_test_sim
  mavlek_controller_core mavlek_sim_core GTest::gtest_main)
target_compile_definitions(mavlek_controller_link_tests PRIVATE MAVLEK_SIM_PATH="$<TARGET_FILE:mavlek-sim>")
add_dependencies(mavlek_controller_link_tests mavlek-sim)
mavlek_warnings(mavlek_controller_link_tests)
gtest_discover_tests(mavlek_controller_link_tests DISCOVERY_MODE PRE_TEST)

