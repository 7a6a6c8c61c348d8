# Shell functions for the scripts that run Windows programs under Wine: an X server of their own
# and a fresh Wine prefix. Sourced (POSIX sh), never run.

# start_xvfb FOLDER WIDTHxHEIGHT: starts Xvfb on a display no other server has, its log in
# FOLDER, and exports DISPLAY once the server accepts connections; xvfb_pid is its process. Fails,
# showing the log, when it has not started within 10 s.
start_xvfb() {
    Xvfb -displayfd 3 -screen 0 "${2}x24" -nolisten tcp 3>"$1/display" 2>"$1/xvfb.log" &
    xvfb_pid=$!
    for _ in $(seq 100); do
        [ -s "$1/display" ] && break
        sleep 0.1
    done
    [ -s "$1/display" ] || { cat "$1/xvfb.log"; echo "Xvfb did not start"; return 1; }
    DISPLAY=":$(head -n1 "$1/display")"
    export DISPLAY
}

# stop_xvfb: ends the server start_xvfb started, if it did.
stop_xvfb() {
    if [ -n "${xvfb_pid:-}" ]; then
        kill "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
    fi
    xvfb_pid=""
}

# init_wine_prefix WINE WINDOWS LOG: makes the prefix WINEPREFIX names with the loader WINE,
# wineboot's output in LOG, reporting the Windows version WINDOWS (win10, win7, ...).
init_wine_prefix() {
    "$1" wineboot --init >"$3" 2>&1
    # A crashing program would otherwise open a dialog and wait for a click that never comes.
    "$1" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
    "$1" reg add 'HKCU\Software\Wine' /v Version /t REG_SZ /d "$2" /f >/dev/null 2>&1
}
