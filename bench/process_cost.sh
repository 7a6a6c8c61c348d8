#!/bin/sh
# The real program on the offscreen platform for a while (60 s unless given): CPU time as a
# share of one core and peak resident memory, with the machine's own interfaces and, as root,
# in a namespace of 1,000 links.
set -eu
cd "$(dirname "$0")/.."
seconds="${1:-60}"
program="$(pwd)/build/bin/vesparo"
[ -x "$program" ] || { echo "build first: cmake -S . -B build && cmake --build build"; exit 1; }
work="$(mktemp -d)"
ns="vesparo-cost-$$"
trap 'ip netns del "$ns" 2>/dev/null || true; rm -rf "$work"' EXIT

measure() {   # label, then the command prefix
    label="$1"; shift
    (cd "$work" && QT_QPA_PLATFORM=offscreen /usr/bin/time -f "%U %S %M" -o "$work/time" \
        "$@" timeout -s TERM "$seconds" "$program" 2>/dev/null) || true
    read -r user system peak <<EOF
$(tail -n 1 "$work/time")
EOF
    awk -v l="$label" -v u="$user" -v s="$system" -v m="$peak" -v t="$seconds" \
        'BEGIN { printf "%-28s CPU %5.2f %% of one core, peak resident %5.1f MiB\n", l, 100 * (u + s) / t, m / 1024 }'
}

measure "machine's own interfaces"
if [ "$(id -u)" -eq 0 ] && ip netns add "$ns" 2>/dev/null; then
    i=0
    while [ $i -lt 1000 ]; do echo "link add name c$i type ifb"; i=$((i + 1)); done > "$work/batch"
    ip -n "$ns" -batch "$work/batch"
    measure "namespace with 1,000 links" ip netns exec "$ns"
else
    echo "no namespace (needs root): the 1,000-link figure was not measured"
fi
