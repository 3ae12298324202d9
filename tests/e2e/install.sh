#!/usr/bin/env bash
# What `cmake --install` puts in place, in a prefix outside the build tree: the
# program and its drawing module stripped, the man page, and a program that
# takes its module from where it is installed, never from the build tree.
#   install.sh BUILD_DIR EXAMPLES_DIR
set -uo pipefail
build=$(realpath "$1")
examples=$(realpath "$2")
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
status=0
fail() {
    echo "FAIL: $*"
    status=1
}

cmake --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install: status $?"
program=$prefix/bin/vescontour
module=$(find "$prefix" -name vescontour-draw.so)
[ -x "$program" ] || fail "no bin/vescontour"
[ -f "$prefix/share/man/man1/vescontour.1" ] || fail "no man page"
[ -n "$module" ] || fail "no drawing module"
for file in "$program" $module; do
    readelf -S "$file" | grep -qE '\.symtab|\.debug_info' && fail "$file is not stripped"
done

"$program" plot "$examples/LINE4/L4S05.LYR" -o "$prefix/plot.svg" || fail "installed plot: status $?"
grep -q "<svg" "$prefix/plot.svg" || fail "installed plot: no picture"
rm -f $module
"$program" plot "$examples/LINE4/L4S05.LYR" -o "$prefix/again.svg" 2>"$prefix/err" &&
    fail "plot without the installed module: status 0"
grep -q "$prefix/bin/../lib" "$prefix/err" || fail "not looked for where installed: $(cat "$prefix/err")"
grep -q "$build" "$prefix/err" && fail "looked for in the build tree: $(cat "$prefix/err")"
exit $status
