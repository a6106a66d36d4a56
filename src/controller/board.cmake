# The driver board: its protocol and exchanges (core), its TCP link and the current sliders.
target_sources(mavlek_controller_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/DriverBoardProtocol.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DriverBoardSession.cpp)
list(APPEND MAVLEK_CONTROLLER_QT_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/TcpDriverBoardLink.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TcpDriverBoardLink.h
  ${CMAKE_CURRENT_LIST_DIR}/CurrentSliders.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CurrentSliders.h)
