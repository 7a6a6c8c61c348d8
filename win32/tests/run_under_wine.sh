#!/bin/bash
# Runs a cross-built window test program under Wine on an X server of its own, in a Wine prefix
# of its own that is removed afterwards; as root, inside a network namespace of its own too.
#
#   run_under_wine.sh TEST.exe [--screenshot PICTURE.png PROGRAM.exe] [TEST ARGUMENTS...]
#
# With --screenshot it also starts PROGRAM.exe once more on its own and photographs its window.
# VESPARO_WINE_DPI=N in the environment gives the prefix a screen of N dots per inch, and
# VESPARO_WINE_WINDOWS the Windows version it reports (win10 unless set; win7, say).
# Exits 77 (skipped) when Wine or Xvfb is missing.
set -u
. "$(dirname "$0")/../../tools/wine-setup.sh"

arguments=("$@")
test_program=$1
shift
picture=""
program=""
if [ "${1:-}" = "--screenshot" ]; then
    picture=$2
    program=$3
    shift 3
fi

skip() {
    echo "SKIPPED: $*"
    exit 77
}

for file in "$test_program" ${program:+"$program"}; do
    [ -f "$file" ] || skip "no $file: build the 32-bit Windows programs first (see the README)"
done

wine=""
for candidate in wine wine64 /usr/lib/wine/wine64; do
    if command -v "$candidate" >/dev/null 2>&1; then
        wine=$(command -v "$candidate")
        break
    fi
done
[ -n "$wine" ] || skip "Wine is not installed (tools/install-deps.sh installs it)"
command -v Xvfb >/dev/null 2>&1 || skip "Xvfb is not installed"
wine_bin=$(dirname "$(readlink -f "$wine")")
wineserver=$(command -v wineserver 2>/dev/null || echo "$wine_bin/wineserver")
# Wine's own fonts (Debian's fonts-wine), beside the loader's folder.
fonts=""
for candidate in "$wine_bin/../share/wine/fonts" "$wine_bin/../../share/wine/fonts"; do
    if [ -f "$candidate/sserife.fon" ]; then
        fonts=$candidate
        break
    fi
done

# Wine's server must start inside the namespace, so the table and the addresses both show its
# links. Loopback carries a few datagrams, so that an Out count is above zero.
if [ "$(id -u)" -eq 0 ] && [ -z "${VESPARO_WINE_NETNS:-}" ] && unshare --net true 2>/dev/null; then
    exec unshare --net -- env VESPARO_WINE_NETNS=1 "$0" "${arguments[@]}"
fi
if [ -n "${VESPARO_WINE_NETNS:-}" ]; then
    ip link set lo up
    ip link add name eth0 address 02:00:5e:10:00:01 type veth peer name eth1 address 02:00:5e:10:00:02
    ip link set eth0 up
    ip link set eth1 up
    ip addr add 192.0.2.5/24 dev eth0
    ip addr add 198.51.100.2/24 dev eth1
    for _ in 1 2 3 4 5 6 7 8; do
        printf '%01000d' 0 >/dev/udp/127.0.0.1/9 2>/dev/null || true
    done
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/vesparo-wine-test.XXXXXX")
cleanup() {
    WINEPREFIX="$work/prefix" timeout 30 "$wineserver" -k 2>/dev/null
    stop_xvfb
    rm -rf "$work"
}
trap cleanup EXIT

# A screen of more dots per inch is larger in pixels too, as a real one would be.
dpi=${VESPARO_WINE_DPI:-96}
start_xvfb "$work" "$((1024 * dpi / 96))x$((768 * dpi / 96))" || exit 1

export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
init_wine_prefix "$wine" "${VESPARO_WINE_WINDOWS:-win10}" "$work/wineboot.log"
# With no window manager Wine draws the window's frame itself only when asked to.
"$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /t REG_SZ /d N /f >/dev/null 2>&1
# VESPARO_WINE_DPI: the screen's dots per inch, as the display settings would set them.
if [ "$dpi" -ne 96 ]; then
    "$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
fi
"$wineserver" -k
"$wineserver" -w
# A new prefix has neither "MS Sans Serif" nor the title bar's symbols without Wine's own fonts.
if [ -n "$fonts" ]; then
    cp "$fonts"/* "$WINEPREFIX/drive_c/windows/Fonts/"
else
    echo "note: Wine's own fonts are not installed, so the window is drawn with other fonts"
fi

# Output to a file: Wine's server would keep a pipe open after the program ends.
# A hung test ends here, so that the prefix and the X server are still cleaned up.
(cd "$work" && timeout 240 "$wine" "$test_program" "$@" >"$work/test.log" 2>&1)
status=$?
cat "$work/test.log"

if [ -n "$picture" ] && [ "$status" -eq 0 ]; then
    mkdir -p "$work/shot" "$(dirname "$picture")"
    # The picture shows how a name with controls (^A, ESC, DEL) and a right-to-left override reads.
    if [ -n "${VESPARO_WINE_NETNS:-}" ]; then
        shown=$(printf 'eth1\001\033\177\342\200\256x')
        ip link set dev eth1 down && ip link set dev eth1 name "$shown" && ip link set dev "$shown" up
        # Wine's services keep the names they read: they start afresh for the picture. Every
        # step here is bounded, so that a step that hangs on a busy machine says which it was.
        "$wineserver" -k
        timeout 30 "$wineserver" -w || echo "note: Wine's server had not ended 30 s after it was told to"
    fi
    (cd "$work/shot" && exec "$wine" "$program" >"$work/program.log" 2>&1) &
    window=""
    for _ in $(seq 300); do
        window=$(timeout 10 xdotool search --name '^Vesparo$' 2>/dev/null | head -n1)
        [ -n "$window" ] && [ -s "$work/shot/Status.lx" ] && break
        sleep 0.1
    done
    # A few refreshes later the list is filled and painted.
    sleep 1
    if [ -z "$window" ] || ! timeout 30 import -window "$window" "$picture"; then
        cat "$work/program.log"
        echo "no picture of the window${window:+ (the window was there)}"
        status=1
    else
        echo "screenshot: $picture"
    fi
fi
exit "$status"
