# The height map: the probed surface, its file, and bending a program to it.
target_sources(mavlek_controller_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/HeightMap.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HeightMapBending.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HeightMapProbe.cpp)
