#!/usr/bin/env bash
# The CPU that retrace play uses while it plays the built-in show in real time: all of its
# threads, user and system time, over SECONDS (default 20) after a two-second start.
# Further arguments go to retrace play. Without a display it plays on its own Xvfb server.
# Then, where DOSBox is installed, the same for DOSBox playing the same show file on the
# same display with its scaler at normal3x (a 960 x 600 window), and the ratio of the two.
#
#   scripts/bench-play-cpu.sh [SECONDS] [retrace play options]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
shift || true
retrace=build/default/retrace
[ -x "$retrace" ] || { echo "bench-play-cpu: build first (make build)" >&2; exit 1; }

. scripts/dosbox-capture.sh
. scripts/play-bench-helpers.sh
bench_scratch

use_display "$work/display"

"$retrace" play "$@" >/dev/null 2>&1 &
player=$!
read -r ours span < <(cpu_of_player "$seconds" "bench-play-cpu: retrace play")
echo "retrace play $* on $where: $ours% of one core over $span s"

command -v dosbox >/dev/null 2>&1 || { echo "bench-play-cpu: no dosbox, so no comparison" >&2; exit 0; }
"$retrace" build examples/harbour -o "$work/SHOW.EXE" >/dev/null 2>&1
{ printf '[render]\nscaler=normal3x\n'; dosbox_show_sections "$work"; } >"$work/dosbox.conf"
HOME="$work" SDL_AUDIODRIVER=dummy dosbox -conf "$work/dosbox.conf" -noconsole >/dev/null 2>&1 &
player=$!
read -r theirs span < <(cpu_of_player "$seconds" "bench-play-cpu: DOSBox")
echo "DOSBox 0.74, scaler=normal3x, the same show file on $where: $theirs% of one core over $span s"
awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "retrace play / DOSBox: %.2f x\n", a / b }'
