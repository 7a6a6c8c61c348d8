#!/bin/sh
# Installs what building, testing, benchmarking and packaging Vesparo need on Debian 12 or 13.
set -eu

packages="cmake g++ make pkgconf git
    qt6-base-dev qt6-base-dev-tools libgl-dev libglib2.0-dev
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    iproute2 procps xvfb xauth x11-apps xdotool imagemagick time
    qt6-wayland weston libwayland-dev xwayland sway mutter
    fonts-wine
    x11-utils dbus-daemon dbus-bin at-spi2-core python3-pyatspi locales
    clang libclang-rt-dev
    dpkg-dev file appstream appstream-util desktop-file-utils lintian mandoc man-db
    linux-perf ifstat bmon nload btop python3"

if [ "$(id -u)" -eq 0 ]; then
    as_root=""
else
    as_root="sudo"
fi

# The Windows cross builds and Wine to test them; Wine's 32-bit half needs the i386 packages.
# wixl and msitools make the MSI packages, unzip checks the zips.
windows_packages="g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix wine wine64 wine32:i386
    wixl msitools unzip"

export DEBIAN_FRONTEND=noninteractive
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $as_root dpkg --add-architecture i386
fi
$as_root apt-get update -q
# shellcheck disable=SC2086
$as_root apt-get install -y -q --no-install-recommends $packages $windows_packages
