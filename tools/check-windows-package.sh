#!/bin/bash
# Checks the Windows packages that `cpack` made in a cross-build tree, under Wine in a prefix of
# its own: the zip holds the program and the two texts with Windows line ends; the MSI installs
# quietly per machine, its Start-menu shortcut starts the installed program in a folder it can
# write until Status.lx appears there, and uninstalling leaves no file and no registry entry of
# it behind. CI runs it: tools/check-windows-package.sh build-windows-i686
# With a second build folder, that build's MSI is installed first, and this one must replace it.
# VESPARO_WINE_WINDOWS (win10 unless set; win7, say) is the Windows version the prefix reports.
set -eu
. "$(dirname "$0")/wine-setup.sh"
build=${1:?usage: $0 BUILD-FOLDER [BUILD-FOLDER-TO-REPLACE]}
build=$(realpath "$build")
replaced=${2:-}

packages() {
    shopt -s nullglob
    local found=("$2"/vesparo-*-win32."$1" "$2"/vesparo-*-win64."$1")
    if [ "${#found[@]}" -ne 1 ]; then
        echo "expected exactly one vesparo-<version>-win32.$1 or -win64.$1 in $2, found: ${found[*]:-none}" >&2
        exit 1
    fi
    echo "${found[0]}"
}
zip=$(packages zip "$build")
msi=$(packages msi "$build")
name=$(basename "$zip" .zip)
version=${name#vesparo-}
version=${version%-win*}
probe=$build/bin/shortcut_start.exe
[ -f "$probe" ] || { echo "no $probe: build the tree first"; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/vesparo-package-check.XXXXXX")
# No .NET or HTML engine to download; and no menu builder, which would copy the shortcut into
# this machine's own desktop menus.
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
cleanup() {
    wineserver -k 2>/dev/null || true
    stop_xvfb || true
    rm -rf "$work"
}
trap cleanup EXIT

# The zip: one folder named like it, with exactly these three files.
unzip -Z1 "$zip" | sort >"$work/zip-list"
printf '%s\n' "$name/" "$name/LICENSE.txt" "$name/README.txt" "$name/vesparo.exe" | sort >"$work/zip-expected"
grep -v '/$' "$work/zip-expected" >"$work/zip-files"
if ! diff -u "$work/zip-files" <(grep -v '/$' "$work/zip-list"); then
    echo "$zip does not hold exactly the program and the two texts"; exit 1
fi
unzip -q "$zip" -d "$work/unzipped"
for text in README.txt LICENSE.txt; do
    # Every line ends in CR LF, so the Notepad of Windows 7 shows lines too.
    if [ "$(grep -c $'\r$' "$work/unzipped/$name/$text")" -ne "$(wc -l <"$work/unzipped/$name/$text")" ]; then
        echo "$text in $zip has lines without CR LF"; exit 1
    fi
done
head -n1 "$work/unzipped/$name/LICENSE.txt" | grep -q '^MIT License'
# README.txt is read in Notepad in whatever code page the machine has: ASCII alone reads the same
# in all of them. It names no file the packages do not hold.
readme="$work/unzipped/$name/README.txt"
if LC_ALL=C grep -n '[^ -~'$'\r'']' "$readme"; then
    echo "README.txt in $zip holds more than printable ASCII"; exit 1
fi
if grep -Eno '[[:alnum:]_./-]+\.(md|png|html|pdf|gz)\b|docs/' "$readme"; then
    echo "README.txt in $zip names files the packages do not hold"; exit 1
fi
grep -q "^Version $version"$'\r$' "$readme" || { echo "README.txt in $zip does not name version $version"; exit 1; }

# An X server for the program's window, and a fresh prefix of the version asked for.
start_xvfb "$work" 1024x768
init_wine_prefix wine "${VESPARO_WINE_WINDOWS:-win10}" "$work/wineboot.log"

# What the prefix holds before: files (less Wine's own temporary and log files) and registry
# entries that name the program.
snapshot() {
    # The prefix's own processes (its desktop, services) end here, so that they have written
    # everything and the registry files are up to date.
    wineserver -k
    wineserver -w
    (cd "$WINEPREFIX/drive_c" && find . -path ./windows/temp -prune -o -path './users/*/Temp' -prune \
        -o -path ./windows/Installer -prune -o -name '*.log' -prune -o -print | sort) >"$1"
}
snapshot "$work/before"
if grep -qi vesparo "$WINEPREFIX"/*.reg; then
    echo "a fresh prefix names vesparo already"; exit 1
fi

# Wine's desktop goes away soon after the last window on it closes (here the installer's), and
# a window made just then fails for good (error 1400). A window that stays, as the shell's do on
# Windows, keeps it there until the end.
desktop_up() {
    local process
    for process in $(pgrep -f 'explorer[.]exe /desktop'); do
        tr '\0' '\n' <"/proc/$process/environ" 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX" && return 0
    done
    return 1
}
wine notepad >/dev/null 2>&1 &
for _ in $(seq 200); do
    desktop_up && break
    sleep 0.1
done
desktop_up || { echo "Wine's desktop did not come up"; exit 1; }

if [ -n "$replaced" ]; then
    other=$(packages msi "$replaced")
    echo "+ msiexec /i $(basename "$other") /qn, to be replaced"
    wine msiexec /i "$(winepath -w "$other")" /qn
fi
echo "+ msiexec /i $(basename "$msi") /qn"
wine msiexec /i "$(winepath -w "$msi")" /qn
installed=$(find "$WINEPREFIX/drive_c" -path '*/Vesparo/vesparo.exe' -path '*Program Files*')
[ "$(printf '%s\n' "$installed" | grep -c .)" -eq 1 ] || { echo "vesparo.exe is not once under Program Files: $installed"; exit 1; }
for text in README.txt LICENSE.txt; do
    cmp "$(dirname "$installed")/$text" "$work/unzipped/$name/$text"
done
cmp "$installed" "$work/unzipped/$name/vesparo.exe"
shortcut=$(find "$WINEPREFIX/drive_c" -path '*Start Menu/Programs/Vesparo.lnk')
[ "$(printf '%s\n' "$shortcut" | grep -c .)" -eq 1 ] || { echo "no one Start-menu shortcut: $shortcut"; exit 1; }

# Started as the Start menu starts it, the installed program writes its Status.lx into the
# shortcut's folder, outside Program Files, and ends with status 0 when its window is closed.
wine "$probe" "$(winepath -w "$shortcut")" | tr -d '\r' | tee "$work/started"
target=$(sed -n 's/^target: //p' "$work/started")
folder=$(sed -n 's/^folder: //p' "$work/started")
[ "$(realpath "$(winepath -u "$target")")" = "$(realpath "$installed")" ] || { echo "the shortcut starts $target, not the installed program"; exit 1; }
case $folder in
    *"Program Files"*) echo "the shortcut starts the program in $folder, which users cannot write"; exit 1 ;;
esac
grep -q '^written: ' "$work/started"
snapshot "$work/installed"
if ! grep -qi vesparo "$WINEPREFIX"/*.reg; then
    echo "installing wrote no registry entry naming Vesparo, so their absence later would prove nothing"; exit 1
fi

echo "+ msiexec /x $(basename "$msi") /qn"
wine msiexec /x "$(winepath -w "$msi")" /qn
snapshot "$work/after"
if ! diff -u "$work/before" "$work/after"; then
    echo "uninstalling left the files above"; exit 1
fi
if grep -i vesparo "$WINEPREFIX"/*.reg; then
    echo "uninstalling left the registry entries above"; exit 1
fi
echo "$(basename "$zip") and $(basename "$msi"): checked"
