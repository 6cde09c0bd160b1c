# The Windows build: the shared model (meter/), the capture rules both systems
# share (capture/common/) and the Win32 program (win/). Nothing of Qt and
# nothing of the Linux capture or desktop services.
if(GAVEL_SANITIZE)
    message(FATAL_ERROR "mingw-w64 has no AddressSanitizer: configure the Windows build "
                        "without GAVEL_SANITIZE")
endif()

# Wide Win32 API throughout. Headers expose nothing newer than Vista, so the
# program loads on Vista and can refuse it with a message (see
# win/platform/SystemVersion.h); newer functions are looked up at run time.
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX
                        _WIN32_WINNT=0x0600 WINVER=0x0600)

# The resource compiler (windres) for the program's resources.
enable_language(RC)

add_subdirectory(meter)
add_subdirectory(keep)
add_subdirectory(view)
add_subdirectory(control)
add_subdirectory(capture/common)
# Runs the tests under wine: see cmake/win/wine-run.sh.in.
find_program(GAVEL_WINE NAMES wine64 wine PATHS /usr/lib/wine)
find_program(GAVEL_WINESERVER NAMES wineserver PATHS /usr/lib/wine)
set(GAVEL_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
set(GAVEL_WINE_RUN ${CMAKE_BINARY_DIR}/wine-run.sh)
configure_file(cmake/win/wine-run.sh.in ${GAVEL_WINE_RUN} @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${GAVEL_WINE_RUN})

add_subdirectory(win)
include(cmake/win/Installer.cmake)

if(GAVEL_BUILD_TESTS)
    enable_testing()
    add_subdirectory(tests/win)
endif()
