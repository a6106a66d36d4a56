# Connection, receive loop and line protocol.
target_sources(mavlek_controller_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/LineFraming.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ControllerProtocol.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ControllerIdentification.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MachineSettingsListing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StoredFiles.cpp)
list(APPEND MAVLEK_CONTROLLER_QT_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/DeviceControllerLink.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DeviceControllerLink.h
  ${CMAKE_CURRENT_LIST_DIR}/TcpControllerLink.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TcpControllerLink.h
  ${CMAKE_CURRENT_LIST_DIR}/SerialControllerLink.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SerialControllerLink.h)
