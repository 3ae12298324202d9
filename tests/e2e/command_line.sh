#!/usr/bin/env bash
# The command line of the real program: the help of the program and of each
# command, usage errors, "--", and the picks read back by Python's parsers.
#   command_line.sh VESCONTOUR EXAMPLES_DIR
set -uo pipefail
vc=$(realpath "$1")
examples=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() {
    echo "FAIL: $*"
    status=1
}

# Help: status 0, on standard output, naming what it should.
"$vc" --help >"$work/out" 2>"$work/err" || fail "--help: status $?"
for word in report picks check plot section --drive --printer --version; do
    grep -q -- "$word" "$work/out" || fail "--help does not name $word"
done
[ -s "$work/err" ] && fail "--help wrote on standard error"
for command in report picks check plot section; do
    "$vc" "$command" --help >"$work/out" 2>&1 || fail "$command --help: status $?"
    grep -q "^Usage: vescontour $command " "$work/out" || fail "$command --help: no usage line"
done
# A help or version that cannot be written is a failure with its cause.
for args in --help --version "picks --help"; do
    if [ -w /dev/full ]; then
        "$vc" $args >/dev/full 2>"$work/err" && fail "$args to a full disk: status 0"
        grep -q "No space left on device" "$work/err" || fail "$args to a full disk: no cause"
    fi
done

# Usage errors: nothing on standard output, status 2, one line naming what is
# wrong and one pointing to the help of the program or of the command.
while IFS='|' read -r args help; do
    # shellcheck disable=SC2086
    "$vc" $args >"$work/out" 2>"$work/err"
    rc=$?
    [ "$rc" -eq 2 ] || fail "'$args': status $rc"
    [ -s "$work/out" ] && fail "'$args': wrote on standard output"
    [ "$(wc -l <"$work/err")" -eq 2 ] || fail "'$args': not two lines: $(cat "$work/err")"
    head -1 "$work/err" | grep -q '^vescontour: ' || fail "'$args': $(head -1 "$work/err")"
    [ "$(sed -n 2p "$work/err")" = "Try '$help --help' for more information." ] ||
        fail "'$args': $(sed -n 2p "$work/err")"
done <<'LINES'
--bogus|vescontour
report|vescontour report
report --bogus a.lyr|vescontour report
picks --format xml a.lyr|vescontour picks
picks --format|vescontour picks
check|vescontour check
plot a.lyr|vescontour plot
plot a.lyr b.lyr -o x.svg|vescontour plot
section -o x.svg|vescontour section
section a.lyr -o x.svg --depth-axis cubic|vescontour section
plot a.lyr -o x.jpg|vescontour plot
section a.lyr b.lyr -o d.svg --geojson d.svg|vescontour section
section a.lyr b.lyr -o x.svg --geojson e --xyz e|vescontour section
section a.lyr b.lyr -o x.svg --xyz b.lyr|vescontour section
section a.lyr b.lyr -o x.svg --geojson g.geojson|vescontour section
section a.lyr -o x.svg --grid-size 1,1|vescontour section
section a.lyr -o x.svg --crs EPSG:32633|vescontour section
-- report a.lyr|vescontour
reprot a.lyr|vescontour
plot|vescontour plot
section|vescontour section
LINES

# A name that would drive the terminal is shown escaped, on one line.
"$vc" --printer "$(printf '/no/such\ndir\033[2J/x')" </dev/null 2>"$work/err"
rc=$?
[ "$rc" -eq 2 ] || fail "a refused printer: status $rc"
[ "$(wc -l <"$work/err")" -eq 1 ] || fail "a refused printer: $(cat "$work/err")"
grep -q "printer '/no/such'\$'\\\\n''dir'\$'\\\\033''\[2J/x': " "$work/err" ||
    fail "a refused printer: $(cat "$work/err")"
grep -q "$(printf '\033')" "$work/err" && fail "a refused printer: an escape on the terminal"

# After "--" a name that looks like an option is a file.
cp "$examples/RIVER/R1.LYR" "$work/-h"
(cd "$work" && "$vc" report -- -h) >"$work/dash.out" || fail "report -- -h: status $?"
"$vc" report "$examples/RIVER/R1.LYR" | cmp -s - "$work/dash.out" ||
    fail "report -- -h is not the report of the file -h"

# The picks of the examples, read back strictly.
"$vc" picks "$examples"/*/*.LYR >"$work/picks.csv" || fail "picks: status $?"
python3 -c '
import csv, sys
with open(sys.argv[1], newline="", encoding="utf-8") as f:
    rows = list(csv.reader(f, strict=True))
assert rows[0] == "file,title,unit,pick,depth,contour,last_depth".split(","), rows[0]
assert len(rows) > 1 and all(len(r) == 7 for r in rows), rows
' "$work/picks.csv" || fail "picks: the CSV does not read back"
"$vc" picks --format json "$examples"/*/*.LYR "$work/missing.lyr" >"$work/picks.json" 2>/dev/null
rc=$?
[ "$rc" -eq 1 ] || fail "picks with a missing file: status $rc"
python3 -c '
import json, sys
doc = json.load(open(sys.argv[1], encoding="utf-8"))
assert list(doc) == ["soundings", "errors"], list(doc)
assert doc["soundings"] and doc["errors"][0]["error"] == 53, doc["errors"]
' "$work/picks.json" || fail "picks: the JSON does not read back"

[ "$status" -eq 0 ] && echo "the command line behaves"
exit $status
