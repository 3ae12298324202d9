#!/bin/sh
# The picture commands at the sizes of real surveys, each figure beside its
# target: section of 100 and 400 stations of 40 layers with depths of their
# own (time in proportion to the stations, peak memory under 400 MB), its PNG
# against its SVG, its contouring beside contourpy's on the same nodes, and
# plot of 4,000 alternating layers against 400 and the peak memory of the
# plot of 32,767 (the largest legal file).
# Usage: pictures.sh VESCONTOUR BENCH_CONTOUR
set -u
vc=$1
contour=$2
here=$(dirname "$0")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
measure() {  # measure NAME COMMAND...: prints and keeps seconds and peak KB
    /usr/bin/time -q -o "$work/time" -f '%e %M' "$@" >/dev/null 2>"$work/err" ||
        { cat "$work/err"; echo "$1: failed"; exit 1; }
    read -r seconds kb <"$work/time"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", (b > 0 ? a / b : 0) }'; }

echo "section, stations of 40 layers with depths of their own (SVG and XYZ):"
for n in 100 400; do
    python3 "$here/make_line.py" "$work/l$n" "$n" 40
    measure "$vc" section --line "$work/l$n/line.csv" -o "$work/l$n/s.svg" --xyz "$work/l$n/s.xyz"
    printf '  %4d stations  %6.2f s  %7d KB\n' "$n" "$seconds" "$kb"
    eval "s$n=$seconds kb$n=$kb"
done
printf '  time 400 / 100 stations: %s  (target near 4); peak at 400: %d KB (target < 409600 KB)\n' \
    "$(ratio "$s400" "$s100")" "$kb400"
measure "$vc" section --line "$work/l400/line.csv" -o "$work/l400/s.png"
png=$seconds
measure "$vc" section --line "$work/l400/line.csv" -o "$work/l400/s.svg"
printf '  400 stations as PNG %.2f s, as SVG %.2f s  (target: about as long)\n' "$png" "$seconds"

echo "contouring the 400 stations' panels, 24 levels:"
"$contour" $(ls "$work"/l400/S*.LYR | sort)
/usr/bin/python3 "$here/contourpy_peer.py" "$work/l400/line.csv" "$work/l400/s.xyz"
echo "  (target: section at or below contourpy)"

echo "plot of alternating layers (SVG):"
for n in 400 4000; do
    python3 "$here/make_line.py" "$work/a$n" 0 "$n" --alternating
    measure "$vc" plot "$work/a$n/alternating.lyr" -o "$work/a$n/p.svg"
    printf '  %5d layers  %6.2f s\n' "$n" "$seconds"
    eval "p$n=$seconds"
done
printf '  time 4000 / 400 layers: %s  (target < 15)\n' "$(ratio "$p4000" "$p400")"
python3 "$here/make_line.py" "$work/a32767" 0 32767 --alternating
measure "$vc" plot "$work/a32767/alternating.lyr" -o "$work/a32767/p.png"
printf '  32767 layers as PNG  %6.2f s  %7d KB  (target < 307200 KB)\n' "$seconds" "$kb"
