#!/bin/sh
# Runs a Windows program under Wine in a prefix of the caller's choosing, made on first use:
#   tools/wine-run.sh PREFIX PROGRAM.exe [ARGUMENT...]
# The program's exit status is this script's. The cross builds use it as their emulator, with a
# prefix inside the build folder, so tests never touch a user's own ~/.wine.
# VESPARO_WINE_WINDOWS names the Windows version the prefix reports (win10 unless set; win7, the
# oldest the program supports, in a prefix of its own named PREFIX-win7).
set -eu
. "$(dirname "$0")/wine-setup.sh"

if [ $# -lt 2 ]; then
    echo "usage: $0 PREFIX PROGRAM [ARGUMENT...]" >&2
    exit 2
fi
prefix=$1
shift
windows=${VESPARO_WINE_WINDOWS:-win10}
case $windows in
    win10) ;;
    win7 | win8 | win81) prefix=$prefix-$windows ;;
    *) echo "$0: VESPARO_WINE_WINDOWS=$windows: not one of win7, win8, win81, win10" >&2; exit 2 ;;
esac

WINEPREFIX=$prefix
WINEDEBUG=-all
# No .NET or HTML engine: without this a new prefix asks to download them.
WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES

# Tests run in parallel: one of them makes the prefix while the others wait for it.
mkdir -p "$prefix"
(
    flock 9
    # The file names the version set, so a prefix made before that setting existed gets it.
    if [ "$(cat "$prefix/.vesparo-ready" 2>/dev/null)" != "$windows" ]; then
        init_wine_prefix wine "$windows" /dev/null
        echo "$windows" >"$prefix/.vesparo-ready"
    fi
) 9>"$prefix.lock"

# The loader of the program's own bitness. Debian's `wine` is the 32-bit one, which passes a
# 64-bit program on to the other through a detour that now and then fails ("ShellExecuteEx
# failed") when many start at once. The PE header's machine field tells them apart; the 64-bit
# loader is `wine64` where that is on the path, else the one Debian's `wine` script names.
loader=wine
header=$(od -An -tu4 -j60 -N4 "$1" 2>/dev/null | tr -d ' ') || header=""
if [ -n "$header" ] && [ "$(od -An -tx2 -j$((header + 4)) -N2 "$1" 2>/dev/null | tr -d ' ')" = 8664 ]; then
    wine64=$(command -v wine64 || sed -n 's/^wine64=//p' "$(command -v wine)" | head -n 1)
    if [ -n "$wine64" ] && [ -x "$wine64" ]; then
        loader=$wine64
    fi
fi
exec "$loader" "$@"
