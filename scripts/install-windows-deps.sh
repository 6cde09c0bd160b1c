#!/usr/bin/env bash
# Installs the Debian packages that cross-building and testing the Windows
# program need: the mingw-w64 compilers, NSIS, wine, and what the tests under
# wine use. Does nothing when they are all there already.
set -euo pipefail

packages=(
    cmake make ccache g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev
    nsis wine wine64 googletest locales
    xvfb xauth xdotool x11-utils fonts-nanum iproute2 python3
)

bash "$(dirname "$0")/install-packages.sh" "${packages[@]}"

# The tests run the program with a Korean locale, as its users have.
if ! locale -a 2>/dev/null | grep -qi '^ko_KR\.utf-\?8$'; then
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO="sudo"
    $SUDO sed -i 's/^# *\(ko_KR.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    grep -q '^ko_KR.UTF-8 UTF-8' /etc/locale.gen || echo 'ko_KR.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
    $SUDO locale-gen
fi
