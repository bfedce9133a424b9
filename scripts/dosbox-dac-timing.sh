#!/bin/sh
# Measures the video BIOS's DAC block services in DOSBox with DACTIME.COM (tests/dos/
# dac_timing.S): for each DOSBox cycles setting given (by default DOSBox's real-mode 3000
# and twice that), the timer counts of 100 calls and what they come to per call and entry.
# Needs a built tree (make build), dosbox, Xvfb and xdotool.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
program="$root/build/default/dos/DACTIME.COM"
[ -f "$program" ] || { echo "no $program: run make build first" >&2; exit 1; }
[ $# -gt 0 ] || set -- "fixed 3000" "fixed 6000"
for cycles in "$@"; do
    dir=$("$root/tests/dos/dosbox_program.sh" "$program" "$cycles")
    set -- $(od -An -tu2 -N2 "$dir/DACTIME.BIN") $(od -An -tu4 -j2 -N16 "$dir/DACTIME.BIN")
    awk -v cycles="$cycles" -v frame="$1" -v full="$2" -v one="$3" -v half="$4" -v reads="$5" 'BEGIN {
        us = 1e6 / 1193182
        printf "cycles=%s: a retrace every %d counts (%.3f Hz)\n", cycles, frame, 1193182 / frame
        printf "  100 loads of 256 entries: %d counts, %.1f ms, %.2f retraces; %.1f us a load, %.3f us an entry\n",
            full, full * us / 1000, full / frame, full * us / 100, full * us / 25600
        printf "  100 loads of 128 entries: %d counts; 100 loads of 1 entry: %d counts\n", half, one
        printf "  100 reads of 256 entries: %d counts, %.1f us a read\n", reads, reads * us / 100
    }'
    rm -rf "$dir"
done
