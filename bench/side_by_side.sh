#!/bin/sh
# Two builds of the program side by side, as root: both at once in one namespace of ifb links,
# each with a working folder of its own on one file system, several rounds at each size; then,
# per size, B's CPU time per refresh as a share of A's, round by round and as a median. Runs one
# after the other scatter by a fifth; two at the same moment by a few hundredths, so a change
# is measured as the program without it (A) beside the program with it (B), and the program
# beside itself (A A) shows how far two copies differ by chance.
#
#   bench/side_by_side.sh A B      A and B: program files, each beside its own library
#
# VESPARO_SIDE_SIZES ("10 1000"), VESPARO_SIDE_ROUNDS (5), VESPARO_SIDE_SECONDS (5, after 1.5 s
# to settle) and VESPARO_SIDE_FOLDER (a tmpfs of its own; a folder path puts both working
# folders under it, on whatever file system it is) pick other amounts. VESPARO_SIDE_BUSY=1 sends
# raw frames out of the first link every 4 ms, so that its rows change in every refresh.
set -eu
[ $# -eq 2 ] || { echo "usage: bench/side_by_side.sh PROGRAM-A PROGRAM-B"; exit 2; }
[ "$(id -u)" -eq 0 ] || { echo "bench/side_by_side.sh needs root: it makes network namespaces"; exit 1; }
a="$(realpath "$1")"
b="$(realpath "$2")"
cd "$(dirname "$0")/.."
root="$(pwd)"
sizes="${VESPARO_SIDE_SIZES:-10 1000}"
rounds="${VESPARO_SIDE_ROUNDS:-5}"
seconds="${VESPARO_SIDE_SECONDS:-5}"
python=/usr/bin/python3

work="$(mktemp -d "${TMPDIR:-/tmp}/vesparo-side.XXXXXX")"
namespaces=""
mounted=""
sender=""
cleanup() {
    [ -z "$sender" ] || kill "$sender" 2>/dev/null || true
    for ns in $namespaces; do ip netns del "$ns" 2>/dev/null || true; done
    [ -z "$mounted" ] || umount "$mounted" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
if [ -n "${VESPARO_SIDE_FOLDER:-}" ]; then
    folders="$(mktemp -d "$VESPARO_SIDE_FOLDER/vesparo-side.XXXXXX")"
else
    folders="$work/tmpfs"
    mkdir -p "$folders"
    mount -t tmpfs -o size=64m vesparo-side "$folders"
    mounted="$folders"
fi
mkdir -p "$folders/a" "$folders/b" "$work/a" "$work/b"

for n in $sizes; do
    ns="vesparo-side-$n-$$"
    ip netns add "$ns"
    namespaces="$namespaces $ns"
    i=0
    while [ $i -lt "$n" ]; do echo "link add name side$i type ifb"; echo "link set side$i up"; i=$((i + 1)); done > "$work/batch"
    echo "link set lo up" >> "$work/batch"
    ip -n "$ns" -batch "$work/batch"
done

measure() {   # which (a or b), namespace, program
    "$python" "$root/bench/peers.py" measure --seconds "$seconds" --scratch "$work/$1" --namespace "$2" \
        --status "$folders/$1" --cwd "$folders/$1" --env QT_QPA_PLATFORM=offscreen -- "$3" || echo failed
}
: > "$work/results"
for round in $(seq "$rounds"); do
    for n in $(printf '%s\n' $sizes | shuf); do
        rm -f "$folders/a/Status.lx" "$folders/b/Status.lx"
        if [ "${VESPARO_SIDE_BUSY:-}" = 1 ]; then
            ip netns exec "vesparo-side-$n-$$" "$python" "$root/bench/peers.py" send side0 &
            sender=$!
        fi
        measure a "vesparo-side-$n-$$" "$a" > "$work/a/result" &
        first=$!
        measure b "vesparo-side-$n-$$" "$b" > "$work/b/result"
        wait "$first" || true
        if [ -n "$sender" ]; then
            kill "$sender" 2>/dev/null || true
            wait "$sender" 2>/dev/null || true
            sender=""
        fi
        echo "$round $n $(cat "$work/a/result") / $(cat "$work/b/result")" | tee -a "$work/results" >&2
    done
done

echo
echo "$(uname -sr), $(nproc) CPUs, $(cut -d' ' -f1-3 /proc/loadavg) load; A $a, B $b; $rounds rounds of $seconds s"
echo
"$python" - "$work/results" <<'PY'
import statistics, sys
ratios = {}
for line in open(sys.argv[1]):
    left, _, right = line.partition(" / ")
    f, g = left.split(), right.split()
    if "failed" in f or "failed" in g or len(f) < 4 or len(g) < 2:
        continue
    size = int(f[1])
    per_a = float(f[2]) / max(int(f[3]), 1)
    per_b = float(g[0]) / max(int(g[1]), 1)
    ratios.setdefault(size, []).append((per_a, per_b, per_b / per_a))
print("| links | A, ms per refresh | B, ms per refresh | B / A, median | lowest | highest | rounds |")
print("|---|---|---|---|---|---|---|")
for size in sorted(ratios):
    r = ratios[size]
    q = sorted(x[2] for x in r)
    print(f"| {size:,} | {statistics.median(x[0] for x in r):.3f} | {statistics.median(x[1] for x in r):.3f} | "
          f"{statistics.median(q):.3f} | {q[0]:.3f} | {q[-1]:.3f} | {len(q)} |")
PY
