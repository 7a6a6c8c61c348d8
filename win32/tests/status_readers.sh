#!/bin/bash
# Runs status_readers_test.exe under Wine on an X server of its own (run_under_wine.sh beside it)
# with a Linux-side reader of the same Status.lx beside it, and makes the folders it asks for:
#
#   status_readers.sh RUNNER TEST.exe [TEST ARGUMENTS...]
#
# As root, in a mount namespace of its own, the folder that cannot be written is a read-only
# mount and the full disk a small tmpfs; without root the folder is one without the right to
# write in it, and the full disk is skipped. Exits 77 (skipped) when a tool is missing.
set -u

runner=$1
test_program=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)

skip() {
    echo "SKIPPED: $*"
    exit 77
}
[ -f "$test_program" ] || skip "no $test_program: build the Windows programs first (see the README)"
command -v python3 >/dev/null 2>&1 || skip "python3 is not installed (tools/install-deps.sh installs it)"

if [ "$(id -u)" -eq 0 ] && [ -z "${VESPARO_READERS_NS:-}" ] && unshare --mount true 2>/dev/null; then
    exec unshare --mount --propagation private -- env VESPARO_READERS_NS=1 "$0" "$runner" "$test_program" "$@"
fi

top=$(mktemp -d "${TMPDIR:-/tmp}/vesparo-readers.XXXXXX")
reader_pid=""
cleanup() {
    if [ -n "$reader_pid" ]; then
        kill "$reader_pid" 2>/dev/null
        wait "$reader_pid" 2>/dev/null
    fi
    if [ -n "${VESPARO_READERS_NS:-}" ]; then
        umount "$top/readonly" "$top/full" 2>/dev/null
    fi
    chmod -R u+w "$top" 2>/dev/null
    rm -rf "$top"
}
trap cleanup EXIT

mkdir -p "$top/status" "$top/readonly" "$top/full"
printf 'In (Byte): 1.00 KB\r\nOut (Byte): 2.00 KB\r\n' >"$top/readonly/Status.lx"
# Where a mount fails, the test that needs it skips, saying so.
if [ -n "${VESPARO_READERS_NS:-}" ]; then
    if mount --bind "$top/readonly" "$top/readonly" && mount -o remount,bind,ro "$top/readonly"; then
        export VESPARO_READONLY_FOLDER="$top/readonly"
    fi
    if mount -t tmpfs -o size=256k vesparo-full "$top/full"; then
        export VESPARO_FULL_FOLDER="$top/full"
    fi
elif [ "$(id -u)" -ne 0 ]; then
    chmod 555 "$top/readonly"
    export VESPARO_READONLY_FOLDER="$top/readonly"
fi
export VESPARO_STATUS_FOLDER="$top/status"

python3 "$here/status_linux_reader.py" "$top/status/Status.lx" "$top/linux-reader.txt" &
reader_pid=$!
bash "$runner" "$test_program" "$@" | tee "$top/test.log"
status=${PIPESTATUS[0]}
kill -TERM "$reader_pid"
wait "$reader_pid"
reader_status=$?
reader_pid=""
cat "$top/linux-reader.txt" 2>/dev/null
if [ "$status" -ne 77 ] && [ "$reader_status" -ne 0 ]; then
    status=1
fi
# A part that could not run makes the whole a skip, not a pass; a failure stays a failure.
if [ "$status" -eq 0 ] && grep -q '^\[  SKIPPED \]' "$top/test.log"; then
    echo "SKIPPED: some of the tests above could not run here"
    status=77
fi
exit "$status"
