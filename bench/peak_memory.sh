#!/bin/sh
# Peak resident memory of `vescontour report` on inputs that would grow without
# bound if the reader kept what it reads, against the target of 32 MB.
# Usage: peak_memory.sh VESCONTOUR
set -u
vc=$1
tmp=$(mktemp)
trap 'rm -f "$tmp"' EXIT
peak() {  # peak() NAME: the program reads standard input
    /usr/bin/time -q -o "$tmp" -f %M "$vc" report /dev/stdin >/dev/null 2>&1
    kb=$(tail -n 1 "$tmp")
    if [ "$kb" -lt 32768 ]; then verdict=meets; else verdict=MISSES; fi
    printf '%-40s %6d KB  %-6s (target < 32768 KB)\n' "$1" "$kb" "$verdict"
}
echo "Peak resident memory of report:"
head -c 1073741824 /dev/zero | peak "1 GiB of NUL bytes (an endless title)"
head -c 1073741824 /dev/zero | tr '\0' ' ' | peak "1 GiB of blanks"
{ printf 'T\r\nM\r\n1\r\n1'; head -c 100000000 /dev/zero | tr '\0' '5'; } | peak "a number of 10^8 digits"
awk 'BEGIN { printf "T\r\nM\r\n32767\r\n"
             for (i = 1; i <= 32767; i++) printf "%d,%s\r\n", i, i % 2 ? "0.5" : "10000" }' |
    peak "32767 alternating layers (786384 picks)"
