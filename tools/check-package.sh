#!/bin/sh
# Installs the Debian package made by `cpack -G DEB` in a build tree on this machine, checks its
# manual page, desktop entry and AppStream metainfo, runs the installed program in a network
# namespace of its own until its status file shows the counts the kernel has for a link this
# check sends a known number of bytes through, then removes the package and checks that nothing
# of it is left. Needs root and a machine where vesparo is not installed; CI runs it:
# tools/check-package.sh build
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

# The changelog's newest entry is the package's version.
logged="$(dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/share/doc/vesparo/changelog.gz | gzip -dc |
          sed -n '1s/^vesparo (\([^)]*\)).*/\1/p')"
if [ "$logged" != "$(dpkg-deb --field "$deb" Version)" ]; then
    echo "debian/changelog's newest entry is ${logged:-missing}, the package is $(dpkg-deb --field "$deb" Version)"; exit 1
fi

scratch="$(mktemp -d)"
pid=""
installed=""
ns=""
cleanup() {
    [ -z "$pid" ] || kill "$pid" 2>/dev/null || true
    [ -z "$ns" ] || ip netns del "$ns" 2>/dev/null || true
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
appstreamcli validate --pedantic --no-net "$metainfo"
appstream-util validate --nonet "$metainfo"

# The manual page is found by name and renders without a warning.
if [ ! -f /usr/share/man/man1/vesparo.1.gz ]; then
    echo "the manual page was not installed (does a path-exclude in /etc/dpkg/dpkg.cfg.d leave out manual pages?)"; exit 1
fi
[ "$(man -w vesparo)" = /usr/share/man/man1/vesparo.1.gz ]
warnings="$(MANWIDTH=80 man --warnings vesparo 2>&1 >/dev/null)"
if [ -n "$warnings" ]; then
    echo "the manual page renders with warnings:"; echo "$warnings"; exit 1
fi

# A count as the program writes it in the C locale: the largest unit of 1024 not above it, two
# decimals rounded half away from zero. Only counts below 1000 units are needed here.
format() {
    count=$1 unit=1 name=B
    for next in KB MB GB TB PB EB; do
        [ "$((count / 1024 / unit))" -ge 1 ] || break
        unit=$((unit * 1024)) name=$next
    done
    hundredths=$(((count * 200 / unit + 1) / 2))
    if [ "$hundredths" -ge 100000 ]; then
        echo "format: $count is too large for this check" >&2; return 1
    fi
    printf '%d.%02d %s' $((hundredths / 100)) $((hundredths % 100)) "$name"
}

# The status file the kernel's counters give: every link's In and Out lines, in index order.
expected() {
    ip -n "$ns" -o link show | sed 's/^[0-9]*: \([^:@]*\).*/\1/' | while read -r link; do
        counts="$(ip netns exec "$ns" sed -n "s/^ *$link: *//p" /proc/net/dev)"
        set -- $counts
        printf 'In (Byte): %s\r\nOut (Byte): %s\r\n' "$(format "$1")" "$(format "$9")"
    done
}

# A namespace with a veth pair, and no IPv6 to send anything of its own: the only traffic is
# the frames sent below, out of va and into vb, so a table that reads zeros (or made-up counts)
# cannot match the kernel's.
ns="vesparo-check-$$"
ip netns add "$ns"
ip netns exec "$ns" sysctl -q -w net.ipv6.conf.all.disable_ipv6=1 net.ipv6.conf.default.disable_ipv6=1
ip -n "$ns" link add name va type veth peer name vb
ip -n "$ns" link set va up
ip -n "$ns" link set vb up
ip netns exec "$ns" python3 - <<'SEND'
import fcntl, socket, struct, time
total, largest = 123456, 1514   # 120.56 KB, in frames of at most the MTU and a header
with socket.socket(socket.AF_PACKET, socket.SOCK_RAW) as s:
    s.bind(("va", 0))
    for _ in range(500):   # the carrier comes a moment after the link is up
        flags = struct.unpack("16sH22x", fcntl.ioctl(s, 0x8913, struct.pack("16sH22x", b"va", 0)))[1]
        if flags & 0x40:   # IFF_RUNNING
            break
        time.sleep(0.01)
    # Broadcast from a local address, of the local experimental type no one here answers.
    frame = b"\xff" * 6 + b"\x02" + b"\x00" * 5 + b"\x88\xb5" + b"\x00" * (largest - 14)
    while total > 0:
        size = min(total, largest)
        if 0 < total - size < 60:
            size = total - 60
        s.send(frame[:size])
        total -= size
SEND

mkdir "$scratch/work"
cd "$scratch/work"
ip netns exec "$ns" env QT_QPA_PLATFORM=offscreen LC_ALL=C /usr/bin/vesparo 2>"$scratch/stderr" &
pid=$!
want="$(expected)"
case "$want" in
    *"In (Byte): 120.56 KB"*) ;;
    *) echo "the kernel did not count the frames received: $want"; exit 1 ;;
esac
case "$want" in
    *"Out (Byte): 120.56 KB"*) ;;
    *) echo "the kernel did not count the frames sent: $want"; exit 1 ;;
esac
seen=""
for _ in $(seq 200); do
    seen="$(cat Status.lx 2>/dev/null || true)"
    [ "$seen" = "$want" ] && break
    sleep 0.05
done
if [ "$seen" != "$want" ]; then
    echo "the installed program's status file differs from the kernel's counts"
    echo "kernel (/proc/net/dev):"; printf '%s\n' "$want" | tr -d '\r'
    echo "Status.lx:"; printf '%s\n' "$seen" | tr -d '\r'
    cat "$scratch/stderr"; exit 1
fi
if ! kill -TERM "$pid" 2>/dev/null; then
    echo "the installed program stopped by itself"; cat "$scratch/stderr"; exit 1
fi
wait "$pid" || true
pid=""
cd /
ip netns del "$ns"
ns=""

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
