#!/bin/sh
# Installs the Debian package made by `cpack -G DEB` in a build tree on this machine, checks that
# the installed command finds its library and starts, validates the desktop entry and the
# AppStream metainfo, then removes the package and checks that nothing of it is left.
# Needs root and a machine where vesparo is not installed; CI runs it: tools/check-package.sh build
set -eu
build="${1:-build}"

set -- "$build"/vesparo_*_*.deb
if [ "$#" -ne 1 ] || [ ! -f "$1" ]; then
    echo "expected exactly one vesparo_<version>_<arch>.deb in $build, found: $*"; exit 1
fi
deb="$(realpath "$1")"
if dpkg-query -W -f='${Status}' vesparo 2>/dev/null | grep -q ' installed$'; then
    echo "vesparo is installed already; this check installs and removes it, so it stops here"; exit 1
fi

depends="$(dpkg-deb --field "$deb" Depends)"
case "$depends" in
    *libqt6widgets6*) ;;
    *) echo "the package does not declare its Qt dependency: Depends: $depends"; exit 1 ;;
esac
if [ "$(dpkg-deb --field "$deb" Recommends)" != "qt6-wayland" ]; then
    echo "the package does not recommend the Wayland platform plugin"; exit 1
fi

scratch="$(mktemp -d)"
pid=""
installed=""
cleanup() {
    [ -z "$pid" ] || kill "$pid" 2>/dev/null || true
    [ -z "$installed" ] || apt-get remove -y -q vesparo >/dev/null 2>&1 || true
    rm -rf "$scratch"
}
trap cleanup EXIT

export DEBIAN_FRONTEND=noninteractive
apt-get install -y -q -o DPkg::Lock::Timeout=600 "$deb"
installed=yes
dpkg-query -L vesparo >"$scratch/files"

# The command is a link into the private folder that also holds the library.
program="$(readlink -f /usr/bin/vesparo)"
multiarch="$(dpkg-architecture -qDEB_HOST_MULTIARCH)"
if [ "$program" != "/usr/lib/$multiarch/vesparo/vesparo" ]; then
    echo "/usr/bin/vesparo leads to $program, not /usr/lib/$multiarch/vesparo/vesparo"; exit 1
fi
test -f "/usr/lib/$multiarch/vesparo/libvesparo-iftable.so"
[ "$(command -v vesparo)" = /usr/bin/vesparo ]

desktop=/usr/share/applications/vesparo.desktop
grep -q '^Exec=vesparo$' "$desktop"
desktop-file-validate "$desktop"
metainfo="$(grep '^/usr/share/metainfo/.*\.metainfo\.xml$' "$scratch/files")"
grep -q '<launchable type="desktop-id">vesparo.desktop</launchable>' "$metainfo"
appstreamcli validate --no-net "$metainfo"

# A status file with the traffic lines shows the program loaded its library and ran a cycle.
mkdir "$scratch/work"
cd "$scratch/work"
QT_QPA_PLATFORM=offscreen /usr/bin/vesparo 2>"$scratch/stderr" &
pid=$!
for _ in $(seq 200); do
    [ -s Status.lx ] && break
    sleep 0.05
done
if ! grep -q '^In (Byte): ' Status.lx 2>/dev/null; then
    echo "the installed program wrote no status file"; cat "$scratch/stderr"; exit 1
fi
if ! kill -TERM "$pid" 2>/dev/null; then
    echo "the installed program stopped by itself"; cat "$scratch/stderr"; exit 1
fi
wait "$pid" || true
pid=""
cd /

apt-get remove -y -q -o DPkg::Lock::Timeout=600 vesparo
installed=""
if dpkg-query -W -f='${Status}' vesparo 2>/dev/null | grep -q ' installed$'; then
    echo "vesparo is still installed after removal"; exit 1
fi
# Whatever of the package's paths remains must be a folder another package owns.
left=""
while read -r path; do
    if [ -e "$path" ] || [ -L "$path" ]; then
        if [ ! -d "$path" ] || [ -L "$path" ] || ! dpkg-query -S "$path" >/dev/null 2>&1; then
            left="$left $path"
        fi
    fi
done <"$scratch/files"
if [ -n "$left" ]; then
    echo "left behind after removal:$left"; exit 1
fi
echo "package installs, runs and removes cleanly: $(basename "$deb")"
