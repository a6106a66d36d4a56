# Program loading, cleaning, streaming and jogging.
# target_sources(mavlek_controller_core PRIVATE ...) for core files;
# list(APPEND MAVLEK_CONTROLLER_QT_SOURCES ...) for Qt files.
