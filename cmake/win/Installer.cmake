# The installer (NSIS), built beside the program: build-win/gavelstrand-<version>-setup.exe.
find_program(GAVEL_MAKENSIS makensis REQUIRED)
set(GAVEL_INSTALLER ${CMAKE_BINARY_DIR}/gavelstrand-${PROJECT_VERSION}-setup.exe)
set(_nsi ${CMAKE_SOURCE_DIR}/packaging/windows/gavelstrand.nsi)
add_custom_command(OUTPUT ${GAVEL_INSTALLER}
    COMMAND ${GAVEL_MAKENSIS} -V2 -DEXE=$<TARGET_FILE:gavelstrand>
            -DVERSION=${PROJECT_VERSION} -DOUTFILE=${GAVEL_INSTALLER} ${_nsi}
    DEPENDS gavelstrand ${_nsi}
    COMMENT "Building the installer"
    VERBATIM)
add_custom_target(gavelstrand_installer ALL DEPENDS ${GAVEL_INSTALLER})
