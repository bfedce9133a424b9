#!/usr/bin/env bash
# What retrace play --terminal costs while it plays the built-in show in a tmux pane of
# COLUMNS x ROWS (default 160 x 50): the bytes it writes to the terminal per retrace, and
# the CPU of all its threads, user and system time, over SECONDS (default 20) after a
# five-second start (the DOS prompt and the opening). Further arguments go to retrace play.
#
#   scripts/bench-play-terminal.sh [SECONDS] [COLUMNS] [ROWS] [retrace play options]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
columns=${2:-160}
rows=${3:-50}
shift $(($# < 3 ? $# : 3))
retrace=$PWD/build/default/retrace
[ -x "$retrace" ] || { echo "bench-play-terminal: build first (make build)" >&2; exit 1; }
command -v tmux >/dev/null || { echo "bench-play-terminal: tmux is not installed" >&2; exit 1; }

work=$(mktemp -d)
socket=retrace-bench-$$
cleanup() {
  tmux -L "$socket" kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# script(1) passes the player's output on to the pane and keeps a copy to count.
tmux -L "$socket" -f /dev/null new-session -d -x "$columns" -y "$rows" \
  "script -q -f -c 'sh -c \"echo \\\$\\\$ > $work/pid; exec env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 $retrace play --terminal $*\"' $work/output"
sleep 5
player=$(cat "$work/pid" 2>/dev/null || true)
[ -n "$player" ] && kill -0 "$player" 2>/dev/null || { echo "bench-play-terminal: retrace play did not start" >&2; exit 1; }

ticks() { awk '{print $14 + $15}' "/proc/$player/stat"; }
hz=$(getconf CLK_TCK)
bytes_before=$(stat -c %s "$work/output")
ticks_before=$(ticks)
start=$(date +%s.%N)
sleep "$seconds"
bytes_after=$(stat -c %s "$work/output")
ticks_after=$(ticks)
end=$(date +%s.%N)
tmux -L "$socket" send-keys C-c
awk -v b=$((bytes_after - bytes_before)) -v t=$((ticks_after - ticks_before)) -v hz="$hz" -v s="$start" \
  -v e="$end" -v size="${columns}x${rows}" -v args="$*" 'BEGIN {
  d = e - s
  printf "retrace play --terminal %s in a %s tmux pane over %.1f s: %.0f bytes a retrace (%.1f KB/s), %.1f%% of one core\n",
    args, size, d, b / (d * 25175000 / 359200), b / d / 1000, 100 * t / hz / d
}'
