#!/usr/bin/env bash
# Cross-builds the Windows program with mingw-w64 into build-win/ (tests on),
# runs its tests under wine and builds the installer. Installs what it needs
# from Debian first; run it as root or as a user with sudo.
#   scripts/build-windows.sh            build, test, installer
#   scripts/build-windows.sh --no-test  build and installer only
set -euo pipefail
cd "$(dirname "$0")/.."

run_tests=1
[ "${1:-}" = "--no-test" ] && run_tests=0

bash scripts/install-windows-deps.sh

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake \
    -DCMAKE_BUILD_TYPE=Release -DGAVEL_WERROR=ON -DGAVEL_BUILD_TESTS=ON "${launcher[@]}"
cmake --build build-win -j"$(nproc)"
if [ "$run_tests" = 1 ]; then
    (cd build-win && ctest --output-on-failure --timeout 600)
fi
