#!/bin/sh
# tools/check-version.sh SOURCE BUILD VERSION: fails, naming each place, unless every place that
# states the program's version states VERSION, the one project() in CMakeLists.txt sets. The
# program's --version, the manifest and the VERSIONINFO are made from it at build time; the
# manual page, the metainfo and the changelog are written by hand and checked here.
set -eu
source=$1 build=$2 version=$3
failed=0
expect() {   # expect PLACE FOUND
    if [ "$2" != "$version" ]; then
        echo "$1 says ${2:-nothing}, the project is $version"; failed=1
    fi
}

expect CMakeLists.txt "$(sed -n 's/^project(Vesparo VERSION \([^ )]*\).*/\1/p' "$source/CMakeLists.txt")"
# dpkg-parsechangelog reads only the newest entry's first line for the version.
expect "debian/changelog's newest entry" "$(sed -n '1s/^vesparo (\([^)]*\)).*/\1/p' "$source/debian/changelog")"
expect "man/vesparo.1's header" "$(sed -n 's/^\.TH VESPARO 1 [0-9-]* "Vesparo \([^"]*\)".*/\1/p' "$source/man/vesparo.1")"
# AppStream lists releases newest first.
expect "the metainfo's newest release" \
    "$(grep -o '<release [^>]*version="[^"]*"' "$source/qt/org.vesparo.vesparo.metainfo.xml" | head -n 1 |
       sed 's/.*version="\([^"]*\)"/\1/')"
expect "the packages (CPackConfig.cmake)" "$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")"
if [ -f "$build/win32/vesparo_version.h" ]; then
    expect "the VERSIONINFO (vesparo_version.h)" \
        "$(sed -n 's/^#define VESPARO_VERSION_TEXT "\(.*\)"$/\1/p' "$build/win32/vesparo_version.h")"
fi
exit $failed
