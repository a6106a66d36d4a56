# Program loading, cleaning, streaming and jogging.
target_sources(mavlek_controller_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/GCodeCleaner.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GCodeProgram.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GCodeStreamer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GCodeWords.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GCodeContent.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ProgramStartPoint.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ProgramRunner.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ProgramTime.cpp
  ${CMAKE_CURRENT_LIST_DIR}/JogUnit.cpp)
list(APPEND MAVLEK_CONTROLLER_QT_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/GCodeListModel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GCodeListDelegate.cpp)
list(APPEND MAVLEK_CONTROLLER_QT_SOURCES ${CMAKE_CURRENT_LIST_DIR}/JogSlider.cpp)
