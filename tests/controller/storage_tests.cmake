# The controller's files over HTTP and stored runs, against the simulator.
add_executable(mavlek_controller_storage_tests
  ${CMAKE_CURRENT_LIST_DIR}/StorageClientTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StoredRunTests.cpp)
target_link_libraries(mavlek_controller_storage_tests PRIVATE
  mavlek_test_sim mavlek_controller_storage mavlek_test_qtmain Qt6::Test)
add_dependencies(mavlek_controller_storage_tests mavlek-sim)
mavlek_warnings(mavlek_controller_storage_tests)
gtest_discover_tests(mavlek_controller_storage_tests DISCOVERY_MODE PRE_TEST
  PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 180)
