#!/usr/bin/env bash
# How closely retrace play's sound keeps with the show's clock over a long run, and what the
# sound costs: plays a show with music (by default the built-in show with the dense tune of
# the DOS benchmarks, a chord on nine voices every 8 ticks) in a window for SECONDS (default
# 600), its sound through SDL's disk driver into a scratch file, and prints the player's own
# --sound-report line and its CPU (all threads, user and system time, after a two-second
# start); then the same with --mute for up to 60 s, for the CPU without sound. Further
# arguments go to retrace play. Without a display it plays on its own Xvfb server.
#
#   scripts/bench-play-sound.sh [SECONDS] [SHOW.EXE] [retrace play options]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
shift || true
build=build/default
retrace=$build/retrace
[ -x "$retrace" ] && [ -x "$build/dense_music_show" ] || { echo "bench-play-sound: build first (make build)" >&2; exit 1; }

. scripts/play-bench-helpers.sh
bench_scratch

show="$work/dense.exe"
if [ $# -gt 0 ] && [ -f "$1" ]; then
  show=$1
  shift
else
  "$build/dense_music_show" 8 9 "$show"
fi

use_display "$work/display"

# Plays for $1 seconds with the further options; prints the CPU as a percentage of one core.
play_for() {
  local span=$1 percent
  shift
  SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/sound.raw" "$retrace" play "$show" "$@" >/dev/null 2>"$work/errors" &
  player=$!
  read -r percent _ < <(cpu_of_player "$span" "bench-play-sound: retrace play") || { cat "$work/errors" >&2; exit 1; }
  # The measure ran in a subshell of its own: the player's report is whole once it has ended here.
  wait "$player" 2>/dev/null || true
  player=
  echo "$percent"
}

with=$(play_for "$seconds" --sound-report "$@")
grep "retrace: sound:" "$work/errors" || { echo "bench-play-sound: no report" >&2; cat "$work/errors" >&2; exit 1; }
echo "retrace play $(basename "$show")${*:+ $*} on $where, with sound: $with% of one core over $seconds s"
muted=$((seconds < 60 ? seconds : 60))
without=$(play_for "$muted" --mute "$@")
echo "the same with --mute: $without% of one core over $muted s"
