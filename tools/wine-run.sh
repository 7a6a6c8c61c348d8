#!/bin/sh
# Runs a Windows program under Wine in a prefix of the caller's choosing, made on first use:
#   tools/wine-run.sh PREFIX PROGRAM.exe [ARGUMENT...]
# The program's exit status is this script's. The cross builds use it as their emulator, with a
# prefix inside the build folder, so tests never touch a user's own ~/.wine.
set -eu

if [ $# -lt 2 ]; then
    echo "usage: $0 PREFIX PROGRAM [ARGUMENT...]" >&2
    exit 2
fi
prefix=$1
shift

WINEPREFIX=$prefix
WINEDEBUG=-all
# No .NET or HTML engine: without this a new prefix asks to download them.
WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES

# Tests run in parallel: one of them makes the prefix while the others wait for it.
mkdir -p "$prefix"
(
    flock 9
    if [ ! -f "$prefix/.vesparo-ready" ]; then
        wine wineboot --init >/dev/null 2>&1
        # A crashing program would otherwise open a dialog and wait for a click that never comes.
        wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
        touch "$prefix/.vesparo-ready"
    fi
) 9>"$prefix.lock"

exec wine "$@"
