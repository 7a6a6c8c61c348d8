#!/bin/sh
# Installs what building, testing, benchmarking and packaging Vesparo need on Debian 12.
set -eu

packages="cmake g++ make pkgconf git
    qt6-base-dev qt6-base-dev-tools libgl-dev
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    iproute2 procps xvfb xauth x11-apps xdotool imagemagick time
    qt6-wayland weston
    clang libclang-rt-14-dev
    dpkg-dev file appstream desktop-file-utils
    linux-perf ifstat bmon nload btop python3"

if [ "$(id -u)" -eq 0 ]; then
    as_root=""
else
    as_root="sudo"
fi

export DEBIAN_FRONTEND=noninteractive
$as_root apt-get update -q
# shellcheck disable=SC2086
$as_root apt-get install -y -q --no-install-recommends $packages
