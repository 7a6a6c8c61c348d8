#!/bin/sh
# The window's resident memory on each kind of display, against a bare Qt Widgets window of the
# same size with a list and a button (bench/bare_window.cpp) on the same display in the same run:
# X11 (Xvfb), Weston alone (the window draws its own title bar), Weston with XWayland (the same;
# and on X11 when the user picks it), Mutter without X (GNOME's compositor, nested on the Xvfb; the
# window's own bar), sway (its frame). Each figure is the median of the rounds,
# each run measured after 3 s; the difference is what the program keeps beyond Qt's own.
#
#   bench/window_memory.sh     about 2 minutes; needs a built build/bin/vesparo and vesparo_bare_window
#
# VESPARO_MEMORY_ROUNDS (3) picks another number of rounds. Fonts set most of a Qt window's memory
# (a desktop's Noto families add about 10 MiB to both), so only the difference carries over to
# other machines.
set -eu
cd "$(dirname "$0")/.."
root="$(pwd)"
program="$root/build/bin/vesparo"
bare="$root/build/bin/vesparo_bare_window"
rounds="${VESPARO_MEMORY_ROUNDS:-3}"
[ -x "$program" ] && [ -x "$bare" ] || { echo "build first: cmake -S . -B build && cmake --build build -j"; exit 1; }
for tool in Xvfb weston Xwayland sway mutter dbus-daemon; do
    command -v "$tool" >/dev/null || { echo "bench/window_memory.sh needs $tool (tools/install-deps.sh brings it)"; exit 1; }
done

mkdir -p "$root/build"
work="$(mktemp -d "$root/build/memory.XXXXXX")"
chmod 711 "$work"   # sway, run as nobody, reaches its folder in it
servers=""
cleanup() {
    for pid in $servers; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Sway refuses to run as root: run as root, it runs as nobody, in a folder nobody owns.
as_user=""
if [ "$(id -u)" -eq 0 ]; then
    as_user="setpriv --reuid=nobody --regid=nogroup --clear-groups"
fi
for folder in weston westonx mutter sway client; do mkdir -m 700 "$work/$folder"; done
[ -z "$as_user" ] || chown nobody:nogroup "$work/sway"

wait_for() {   # what, test command...
    what="$1"; shift
    i=0
    while ! "$@" 2>/dev/null && [ $i -lt 200 ]; do sleep 0.05; i=$((i + 1)); done
    "$@" 2>/dev/null || { echo "$what did not start"; exit 1; }
}

Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp 5>"$work/display" >/dev/null 2>&1 &
servers="$servers $!"
wait_for Xvfb test -s "$work/display"
xvfb=":$(cat "$work/display")"

XDG_RUNTIME_DIR="$work/weston" weston --backend=headless-backend.so --socket=memory-weston --no-config \
    --idle-time=0 --log="$work/weston.log" >/dev/null 2>&1 &
servers="$servers $!"
wait_for Weston test -S "$work/weston/memory-weston"

XDG_RUNTIME_DIR="$work/westonx" weston --backend=headless-backend.so --socket=memory-westonx --no-config \
    --idle-time=0 --xwayland --log="$work/westonx.log" >/dev/null 2>&1 &
servers="$servers $!"
wait_for "Weston with XWayland" grep -q "xserver listening on display" "$work/westonx.log"
xwayland="$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$work/westonx.log" | head -n 1)"

dbus-daemon --session --nofork --address="unix:path=$work/mutter/bus" >/dev/null 2>&1 &
servers="$servers $!"
wait_for "dbus-daemon" test -S "$work/mutter/bus"
env -i PATH=/usr/bin:/bin HOME="$work/mutter" XDG_RUNTIME_DIR="$work/mutter" DISPLAY="$xvfb" \
    DBUS_SESSION_BUS_ADDRESS="unix:path=$work/mutter/bus" mutter --nested --wayland --no-x11 \
    --wayland-display=memory-mutter >/dev/null 2>&1 &
servers="$servers $!"
wait_for Mutter test -S "$work/mutter/memory-mutter"

printf 'xwayland disable\n' > "$work/sway.config"
env -i PATH=/usr/bin:/bin HOME="$work/sway" XDG_RUNTIME_DIR="$work/sway" WLR_BACKENDS=headless \
    WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman $as_user sway --config "$work/sway.config" >/dev/null 2>&1 &
servers="$servers $!"
wait_for sway sh -c "ls '$work/sway' | grep -q '^wayland-[0-9]*$'"
sway_socket="$work/sway/$(ls "$work/sway" | grep '^wayland-[0-9]*$' | head -n 1)"

resident() {   # program, then the environment's variables
    binary="$1"; shift
    rm -f "$work/client/Status.lx"
    (cd "$work/client" && exec env -i PATH=/usr/bin:/bin LANG=C.UTF-8 XDG_RUNTIME_DIR="$work/client" "$@" "$binary") \
        >/dev/null 2>&1 &
    pid=$!
    sleep 3
    kib="$(sed -n 's/^VmRSS:[[:space:]]*\([0-9]*\) kB/\1/p' "/proc/$pid/status" 2>/dev/null || true)"
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    echo "${kib:-0}"
}

median() { tr ' ' '\n' | grep . | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

# name|the program's variables|the bare window's, where they differ (Qt's own title bar off: it
# would map the GPU driver, which the program never does)
sessions="X11 (Xvfb)|DISPLAY=$xvfb|
Weston, the window's own bar|XDG_RUNTIME_DIR=$work/weston WAYLAND_DISPLAY=memory-weston|QT_WAYLAND_DISABLE_WINDOWDECORATION=1
Weston with XWayland, the window's own bar|XDG_RUNTIME_DIR=$work/westonx WAYLAND_DISPLAY=memory-westonx DISPLAY=$xwayland|QT_WAYLAND_DISABLE_WINDOWDECORATION=1
XWayland (QT_QPA_PLATFORM=xcb)|XDG_RUNTIME_DIR=$work/westonx WAYLAND_DISPLAY=memory-westonx DISPLAY=$xwayland QT_QPA_PLATFORM=xcb|
Mutter, the window's own bar|XDG_RUNTIME_DIR=$work/mutter WAYLAND_DISPLAY=memory-mutter|QT_WAYLAND_DISABLE_WINDOWDECORATION=1
sway, its frame|WAYLAND_DISPLAY=$sway_socket|QT_WAYLAND_DISABLE_WINDOWDECORATION=1"

echo "$(uname -sr), Qt $(dpkg-query -W -f '${Version}' libqt6core6 2>/dev/null || echo '?'), $(fc-list | wc -l) fonts, $rounds rounds"
printf '%-44s %12s %12s %10s\n' "display" "Vesparo KiB" "bare KiB" "difference"
echo "$sessions" | while IFS='|' read -r name variables bare_variables; do
    ours=""
    floor=""
    i=0
    while [ $i -lt "$rounds" ]; do
        # shellcheck disable=SC2086
        ours="$ours $(resident "$program" $variables)"
        # shellcheck disable=SC2086
        floor="$floor $(resident "$bare" $variables $bare_variables)"
        i=$((i + 1))
    done
    a="$(echo "$ours" | median)"
    b="$(echo "$floor" | median)"
    printf '%-44s %12s %12s %10s\n' "$name" "$a" "$b" "$((a - b))"
done
