#!/usr/bin/env bash
# The CPU that retrace play uses while it plays the built-in show in real time: all of its
# threads, user and system time, over SECONDS (default 20) after a two-second start.
# Further arguments go to retrace play. Without a display it plays on its own Xvfb server.
#
#   scripts/bench-play-cpu.sh [SECONDS] [retrace play options]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
shift || true
retrace=build/default/retrace
[ -x "$retrace" ] || { echo "bench-play-cpu: build first (make build)" >&2; exit 1; }

xvfb=
cleanup() {
  [ -n "${player:-}" ] && kill -INT "$player" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT

where="the display ${DISPLAY:-}"
if [ -z "${DISPLAY:-}" ]; then
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>/tmp/retrace-bench-display.$$ 2>/dev/null &
  xvfb=$!
  for _ in $(seq 50); do [ -s /tmp/retrace-bench-display.$$ ] && break; sleep 0.1; done
  export DISPLAY=":$(head -1 /tmp/retrace-bench-display.$$)"
  rm -f /tmp/retrace-bench-display.$$
  where="its own Xvfb server $DISPLAY"
fi

"$retrace" play "$@" >/dev/null 2>&1 &
player=$!
sleep 2
kill -0 "$player" 2>/dev/null || { echo "bench-play-cpu: retrace play did not start" >&2; exit 1; }

ticks() { awk '{print $14 + $15}' "/proc/$player/stat"; }
hz=$(getconf CLK_TCK)
before=$(ticks)
start=$(date +%s.%N)
sleep "$seconds"
after=$(ticks)
end=$(date +%s.%N)
kill -INT "$player"
wait "$player" 2>/dev/null || true
player=
awk -v t=$((after - before)) -v hz="$hz" -v s="$start" -v e="$end" -v where="$where" -v args="$*" 'BEGIN {
  printf "retrace play %s on %s: %.1f%% of one core over %.1f s\n", args, where, 100 * t / hz / (e - s), e - s
}'
