# Debian package (cpack -G DEB in a Release build; scripts/package.sh makes it).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME mavlekcnc)
set(CPACK_PACKAGE_VENDOR "MavlekCNC")
set(CPACK_PACKAGE_CONTACT "MavlekCNC developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "G-code sender, machine panel and CAM for hobby CNC routers")
set(CPACK_PACKAGE_DESCRIPTION "MavlekCNC drives hobby CNC routers whose controller runs the FluidNC \
firmware: it streams G-code, jogs, shows the job in 3D, edits the controller's configuration and \
makes toolpaths from DXF drawings. The package also holds the controller simulator mavlek-sim and \
the command-line tools mavlek-send and mavlek-cam.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
# Mesa is not linked but draws the 3D view where no other GL driver is (its software renderer).
# The linked libraries come from dpkg-shlibdeps with the versions the binaries need; on a
# machine without it they are named by hand (libqt6gui6 brings the X11 platform plugin).
find_program(MAVLEK_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(MAVLEK_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libgl1-mesa-dri")
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libqt6core6 (>= 6.4), libqt6gui6 (>= 6.4), libqt6widgets6 (>= 6.4), libqt6network6 (>= 6.4), libqt6serialport6 (>= 6.4), \
libqt6opengl6 (>= 6.4), libqt6openglwidgets6 (>= 6.4), libpolyclipping22, libsimpleini1, \
libgl1, libopengl0, libgl1-mesa-dri, libstdc++6, libc6")
endif()
include(CPack)
