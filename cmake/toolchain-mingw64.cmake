# Cross-builds the Windows program with Debian's mingw-w64 (x86_64, the posix
# thread model, which std::thread and std::mutex need). The C and C++ runtimes
# and winpthread are linked in statically, so the .exe needs no DLL beyond
# those of Windows itself.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(GAVEL_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${GAVEL_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${GAVEL_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${GAVEL_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${GAVEL_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# -static also takes winpthread's static library instead of its DLL.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
