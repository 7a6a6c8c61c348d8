#!/bin/sh
# Installs the build into a scratch prefix, starts the installed command from another folder,
# and removes what the install manifest lists.
set -eu
build="$(realpath "$1")"
scratch="$(mktemp -d)"
# The install here rewrites the build's manifest; a user's own install keeps the one it wrote.
manifest="$build/install_manifest.txt"
[ ! -e "$manifest" ] || cp -p "$manifest" "$scratch/manifest"
restore() {
    if [ -e "$scratch/manifest" ]; then cp -p "$scratch/manifest" "$manifest"; else rm -f "$manifest"; fi
}
trap 'kill "$pid" 2>/dev/null || true; restore; rm -rf "$scratch"' EXIT
pid=""

cmake --install "$build" --prefix "$scratch/usr" >/dev/null
for file in bin/vesparo lib/vesparo/vesparo lib/vesparo/libvesparo-iftable.so \
            share/applications/vesparo.desktop share/icons/hicolor/scalable/apps/vesparo.svg \
            share/icons/hicolor/48x48/apps/vesparo.png share/man/man1/vesparo.1.gz \
            share/doc/vesparo/copyright share/doc/vesparo/changelog.gz; do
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
kill "$pid"
wait "$pid" || true
pid=""

# The README's removal: every file the manifest lists, the link in bin/ included.
xargs -d '\n' rm -f <"$manifest"
left="$(find "$scratch/usr" ! -type d)"
if [ -n "$left" ]; then
    echo "left after removing what install_manifest.txt lists:"; echo "$left"; exit 1
fi
echo "installed program runs, and removing what the manifest lists removes it all"
