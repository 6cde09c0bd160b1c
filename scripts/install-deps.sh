#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need.
# Does nothing when they are all there already.
set -euo pipefail

packages=(
    cmake g++ make binutils pkg-config python3 clang-format git
    qt6-base-dev qt6-qpa-plugins qt6-charts-dev qt6-translations-l10n libqt6opengl6-dev libcap-dev googletest libgtest-dev
    clang llvm libbpf-dev
    fonts-nanum fontconfig
    libxcb1-dev xvfb xauth x11-utils xdotool trayer imagemagick
    iproute2 ethtool tcpdump libcap2-bin util-linux
    desktop-file-utils appstream dpkg-dev dbus python3-dbus python3-gi faketime
    openbox tint2 sway xwayland grim lintian help2man groff-base strace
    googletest libgtest-dev
)

bash "$(dirname "$0")/install-packages.sh" "${packages[@]}"
