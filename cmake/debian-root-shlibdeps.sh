#!/bin/sh
# dpkg-shlibdeps for the package of a cross build: CPack runs this in its place, in its staging
# folder, and it runs the real one there in the target's Debian root (the build's sysroot), which
# has the libraries the binaries need and knows which packages hold them. CPack's
# --ignore-missing-info is left out, so that a library no package of the root holds fails the
# package instead of going missing from its Depends. Needs root.
#   debian-root-shlibdeps.sh ROOT [dpkg-shlibdeps argument...]
set -eu
if [ "$(id -u)" -ne 0 ]; then
    echo "the package of a cross build takes its Depends from its Debian root, which needs root" >&2; exit 1
fi
root="$1"
shift
for argument; do
    shift
    [ "$argument" = --ignore-missing-info ] || set -- "$@" "$argument"
done
exec "$(dirname "$0")/../tools/debian-root.sh" run "$root" . dpkg-shlibdeps "$@"
