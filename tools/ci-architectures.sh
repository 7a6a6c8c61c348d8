#!/bin/sh
# Builds, tests and packages Vesparo for Debian 12's arm64 and i386 on an amd64 Debian 12 machine,
# as CI does. For each architecture: a fresh root of that architecture's Debian packages
# (tools/debian-root.sh) in build-root-<arch>; Debian's cross compiler against that root as its
# sysroot, warnings as errors, in build-<arch>; the whole suite run in the root (arm64 programs
# through qemu-user, i386 ones natively); the package, its Depends found by dpkg-shlibdeps in the
# root, held to lintian and checked by tools/check-package.sh in the root. Ends with what each
# architecture gave. Needs root.
#   tools/ci-architectures.sh [ARCH...]      (arm64 and i386 when none is named)
set -eu
cd "$(dirname "$0")/.."
architectures="${*:-arm64 i386}"

export DEBIAN_FRONTEND=noninteractive
apt-get install -y -q -o DPkg::Lock::Timeout=600 --no-install-recommends \
    g++-aarch64-linux-gnu g++-i686-linux-gnu qemu-user-static mmdebstrap arch-test dpkg-dev lintian

# What the build needs of the target's packages, and what the tests and the package check run.
root_packages="libstdc++-12-dev qt6-base-dev libgl-dev libglib2.0-dev libwayland-dev libgtest-dev libgmock-dev
    cmake iproute2 procps python3 locales time xvfb xauth x11-utils x11-apps xdotool imagemagick
    weston sway xwayland qt6-wayland dbus-daemon dbus-bin at-spi2-core python3-pyatspi
    dpkg-dev file appstream appstream-util desktop-file-utils man-db"

summary="$(mktemp)"
trap 'rm -f "$summary"' EXIT

for arch in $architectures; do
    started="$(date +%s)"
    case "$arch" in
    arm64)
        toolchain=linux-aarch64
        # What qemu-user does itself: it starts threads of its own, which the test's limits on
        # processes refuse ("qemu: qemu_thread_create: Resource temporarily unavailable").
        excluded='^Program[.]UnderTightLimitsRefreshesOrSaysWhyAndExits$'
        # The kernel runs arm64 programs through qemu-user, inside the root too: the interpreter
        # is opened when it is registered (the F flag of Debian's entry). It stays registered,
        # as installing qemu-user-static on a machine with systemd would leave it.
        binfmt=/proc/sys/fs/binfmt_misc
        [ -e "$binfmt/register" ] || mount -t binfmt_misc binfmt_misc "$binfmt"
        [ -e "$binfmt/qemu-aarch64" ] || cat /usr/lib/binfmt.d/qemu-aarch64.conf >"$binfmt/register"
        ;;
    i386)
        toolchain=linux-i686
        excluded=''
        ;;
    *)
        echo "no toolchain file for $arch"; exit 1 ;;
    esac
    root="build-root-$arch"
    build="build-$arch"
    echo "== $arch: root, build, tests, package"

    # Nothing in a root stays mounted once its maker has ended; should something, rm stops
    # there rather than empty it.
    rm -rf --one-file-system "$root" "$build"
    # shellcheck disable=SC2086
    tools/debian-root.sh make "$root" bookworm "$arch" $root_packages
    # The build tree's absolute paths lead to the same files in the root, where the source is /src.
    mkdir -p "$root$(dirname "$PWD")"
    ln -s /src "$root$PWD"

    cmake -S . -B "$build" --toolchain "cmake/$toolchain.cmake" -DCMAKE_SYSROOT="$PWD/$root" \
        -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DVESPARO_BUILD_BENCHMARKS=OFF
    cmake --build "$build" -j"$(nproc)"

    status=0
    tools/debian-root.sh run "$root" . ctest --test-dir "$PWD/$build" --output-on-failure -j"$(nproc)" \
        ${excluded:+-E "$excluded"} >"$build/ctest.log" 2>&1 || status=$?
    cat "$build/ctest.log"
    if [ "$status" -ne 0 ]; then
        echo "$arch: tests failed"; exit 1
    fi
    tested="$(grep -E '^[0-9]+% tests passed' "$build/ctest.log")"
    skipped="$(grep -c ' (Skipped)$' "$build/ctest.log" || true)"

    (cd "$build" && cpack -G DEB)
    deb="$(echo "$build"/vesparo_*_"$arch".deb)"
    lintian --fail-on error,warning,info --display-info "$deb"
    tools/debian-root.sh run "$root" . tools/check-package.sh "$build"

    # The same libraries as the amd64 package's, where CI made that one first.
    names() { dpkg-deb -f "$1" Depends | sed 's/ *([^)]*)//g'; }
    set -- build/vesparo_*_amd64.deb
    if [ -f "$1" ] && [ "$(names "$1")" != "$(names "$deb")" ]; then
        echo "$deb depends on other packages than $1:"; names "$deb"; names "$1"; exit 1
    fi

    {
        echo "$arch: $tested; $skipped of them skipped${excluded:+; left out under qemu-user, for the reasons in tools/ci-architectures.sh: $excluded}"
        echo "$arch: $(basename "$deb"): lintian clean, tools/check-package.sh passed in the $arch root"
        dpkg-deb -f "$deb" Architecture Depends | sed "s/^/$arch:   /"
        echo "$arch: $(($(date +%s) - started)) s on $(nproc) cores"
    } >>"$summary"
done
echo "== architectures"
cat "$summary"
