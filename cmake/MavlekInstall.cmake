# Install layout (GNUInstallDirs): the program and its tools in bin, the gauge face in the data
# folder the program looks in (../share/mavlekcnc from bin), a menu entry with its icon, the
# README and the tools' man pages.
include(GNUInstallDirs)

install(TARGETS MavlekCNC mavlek-sim mavlek-send mavlek-cam RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_BINARY_DIR}/Gauge.png DESTINATION ${CMAKE_INSTALL_DATADIR}/mavlekcnc)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/mavlekcnc.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/mavlekcnc.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# Named after the package, as Debian wants it; CMAKE_INSTALL_DOCDIR would use the project's name.
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/mavlekcnc)

# Man pages of the command-line tools, made from their --help at build time.
set(mavlek_man_summary_mavlek-sim "simulated FluidNC controller and driver board for MavlekCNC")
set(mavlek_man_summary_mavlek-send "stream a G-code program to a FluidNC controller")
set(mavlek_man_summary_mavlek-cam "make G-code from a DXF drawing on the command line")
set(mavlek_man_pages)
foreach(tool mavlek-sim mavlek-send mavlek-cam)
  set(page ${CMAKE_BINARY_DIR}/man/${tool}.1)
  add_custom_command(OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:${tool}> -DNAME=${tool}
      "-DSUMMARY=${mavlek_man_summary_${tool}}" -DVERSION=${PROJECT_VERSION} -DOUTPUT=${page}
      -P ${PROJECT_SOURCE_DIR}/cmake/MakeManPage.cmake
    DEPENDS ${tool} ${PROJECT_SOURCE_DIR}/cmake/MakeManPage.cmake
    COMMENT "Writing the man page of ${tool}")
  list(APPEND mavlek_man_pages ${page})
endforeach()
add_custom_target(mavlek_man_pages ALL DEPENDS ${mavlek_man_pages})
install(FILES ${mavlek_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
