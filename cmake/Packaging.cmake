# The Debian package: `cpack -G DEB` in a build folder. Its post-install step
# gives the installed program the capabilities it captures with.

# The capabilities the installed program gets, in setcap's notation.
set(GAVEL_CAPTURE_CAPABILITIES "cap_net_raw,cap_bpf+ep" CACHE STRING
    "File capabilities the package sets on the installed program")

set(CPACK_PACKAGE_NAME gavelstrand)
set(CPACK_PACKAGE_VENDOR "The Gavelstrand developers")
set(CPACK_PACKAGE_CONTACT "The Gavelstrand developers <gavelstrand@localhost>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "meter that shows what a metered connection costs")
set(CPACK_PACKAGE_DESCRIPTION
    "Counts the traffic of one network interface in billing units and shows\n\
the charge in won in a small strip above the panel's notification area.")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# With DESTDIR, CPack installs under this prefix.
set(CPACK_INSTALL_PREFIX /usr)
# The autostart entry lives under /etc, outside the prefix.
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Beyond the libraries it links: the X11 platform plugin, the Korean font of
# the menus and dialogs, and setcap for the post-install step.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-nanum, libcap2-bin")

set(GAVEL_PACKAGE_PROGRAM ${CPACK_PACKAGING_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/gavelstrand)
configure_file(${CMAKE_CURRENT_LIST_DIR}/../packaging/postinst.in
    ${CMAKE_CURRENT_BINARY_DIR}/packaging/postinst @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
        WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_BINARY_DIR}/packaging/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
