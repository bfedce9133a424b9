#!/bin/sh
# Measures where in DOSBox's millisecond a video BIOS palette load starts and what it costs,
# with DACPHASE.COM (tests/dos/dac_phase.S): for each DOSBox cycles setting given (by default
# 3000 and 6000), the cycles of 128 single 256-entry loads started 50 cycles apart after a
# retrace, as counts, their spread, and the loads in start order.
# Needs a built tree (make build), dosbox, Xvfb and xdotool.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
program="$root/build/default/dos/DACPHASE.COM"
[ -f "$program" ] || { echo "no $program: run make build first" >&2; exit 1; }
[ $# -gt 0 ] || set -- "fixed 3000" "fixed 6000"
for cycles in "$@"; do
    dir=$("$root/tests/dos/dosbox_program.sh" "$program" "$cycles")
    od -An -tu2 -v "$dir/DACPHASE.BIN" | tr -s ' ' '\n' | grep . | awk -v cycles="$cycles" '
        BEGIN { split(cycles, words, " "); perMs = words[2] }
        { c = $1 * perMs / 1193.182; all = all sprintf(" %d", c); n++; sum += c
          if (n == 1 || c < low) low = c; if (n == 1 || c > high) high = c }
        END {
            printf "cycles=%s: %d single loads of 256 entries, cycles each (the counter reads included)\n", cycles, n
            printf "  least %d, most %d, mean %.0f\n  in start order:%s\n", low, high, sum / n, all
        }'
    rm -rf "$dir"
done
