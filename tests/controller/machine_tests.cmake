# Tests of the decisions and sequences at the machine: what a connect sends, the checked probing
# sequence and the job journal.
add_executable(mavlek_controller_machine_tests
  ${CMAKE_CURRENT_LIST_DIR}/ConnectStartupTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ProbeSequenceTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/JobJournalTests.cpp)
target_link_libraries(mavlek_controller_machine_tests PRIVATE mavlek_controller_core GTest::gtest_main)
mavlek_warnings(mavlek_controller_machine_tests)
gtest_discover_tests(mavlek_controller_machine_tests DISCOVERY_MODE PRE_TEST)
