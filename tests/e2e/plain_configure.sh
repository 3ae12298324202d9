#!/usr/bin/env bash
# A plain configure, as a packager runs it, builds no tests and needs no
# GoogleTest: it must succeed with GoogleTest made unfindable.
#   plain_configure.sh SOURCE_DIR
set -uo pipefail
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
if ! cmake -S "$1" -B "$scratch" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON >"$scratch.log" 2>&1; then
    cat "$scratch.log"
    rm -f "$scratch.log"
    echo "FAIL: a plain configure needs GoogleTest"
    exit 1
fi
rm -f "$scratch.log"
grep -q '^VESCONTOUR_TESTS:BOOL=OFF$' "$scratch/CMakeCache.txt" || {
    echo "FAIL: the tests are on in a plain configure"
    exit 1
}

# Packages missing for a user who is not root: the apt-get line to run as root,
# with no sudo in front (it is not installed everywhere).
if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null; then
    hint=$(cd "$1" && setpriv --reuid=65534 --regid=65534 --clear-groups \
        make -s deps NEEDS=vc-no-such-package:/nonexistent/vc 2>/dev/null)
    [ "$hint" = "Missing packages. Install them as root with:
  apt-get install -y vc-no-such-package" ] || {
        echo "FAIL: the hint for missing packages: $hint"
        exit 1
    }
fi
