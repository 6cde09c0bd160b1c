#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need.
# Does nothing when they are all there already.
set -euo pipefail

packages=(
    cmake g++ make binutils pkg-config python3 clang-format git
    qt6-base-dev qt6-qpa-plugins qt6-charts-dev libqt6opengl6-dev libcap-dev googletest libgtest-dev
    clang llvm libbpf-dev
    fonts-nanum
    libxcb1-dev xvfb xauth x11-utils xdotool trayer imagemagick
    iproute2 ethtool tcpdump libcap2-bin util-linux
    desktop-file-utils appstream dpkg-dev dbus python3-dbus python3-gi faketime
    openbox tint2 sway xwayland grim lintian help2man
    googletest libgtest-dev
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
