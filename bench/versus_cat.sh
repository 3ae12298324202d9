#!/usr/bin/env bash
# The batch report against cat over the same files, both to /dev/null, in
# paired runs (cat, then the report, then the next pair), so that the load of
# a shared machine falls on both alike; prints the median of the ratios.
#
#   versus_cat.sh VESCONTOUR [FILES [PAIRS [STARTS]]]
#
# FILES (10000) realistic soundings of 3 to 7 layers, made anew in a temporary
# directory with a fixed seed; PAIRS (7) paired runs over all of them; then
# PAIRS paired rounds of STARTS (200) one-file runs each, for the start-up.
set -euo pipefail

program=$1
files=${2:-10000}
pairs=${3:-7}
starts=${4:-200}

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

"$(dirname "$0")/batch_soundings.sh" "$dir" "$files"

all=("$dir"/*.LYR)
one=${all[0]}

# Seconds that "$@" takes with its output to /dev/null, run `times` times.
seconds() {
    local times=$1
    shift
    local start=$EPOCHREALTIME
    for ((r = 0; r < times; ++r)); do "$@" > /dev/null; done
    local end=$EPOCHREALTIME
    echo "${start/./} ${end/./}" | awk '{ printf "%.6f", ($2 - $1) / 1e6 }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# A check first: every file must make a report.
"$program" report "${all[@]}" > /dev/null

# Pairs of runs of the two commands; prints the median ratio and the median
# times of each.
paired() {
    local label=$1 times=$2 target=$3
    shift 3
    local ratios=() cats=() ours=()
    for ((p = 0; p < pairs; ++p)); do
        local c v
        c=$(seconds "$times" cat "$@")
        v=$(seconds "$times" "$program" report "$@")
        cats+=("$c")
        ours+=("$v")
        ratios+=("$(awk -v a="$v" -v b="$c" 'BEGIN { printf "%.4f", a / b }')")
    done
    local r c v
    r=$(printf '%s\n' "${ratios[@]}" | median)
    c=$(printf '%s\n' "${cats[@]}" | median)
    v=$(printf '%s\n' "${ours[@]}" | median)
    printf '%-44s %6.2fx cat   (target %s; %s s against %s s, median of %d pairs)\n' \
        "$label" "$r" "$target" "$v" "$c" "$pairs"
}

paired "report over $files files" 1 "1.2x" "${all[@]}"
paired "one-file start-up ($starts runs a pair)" "$starts" "1.5x" "$one"
