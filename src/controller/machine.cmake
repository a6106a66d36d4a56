# Decisions and sequences at the machine: the connect's zero and unlock, probing, the job journal.
target_sources(mavlek_controller_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ConnectStartup.cpp)
target_sources(mavlek_controller_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ProbeSequence.cpp)
target_sources(mavlek_controller_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/JobJournal.cpp)
