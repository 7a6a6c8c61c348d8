#!/bin/sh
# The Debian 13 part of continuous integration, which .ci/run calls with the README's test
# command: in a fresh Debian 13 root made from Debian's packages (tools/debian-root.sh), a copy of
# this tree is built and tested with that command as a user of Debian 13 runs it; then the
# Debian 13 package is made there, held to Debian 13's lintian and installed, run and removed by
# tools/check-package.sh. Logs the release, the compilers, Qt, and the tests passed and skipped.
# Needs root; any failing step fails it. By hand: tools/ci-debian13.sh "$(the README's command)"
set -eu
cd "$(dirname "$0")/.."
readme_test="$1"

work="$(mktemp -d "${TMPDIR:-/var/tmp}/vesparo-debian13.XXXXXX")"
# Whatever was mounted in the root went with the namespaces that mounted it.
trap 'rm -rf --one-file-system "$work"' EXIT
tools/debian-root.sh make "$work/root" trixie amd64
# The tree as it is here, without its build folders: the root builds its own.
mkdir "$work/src"
tar -c --exclude='./build*' --exclude=./.git . | tar -x -C "$work/src"

in_root() {
    tools/debian-root.sh run "$work/root" "$work/src" "$@"
}

echo "+ (Debian 13) $readme_test"
# Its status through a file, as a pipeline's is tee's.
{
    status=0
    in_root sh -c "$readme_test" 2>&1 || status=$?
    echo "$status" >"$work/status"
} | tee "$work/test.log"
in_root sh -c 'echo "Debian $(cat /etc/debian_version);" \
    "$(g++ --version | head -n 1);" "$(clang++ --version | head -n 1);" \
    "Qt $(dpkg-query -W -f "\${Version}" qt6-base-dev)"'
passed="$(sed -n 's/^[0-9]*% tests passed, \([0-9]*\) tests failed out of \([0-9]*\)$/\2 \1/p' "$work/test.log")"
skipped="$(grep -c '^[[:space:]]*[0-9]* - .* (Skipped)$' "$work/test.log" || true)"
if [ -n "$passed" ]; then
    # shellcheck disable=SC2086
    set -- $passed
    echo "Debian 13 tests: $(($1 - $2 - skipped)) passed, $skipped skipped, $2 failed, of $1"
fi
status="$(cat "$work/status")"
if [ "$status" -ne 0 ]; then
    echo "Debian 13: the README's test command failed (status $status)"; exit 1
fi

in_root sh -c 'cd build && cpack -G DEB'
in_root sh -c 'lintian --fail-on error,warning,info --display-info build/vesparo_*.deb'
echo "Debian 13 package: $(cd "$work/src/build" && ls vesparo_*.deb), lintian-clean"
in_root tools/check-package.sh build
