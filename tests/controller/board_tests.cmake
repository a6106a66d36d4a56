# Tests of the driver board: its protocol and exchanges without sockets (with the simulated
# board's answers), the exchanges over TCP against mavlek-sim, and the main window's board
# handlers against mavlek-sim on the X display under a decimal-comma locale.
add_executable(mavlek_controller_board_tests
  ${CMAKE_CURRENT_LIST_DIR}/DriverBoardProtocolTests.cpp)
target_link_libraries(mavlek_controller_board_tests PRIVATE
  mavlek_controller_core mavlek_sim_core GTest::gtest_main)
mavlek_warnings(mavlek_controller_board_tests)
gtest_discover_tests(mavlek_controller_board_tests DISCOVERY_MODE PRE_TEST)

add_executable(mavlek_controller_board_link_tests
  ${CMAKE_CURRENT_LIST_DIR}/TcpDriverBoardLinkTests.cpp)
target_link_libraries(mavlek_controller_board_link_tests PRIVATE mavlek_test_sim mavlek_controller_qt mavlek_test_qtmain)
target_compile_definitions(mavlek_controller_board_link_tests PRIVATE MAVLEK_SIM_PATH="$<TARGET_FILE:mavlek-sim>")
add_dependencies(mavlek_controller_board_link_tests mavlek-sim)
mavlek_warnings(mavlek_controller_board_link_tests)
gtest_discover_tests(mavlek_controller_board_link_tests DISCOVERY_MODE PRE_TEST
  PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 120)

