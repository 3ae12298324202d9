#!/usr/bin/env bash
# The outputs of plot and section through the real program: standard output,
# a FIFO written into and kept, and a kill while it waits on the FIFO, which
# leaves no file behind and the old outputs as they were.
#   outputs.sh VESCONTOUR EXAMPLES_DIR
set -uo pipefail
vc=$(realpath "$1")
river=$(realpath "$2")/drive_c/RIVER
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
status=0
fail() {
    echo "FAIL: $*"
    status=1
}
listing() { ls -A | sort | tr '\n' ' '; }

# "-" is standard output: SVG for the picture.
"$vc" plot "$river/R1.LYR" -o - >out 2>err || fail "plot -o -: status $?"
head -c 5 out | grep -q '<?xml' || fail "plot -o -: no SVG on standard output"
[ -s err ] && fail "plot -o -: $(cat err)"
"$vc" section "$river/R1.LYR" "$river/R2.LYR" -o s.svg --xyz - >out 2>err ||
    fail "section --xyz -: status $?"
[ "$(head -1 out | wc -w)" -eq 3 ] || fail "section --xyz -: $(head -1 out)"
# A link to /proc/self/fd/1, as /dev/stdout is (one of our own, so that a fault
# could never replace the system's), is written into: the file the shell
# opened gets the bytes.
ln -s /proc/self/fd/1 stdout
"$vc" section "$river/R1.LYR" "$river/R2.LYR" -o s.svg --xyz stdout >via 2>err ||
    fail "section --xyz stdout: status $?"
cmp -s out via || fail "--xyz to a link to /proc/self/fd/1 differs from --xyz -"
[ -L stdout ] || fail "the link to /proc/self/fd/1 was replaced"
rm -f out via err s.svg stdout

# A FIFO gets the bytes and stays a FIFO.
mkfifo f.xyz
echo old >s.svg
"$vc" section "$river/R1.LYR" "$river/R2.LYR" -o s.svg --xyz f.xyz 2>err &
cat f.xyz >got
wait $! || fail "section --xyz FIFO: status $?"
[ -p f.xyz ] || fail "the FIFO was replaced"
[ "$(head -1 got | wc -w)" -eq 3 ] || fail "the FIFO got $(head -c 80 got)"
grep -q '<svg' s.svg || fail "s.svg not written beside the FIFO"
rm -f got

# Killed while it waits for the FIFO's reader: no temporary left, the old
# picture as it was. (A job in the background ignores SIGINT, as the program
# then does.)
echo old >s.svg
before=$(listing)
for signal in TERM HUP; do
    "$vc" section "$river/R1.LYR" "$river/R2.LYR" -o s.svg --xyz f.xyz 2>err &
    pid=$!
    for _ in $(seq 100); do
        grep -qE 'fifo|wait_for_partner' /proc/$pid/wchan 2>/dev/null && break
        sleep 0.05
    done
    kill -$signal $pid
    { wait $pid; } 2>/dev/null
    rc=$?
    [ "$rc" -eq $((128 + $(kill -l $signal))) ] || fail "SIG$signal: status $rc"
    [ "$(listing)" = "$before" ] || fail "SIG$signal left: $(listing)"
    [ -p f.xyz ] || fail "SIG$signal: the FIFO was replaced"
done
[ "$(cat s.svg)" = old ] || fail "the old picture was replaced"
exit $status
