#!/bin/sh
# Installs the build into a scratch prefix and starts the installed command from another folder.
set -eu
build="$1"
scratch="$(mktemp -d)"
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$scratch"' EXIT
pid=""

cmake --install "$build" --prefix "$scratch/usr" >/dev/null
for file in bin/vesparo lib/vesparo/vesparo lib/vesparo/libvesparo-iftable.so \
            share/applications/vesparo.desktop share/icons/hicolor/scalable/apps/vesparo.svg \
            share/icons/hicolor/48x48/apps/vesparo.png; do
    test -e "$scratch/usr/$file" || { echo "not installed: $file"; exit 1; }
done
test -L "$scratch/usr/bin/vesparo"
grep -q '^Exec=vesparo$' "$scratch/usr/share/applications/vesparo.desktop"

mkdir "$scratch/work"
cd "$scratch/work"
QT_QPA_PLATFORM=offscreen "$scratch/usr/bin/vesparo" 2>"$scratch/stderr" &
pid=$!
for _ in $(seq 100); do
    [ -s Status.lx ] && break
    sleep 0.05
done
if ! grep -q '^In (Byte): ' Status.lx; then
    echo "the installed program wrote no status file"; cat "$scratch/stderr"; exit 1
fi
kill -0 "$pid"
echo "installed program runs"
