#!/usr/bin/env bash
# The bundled soundings with line feeds alone, as a Unix editor saves them:
# report and picks give the bytes of the CR LF files, and check says nothing.
#   unix_text.sh VESCONTOUR EXAMPLES_DIR
set -uo pipefail
vc=$(realpath "$1")
examples=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() {
    echo "FAIL: $*"
    status=1
}

mkdir -p "$work/dos" "$work/unix"
for dir in "$examples"/*/; do
    line=$(basename "$dir")
    mkdir -p "$work/dos/$line" "$work/unix/$line"
    for f in "$dir"*.LYR; do
        cp "$f" "$work/dos/$line/"
        tr -d '\r' <"$f" >"$work/unix/$line/$(basename "$f")"
        cmp -s "$f" "$work/unix/$line/$(basename "$f")" && fail "$f has no CR to take out"
    done
done

for kind in dos unix; do
    (cd "$work/$kind" && "$vc" report */*.LYR >"$work/$kind.prn" 2>"$work/$kind.report.err") ||
        fail "$kind: report status $?"
    (cd "$work/$kind" && "$vc" picks */*.LYR >"$work/$kind.csv" 2>&1) || fail "$kind: picks status $?"
    (cd "$work/$kind" && "$vc" picks --format json */*.LYR >"$work/$kind.json" 2>&1) ||
        fail "$kind: picks --format json status $?"
    (cd "$work/$kind" && "$vc" check */*.LYR >"$work/$kind.check" 2>&1) || fail "$kind: check status $?"
    [ -s "$work/$kind.check" ] && fail "$kind: check said $(cat "$work/$kind.check")"
    [ -s "$work/$kind.report.err" ] && fail "$kind: report said $(cat "$work/$kind.report.err")"
done
[ -s "$work/dos.prn" ] || fail "no report"
for out in prn csv json; do
    cmp "$work/dos.$out" "$work/unix.$out" || fail "the $out of the Unix files differs"
done

# A stray line feed in a file whose first line ends with CR LF is still noted.
printf 'T\r\nM\r\n3\r\n2,100\n10\r\n50,1000\r\n60,5\r\n' >"$work/stray.lyr"
"$vc" check "$work/stray.lyr" >"$work/stray.check" 2>&1 && fail "check of a stray line feed: status 0"
grep -q "stray.lyr:4: a line feed alone ends no line" "$work/stray.check" ||
    fail "check of a stray line feed: $(cat "$work/stray.check")"
exit $status
