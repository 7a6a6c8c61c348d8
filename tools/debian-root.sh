#!/bin/sh
# Makes a Debian root of any release and architecture from Debian's packages, and runs commands in
# it with a source folder mounted in, as on a fresh machine of that release. Needs root.
#
#   tools/debian-root.sh make ROOT RELEASE ARCH [PACKAGE...]
#       Makes ROOT (a new or empty folder) with mmdebstrap's minbase variant of RELEASE (bookworm,
#       trixie, ...) for ARCH (amd64, arm64, i386, ...; a foreign one runs through qemu-user-static)
#       and the PACKAGEs given.
#   tools/debian-root.sh run ROOT SOURCE COMMAND [ARG...]
#       Runs COMMAND in ROOT, as root, in the folder /src, which is SOURCE bind-mounted read-write;
#       exits with COMMAND's status. The environment is a fresh one (PATH, HOME, TERM); give more
#       with env(1): tools/debian-root.sh run root . env LANG=C.UTF-8 ctest --test-dir build
#
# A plain chroot cannot make network namespaces: `ip netns` wants the root to be a mount point it
# can make a slave of. So COMMAND runs in mount and PID namespaces of its own, the root bind-mounted
# onto itself, with a fresh proc and sysfs, the machine's /dev, and a tmpfs /run. It shares the
# machine's network (apt reaches the archive) and can make network namespaces, mounts and X servers
# of its own. When COMMAND ends, the PID namespace ends with it, killing whatever it left running,
# and its mount namespace goes away with every mount made in it: nothing is left mounted.
set -eu

usage() {
    sed -n '4,12s/^# \{0,1\}//p' "$0" >&2
    exit 2
}

[ "$#" -ge 1 ] || usage
action="$1"
shift
case "$action" in
make)
    [ "$#" -ge 3 ] || usage
    root="$1" release="$2" arch="$3"
    shift 3
    include=""
    if [ "$#" -gt 0 ]; then
        include="--include=$(printf '%s,' "$@")"
    fi
    # shellcheck disable=SC2086
    mmdebstrap --variant=minbase --architectures="$arch" $include "$release" "$root"
    ;;
run)
    [ "$#" -ge 3 ] || usage
    root="$(realpath "$1")" source="$(realpath "$2")"
    shift 2
    if [ ! -x "$root/bin/sh" ]; then
        echo "$root is not a Debian root (no /bin/sh in it)" >&2; exit 1
    fi
    if [ ! -d "$source" ]; then
        echo "$source is not a folder" >&2; exit 1
    fi
    mkdir -p "$root/src"
    cp /etc/resolv.conf "$root/etc/resolv.conf"
    # The inner shell is the PID namespace's first process. It waits for COMMAND in the foreground
    # rather than exec'ing it: a shell reaps the orphans handed to it meanwhile, which a program
    # that never expected to be PID 1 would leave as zombies.
    unshare --mount --propagation private --pid --fork -- /bin/sh -c '
        set -eu
        root="$1" source="$2"
        shift 2
        mount --bind "$root" "$root"
        mount -t proc proc "$root/proc"
        mount -t sysfs sysfs "$root/sys"
        mount --rbind /dev "$root/dev"
        mount -t tmpfs -o mode=755 tmpfs "$root/run"
        mount --bind "$source" "$root/src"
        status=0
        env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
            TERM="${TERM:-dumb}" chroot "$root" /bin/sh -c "cd /src && exec \"\$@\"" sh "$@" ||
            status=$?
        exit "$status"
    ' sh "$root" "$source" "$@"
    ;;
*)
    usage
    ;;
esac
