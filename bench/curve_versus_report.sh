#!/usr/bin/env bash
# curve against report over the same batch files, both to /dev/null, in
# paired runs; prints the median of the ratios (the target is 3x).
#
#   curve_versus_report.sh VESCONTOUR [FILES [PAIRS]]
set -euo pipefail

program=$1
files=${2:-10000}
pairs=${3:-7}

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$(dirname "$0")/batch_soundings.sh" "$dir" "$files"
all=("$dir"/*.LYR)

seconds() {
    local start=$EPOCHREALTIME
    "$@" > /dev/null
    local end=$EPOCHREALTIME
    echo "${start/./} ${end/./}" | awk '{ printf "%.6f", ($2 - $1) / 1e6 }'
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# A check first: every file must give a curve.
"$program" curve "${all[@]}" > /dev/null

ratios=() reports=() curves=()
for ((p = 0; p < pairs; ++p)); do
    r=$(seconds "$program" report "${all[@]}")
    c=$(seconds "$program" curve "${all[@]}")
    reports+=("$r")
    curves+=("$c")
    ratios+=("$(awk -v a="$c" -v b="$r" 'BEGIN { printf "%.4f", a / b }')")
done
printf '%-44s %6.2fx report (target 3x; %s s against %s s, median of %d pairs)\n' \
    "curve over $files files" "$(printf '%s\n' "${ratios[@]}" | median)" \
    "$(printf '%s\n' "${curves[@]}" | median)" "$(printf '%s\n' "${reports[@]}" | median)" "$pairs"
