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
xvfb=
work=$(mktemp -d)
cleanup() {
  [ -n "${player:-}" ] && kill -INT "$player" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

where="the display ${DISPLAY:-}"
if [ -z "${DISPLAY:-}" ]; then
  Xvfb -displayfd 3 -noreset -screen 0 1280x1024x24 -nolisten tcp 3>/tmp/retrace-bench-display.$$ 2>/dev/null &
  xvfb=$!
  for _ in $(seq 50); do [ -s /tmp/retrace-bench-display.$$ ] && break; sleep 0.1; done
  export DISPLAY=":$(head -1 /tmp/retrace-bench-display.$$)"
  rm -f /tmp/retrace-bench-display.$$
  where="its own Xvfb server $DISPLAY"
fi

# The CPU time of process $player over $seconds, after a two-second start, as a percentage of
# one core; it ends the process afterwards.
measure() {
  sleep 2
  kill -0 "$player" 2>/dev/null || { echo "bench-play-cpu: $1 did not start" >&2; exit 1; }
  local hz before after start end
  hz=$(getconf CLK_TCK)
  before=$(awk '{print $14 + $15}' "/proc/$player/stat")
  start=$(date +%s.%N)
  sleep "$seconds"
  after=$(awk '{print $14 + $15}' "/proc/$player/stat")
  end=$(date +%s.%N)
  kill -INT "$player"
  wait "$player" 2>/dev/null || true
  player=
  awk -v t=$((after - before)) -v hz="$hz" -v s="$start" -v e="$end" 'BEGIN { printf "%.1f %.1f\n", 100 * t / hz / (e - s), e - s }'
}

"$retrace" play "$@" >/dev/null 2>&1 &
player=$!
read -r ours span < <(measure "retrace play")
echo "retrace play $* on $where: $ours% of one core over $span s"

command -v dosbox >/dev/null 2>&1 || { echo "bench-play-cpu: no dosbox, so no comparison" >&2; exit 0; }
"$retrace" build examples/harbour -o "$work/SHOW.EXE" >/dev/null 2>&1
{ printf '[render]\nscaler=normal3x\n'; dosbox_show_sections "$work"; } >"$work/dosbox.conf"
HOME="$work" SDL_AUDIODRIVER=dummy dosbox -conf "$work/dosbox.conf" -noconsole >/dev/null 2>&1 &
player=$!
read -r theirs span < <(measure "DOSBox")
echo "DOSBox 0.74, scaler=normal3x, the same show file on $where: $theirs% of one core over $span s"
awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "retrace play / DOSBox: %.2f x\n", a / b }'
