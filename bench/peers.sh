#!/bin/sh
# Vesparo side by side with the terminal network monitors, as root: CPU time per refresh of the
# whole process tree, each program in the same namespaces of 10, 100, 1,000 and 10,000 ifb links
# (a quarter with an IPv4 address), in shuffled order, several rounds; then the table of medians
# with Vesparo's share of each peer, and Vesparo's disk writes per minute on the tree's own disk.
# Then paired rounds at every size: each of Vesparo's runs again, with a run of the job's floor
# at the same moment beside it, writing its status file on the same kind of file system, so that
# the two are set against each other under the same conditions. Runs one after the other scatter
# by a fifth either way, more than the difference looked for; two runs side by side differ by a
# few hundredths.
#
#   bench/peers.sh          about 40 minutes; needs a built build/bin/vesparo
#
# VESPARO_PEERS_SIZES ("10 100 1000 10000"), VESPARO_PEERS_ROUNDS (3), VESPARO_PEERS_PAIRED (5,
# the paired rounds at each size) and VESPARO_PEERS_SECONDS (6, the measured part of each run,
# after 1.5 s to settle) pick other amounts.
#
# Vesparo runs three ways: on the offscreen platform with its working folder on the disk the
# source tree is on and on a tmpfs of its own, both idle; and under Xvfb with raw frames sent
# out of the first link every 4 ms, so the rows of that link change in every refresh. Each
# namespace has an Xvfb of its own, started inside it: its clients reach it by the namespace's
# abstract socket, which no other program on the machine can remove. Where the build has
# vesparo_bare_window (a bare Qt Widgets window with a list and a button), it runs on the same
# display, for its resident memory. The others run with the same traffic, each at its fastest
# refresh of 100 ms, on a pseudo-terminal of 160 x 48: the job's floor (bench/floor_loop.cpp:
# the dumps no refresh can do without, the texts, the status file replaced in its working
# folder, one timer wake-up per refresh), `ifstat -a -n 0.1`, `ip -s link` in a bash loop that waits
# 100 ms between runs, `bmon -r 0.1` with its format output, btop showing only its network box
# with the busy link, and nload with the busy link first.
set -eu
cd "$(dirname "$0")/.."
root="$(pwd)"
program="$root/build/bin/vesparo"
floor="$root/build/bin/vesparo_floor_loop"
bare="$root/build/bin/vesparo_bare_window"
sizes="${VESPARO_PEERS_SIZES:-10 100 1000 10000}"
rounds="${VESPARO_PEERS_ROUNDS:-3}"
paired="${VESPARO_PEERS_PAIRED:-5}"
seconds="${VESPARO_PEERS_SECONDS:-6}"
python=/usr/bin/python3

[ "$(id -u)" -eq 0 ] || { echo "bench/peers.sh needs root: it makes network namespaces and mounts a tmpfs"; exit 1; }
[ -x "$program" ] && [ -x "$floor" ] || { echo "build first: cmake -S . -B build && cmake --build build -j"; exit 1; }
for tool in perf ifstat bmon btop nload Xvfb bash shuf "$python"; do
    command -v "$tool" >/dev/null || { echo "bench/peers.sh needs $tool (tools/install-deps.sh brings it)"; exit 1; }
done

mkdir -p "$root/build"
work="$(mktemp -d "$root/build/peers.XXXXXX")"
disk="$work/disk"
memory="$work/tmpfs"
mkdir -p "$disk/beside" "$memory" "$work/config/btop" "$work/beside"
namespaces=""
xvfbs=""
sender=""
beside=""
cleanup() {
    [ -z "$sender" ] || kill "$sender" 2>/dev/null || true
    [ -z "$beside" ] || kill "$beside" 2>/dev/null || true
    for server in $xvfbs; do kill "$server" 2>/dev/null || true; done
    for ns in $namespaces; do ip netns del "$ns" 2>/dev/null || true; done
    umount "$memory" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
mount -t tmpfs -o size=64m vesparo-perf "$memory"
mkdir -p "$memory/beside"
mkfifo "$work/never"
printf 'shown_boxes = "net"\nupdate_ms = 100\nnet_iface = "perf0"\n' > "$work/config/btop/btop.conf"

for n in $sizes; do
    ns="vesparo-perf-$n-$$"
    ip netns add "$ns"
    namespaces="$namespaces $ns"
    # No IPv6, so the kernel sends nothing of its own on the links.
    ip netns exec "$ns" sh -c 'echo 1 > /proc/sys/net/ipv6/conf/all/disable_ipv6; echo 1 > /proc/sys/net/ipv6/conf/default/disable_ipv6'
    i=0
    while [ $i -lt "$n" ]; do echo "link add name perf$i type ifb"; i=$((i + 1)); done > "$work/batch"
    echo "link set lo up" >> "$work/batch"
    i=0
    while [ $i -lt "$n" ]; do
        echo "link set perf$i up"
        [ $((i % 4)) -ne 0 ] || echo "address add 10.$((i / 4 / 250)).$((i / 4 % 250 + 1)).1/24 dev perf$i"
        i=$((i + 1))
    done >> "$work/batch"
    ip -n "$ns" -batch "$work/batch"
    # nload shows its first device: the busy one, then every other link.
    i=1
    devices="perf0 lo"
    while [ $i -lt "$n" ]; do devices="$devices perf$i"; i=$((i + 1)); done
    echo "$devices" > "$work/devices-$n"
    ip netns exec "$ns" Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp 5>"$work/display-$n" \
        >"$work/xvfb-$n.log" 2>&1 &
    xvfbs="$xvfbs $!"
    i=0
    while [ ! -s "$work/display-$n" ] && [ $i -lt 400 ]; do sleep 0.05; i=$((i + 1)); done
    [ -s "$work/display-$n" ] || { echo "Xvfb did not start in $ns:"; cat "$work/xvfb-$n.log"; exit 1; }
done

measure_in() {   # scratch folder, then what peers.py measure takes
    # A run that fails is kept as "failed" in the results; the table leaves it out.
    scratch="$1"; shift
    "$python" "$root/bench/peers.py" measure --seconds "$seconds" --scratch "$scratch" "$@" || true
}
measure() { measure_in "$work" "$@"; }

# With with_floor set, run() measures a run of the kernel floor at the same moment as its own.
with_floor=""
run() {   # round, size, namespace, name, Vesparo's working folder
    label="$1"; shift
    n="$1"; ns="$2"; name="$3"
    display=":$(cat "$work/display-$n")"
    case "$name" in
        vesparo-*|floor) set -- --status "$4" --cwd "$4" ;;
        bare) set -- --status "$work/beside" --cwd "$work" ;;
        *) set -- --cwd "$work" ;;
    esac
    if [ "$name" != vesparo-disk ] && [ "$name" != vesparo-tmpfs ]; then
        ip netns exec "$ns" "$python" "$root/bench/peers.py" send perf0 &
        sender=$!
        sleep 0.2
    fi
    rm -f "$disk/Status.lx" "$memory/Status.lx" "$disk/beside/Status.lx" "$memory/beside/Status.lx"
    if [ -n "$with_floor" ]; then
        measure_in "$work/beside" --namespace "$ns" --status "$4/beside" --cwd "$4/beside" -- "$floor" \
            > "$work/beside/result" &
        beside=$!
    fi
    case "$name" in
        vesparo-disk|vesparo-tmpfs)
            result="$(measure --namespace "$ns" "$@" --env QT_QPA_PLATFORM=offscreen -- "$program")" ;;
        vesparo-x)
            result="$(measure --namespace "$ns" "$@" --env QT_QPA_PLATFORM=xcb --env DISPLAY="$display" -- "$program")" ;;
        floor)
            result="$(measure --namespace "$ns" "$@" -- "$floor")" ;;
        bare)
            result="$(measure --namespace "$ns" "$@" --env QT_QPA_PLATFORM=xcb --env DISPLAY="$display" -- "$bare")" ;;
        ifstat)
            result="$(measure --namespace "$ns" "$@" -- ifstat -a -n 0.1)" ;;
        ip)
            result="$(measure --namespace "$ns" "$@" -- bash -c 'exec 3<>"$0"; while :; do ip -s link; read -t 0.1 -u 3 _; done' "$work/never")" ;;
        bmon)
            result="$(measure --namespace "$ns" "$@" -- bmon -p '*' -r 0.1 -o 'format:fmt=$(element:name) $(attr:rx:bytes) $(attr:tx:bytes)\n')" ;;
        btop)
            result="$(measure --namespace "$ns" "$@" --env XDG_CONFIG_HOME="$work/config" --env LANG=C.UTF-8 -- btop)" ;;
        nload)
            # shellcheck disable=SC2046
            result="$(measure --namespace "$ns" "$@" --env LANG=C.UTF-8 -- nload -t 100 $(cat "$work/devices-$n"))" ;;
    esac
    if [ -n "$sender" ]; then
        kill "$sender" 2>/dev/null || true
        wait "$sender" 2>/dev/null || true
        sender=""
    fi
    echo "$label $n $name $result" >> "$work/results"
    echo "  $n links, $name: $result (CPU ms, refreshes, seconds, write_bytes, cancelled_write_bytes, peak KiB)" >&2
    if [ -n "$beside" ]; then
        wait "$beside" || true
        beside=""
        echo "$label $n floor $(cat "$work/beside/result")" >> "$work/results"
        echo "  $n links, floor beside it: $(cat "$work/beside/result")" >&2
    fi
}

fstype() { df --output=fstype "$1" | tail -n 1; }
folder() { if [ "$1" = vesparo-tmpfs ]; then echo "$memory"; else echo "$disk"; fi; }
round() {   # label, sizes, names
    for n in $(printf '%s\n' $2 | shuf); do
        for name in $(printf '%s\n' $3 | shuf); do
            run "$1" "$n" "vesparo-perf-$n-$$" "$name" "$(folder "$name")"
        done
    done
}
names="vesparo-disk vesparo-tmpfs vesparo-x floor ifstat ip bmon btop nload"
[ ! -x "$bare" ] || names="$names bare"
echo "Vesparo's working folder: $(fstype "$disk") (the tree's disk) and $(fstype "$memory")" >&2
i=1
while [ "$i" -le "$rounds" ]; do
    echo "round $i of $rounds, links: $sizes" >&2
    round "$i" "$sizes" "$names"
    i=$((i + 1))
done
# Each of Vesparo's runs with a floor run beside it, each pair a round of its own.
with_floor=1
i=1
while [ "$i" -le "$paired" ]; do
    echo "paired round $i of $paired, links: $sizes" >&2
    for n in $(printf '%s\n' $sizes | shuf); do
        for name in $(printf '%s\n' vesparo-disk vesparo-tmpfs vesparo-x | shuf); do
            run "paired-$i-$name" "$n" "vesparo-perf-$n-$$" "$name" "$(folder "$name")"
        done
    done
    i=$((i + 1))
done
with_floor=""

echo
echo "$(uname -sr), $(nproc) CPUs ($(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)), $rounds rounds and $paired paired rounds of $seconds s per run"
echo
"$python" "$root/bench/peers.py" table "$work/results" \
    "vesparo-disk=Vesparo ($(fstype "$disk"), idle)" "vesparo-tmpfs=Vesparo (tmpfs, idle)" \
    "vesparo-x=Vesparo (Xvfb, busy link)" "bare=bare Qt window" \
    "floor=job floor" "ifstat=ifstat" "ip=ip -s link" "bmon=bmon" "btop=btop" "nload=nload"
