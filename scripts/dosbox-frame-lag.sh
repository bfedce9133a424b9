#!/bin/sh
# Whether a repeated compare that runs past a frame's start puts DOSBox's later retraces
# behind, with FRAMELAG.COM (tests/dos/frame_lag.S): for each DOSBox cycles setting given (by
# default 3000), 64 trials of a 1 500-element `repz cmpsb` begun 50 cycles apart around the
# frame's start, and the two frame periods after each, in cycles past a frame's length
# (14.268 ms). Needs a built tree (make build), dosbox, Xvfb and xdotool.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
program="$root/build/default/dos/FRAMELAG.COM"
[ -f "$program" ] || { echo "no $program: run make build first" >&2; exit 1; }
[ $# -gt 0 ] || set -- "fixed 3000"
for cycles in "$@"; do
    dir=$("$root/tests/dos/dosbox_program.sh" "$program" "$cycles")
    od -An -tu2 -v "$dir/FRAMELAG.BIN" | tr -s ' ' '\n' | grep . | awk -v cycles="$cycles" '
        BEGIN {
            split(cycles, words, " "); perMs = words[2]
            frame = 449 * 800 / 25175000 * 1000 * perMs
            printf "cycles=%s: compare begun (cycles from the frame start), then the two frame periods after, cycles past %.1f\n", cycles, frame
        }
        NR % 2 == 1 { first = $1 * perMs / 1193.182; next }
        { second = $1 * perMs / 1193.182; trial = (NR / 2) - 1
          printf "  %+5d: %+7.1f %+7.1f\n", 1800 + 50 * trial - 3528, first - frame, second - frame }'
    rm -rf "$dir"
done
