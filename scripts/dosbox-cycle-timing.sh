#!/bin/sh
# Measures what DOSBox's processor charges each kind of instruction, with CYCTIME.COM
# (tests/dos/cycle_timing.S): for each DOSBox cycles setting given (by default DOSBox's
# real-mode 3000 and twice that), the timer counts of each case's passes and
# the cycles they come to a pass, at the setting's cycles a millisecond, less the loop's own
# two instructions and, for the string cases, the five that set up each pass.
# Needs a built tree (make build), dosbox, Xvfb and xdotool.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
program="$root/build/default/dos/CYCTIME.COM"
[ -f "$program" ] || { echo "no $program: run make build first" >&2; exit 1; }
[ $# -gt 0 ] || set -- "fixed 3000" "fixed 6000"
# The cases in CYCTIME.COM's order: a name, the instructions of a pass besides the case's
# own, and the passes of all its batches.
cases='nop 2 10000
two-nops 2 10000
operand-prefix(addl) 2 10000
fs+addr32+op(movb_fs:(esi)) 2 10000
two-byte-opcode(movzbw) 2 10000
in(0x3DA) 3 10000
out(0x3C8) 3 10000
int+iret 2 10000
movsb 7 10000
rep_movsb_cx=0 7 10000
rep_movsb_cx=1 7 10000
rep_movsb_cx=16 7 10000
rep_movsb_cx=64 7 10000
rep_movsd_cx=16 7 10000
rep_stosb_cx=0 7 10000
rep_stosb_cx=64 7 10000
rep_outsb_cx=0 7 10000
rep_outsb_cx=1 7 10000
rep_outsb_cx=16 7 10000
rep_outsb_cx=64 7 10000
repz_cmpsb_cx=0 7 10000
repz_cmpsb_cx=1 7 10000
repz_cmpsb_cx=16 7 10000
repz_cmpsb_cx=64 7 10000
repz_cmpsb_cx=256 7 10000
repz_cmpsb_cx=1024 7 10000
rep_movsb_cx=1024 7 10000
repz_scasb_cx=64 7 10000
repz_cmpsb_cx=4096 7 2000
rep_movsb_cx=4096 7 2000'
for cycles in "$@"; do
    dir=$("$root/tests/dos/dosbox_program.sh" "$program" "$cycles")
    od -An -tu4 -v "$dir/CYCTIME.BIN" | tr -s ' ' '\n' | grep . >"$dir/counts"
    echo "$cases" | paste -d' ' - "$dir/counts" | awk -v cycles="$cycles" '
        BEGIN { split(cycles, words, " "); perMs = words[2]; printf "cycles=%s: timer counts of all passes, cycles a pass (the case alone)\n", cycles }
        NF == 4 {
            perPass = $4 * perMs / 1193.182 / $3
            printf "  %-30s %6d passes %8d counts  %9.3f cycles a pass  %9.3f the case\n", $1, $3, $4, perPass, perPass - $2
        }'
    rm -rf "$dir"
done
