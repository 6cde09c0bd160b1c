# The Debian package: `cpack -G DEB` in a build folder. Its post-install step
# gives the installed program the capabilities it captures with.

# The capabilities the installed program gets, in setcap's notation.
set(GAVEL_CAPTURE_CAPABILITIES "cap_net_raw,cap_bpf+ep" CACHE STRING
    "File capabilities the package sets on the installed program")

set(CPACK_PACKAGE_NAME gavelstrand)
set(CPACK_PACKAGE_VENDOR "The Gavelstrand developers")
set(CPACK_PACKAGE_CONTACT "Gavelstrand developers <developers@gavelstrand.org>")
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
# Qt's own Korean texts (the file dialog); without them those stay English.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")

set(GAVEL_PACKAGE_PROGRAM ${CPACK_PACKAGING_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/gavelstrand)
configure_file(${CMAKE_CURRENT_LIST_DIR}/../packaging/postinst.in
    ${CMAKE_CURRENT_BINARY_DIR}/packaging/postinst @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
        WORLD_EXECUTE)
# The autostart entry is a configuration file: an administrator's change (such
# as Hidden=true) survives upgrades.
configure_file(${CMAKE_CURRENT_LIST_DIR}/../packaging/conffiles.in
    ${CMAKE_CURRENT_BINARY_DIR}/packaging/conffiles @ONLY)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_BINARY_DIR}/packaging/postinst
    ${CMAKE_CURRENT_BINARY_DIR}/packaging/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# The copyright and the changelog, compressed as Debian has them (gzip -9n: no
# name, no time stamp). The changelog's newest entry names this version.
set(GAVEL_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/gavelstrand)
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/../packaging/changelog _newest LIMIT_COUNT 1)
string(REGEX MATCH "^gavelstrand \\(([^)]*)\\) " _entry "${_newest}")
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
    message(FATAL_ERROR "packaging/changelog starts with '${_newest}', not version ${PROJECT_VERSION}")
endif()
set(_changelog_gz ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(OUTPUT ${_changelog_gz}
    COMMAND gzip -9n -c ${CMAKE_CURRENT_LIST_DIR}/../packaging/changelog > ${_changelog_gz}
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/../packaging/changelog)
add_custom_target(gavel_changelog ALL DEPENDS ${_changelog_gz})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/../packaging/copyright ${_changelog_gz}
    DESTINATION ${GAVEL_DOC_DIR})

include(CPack)
