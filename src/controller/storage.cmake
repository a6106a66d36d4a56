# Files on the controller's SD card and flash over its HTTP interface: Qt Network, no widgets.
add_library(mavlek_controller_storage STATIC
  ${CMAKE_CURRENT_LIST_DIR}/StorageClient.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StorageClient.h)
target_link_libraries(mavlek_controller_storage PUBLIC mavlek_controller_core Qt6::Network)
mavlek_warnings(mavlek_controller_storage)
