# What the play benchmarks share, sourced by bench-play-cpu.sh, bench-play-sound.sh and
# bench-look-cpu.sh.

# A scratch folder in $work, removed at exit with the player ($player) and the Xvfb server
# ($xvfb) still running.
bench_scratch() {
  xvfb=
  work=$(mktemp -d)
  trap bench_cleanup EXIT
}
bench_cleanup() {
  [ -n "${player:-}" ] && kill -INT "$player" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}

# Without a display, starts an Xvfb server of its own (its pid in $xvfb, for the caller's
# clean-up) and exports its DISPLAY; $where names the display the player shows on. $1: a file
# for the server to write its display number into; $2: the server's screen (1280x1024x24).
use_display() {
  where="the display ${DISPLAY:-}"
  [ -z "${DISPLAY:-}" ] || return 0
  Xvfb -displayfd 3 -noreset -screen 0 "${2:-1280x1024x24}" -nolisten tcp 3>"$1" 2>/dev/null &
  xvfb=$!
  for _ in $(seq 50); do [ -s "$1" ] && break; sleep 0.1; done
  export DISPLAY=":$(head -1 "$1")"
  where="its own Xvfb server $DISPLAY"
}

# The CPU time of process $player over $1 seconds, after a two-second start, as a percentage
# of one core, and the seconds it was measured over; it stops the process afterwards (run in a
# subshell, a caller that needs the process gone waits for it itself). $2 names
# the process for the message when it did not start.
cpu_of_player() {
  sleep 2
  kill -0 "$player" 2>/dev/null || { echo "$2 did not start" >&2; return 1; }
  local hz before after start end
  hz=$(getconf CLK_TCK)
  before=$(awk '{print $14 + $15}' "/proc/$player/stat")
  start=$(date +%s.%N)
  sleep "$1"
  after=$(awk '{print $14 + $15}' "/proc/$player/stat")
  end=$(date +%s.%N)
  kill -INT "$player"
  wait "$player" 2>/dev/null || true
  player=
  awk -v t=$((after - before)) -v hz="$hz" -v s="$start" -v e="$end" 'BEGIN { printf "%.1f %.1f\n", 100 * t / hz / (e - s), e - s }'
}

# The CPU time of process $player's threads over $1 seconds, after a two-second start, as
# percentages of one core: "PLAYER RASTERIZER SECONDS", the rasterizer being Mesa's llvmpipe
# threads (a GPU's work, done on the processor where there is none) and the player the rest.
# It stops the process afterwards; $2 names it for the message when it did not start.
thread_cpu_of_player() {
  sleep 2
  kill -0 "$player" 2>/dev/null || { echo "$2 did not start" >&2; return 1; }
  local hz start end
  hz=$(getconf CLK_TCK)
  snapshot() {
    local task
    for task in /proc/"$player"/task/*; do
      printf '%s %s %s\n' "${task##*/}" "$(tr -c 'A-Za-z0-9\n' _ <"$task/comm")" \
        "$(awk '{print $14 + $15}' "$task/stat")"
    done | sort
  }
  snapshot >"$work/threads.before"
  start=$(date +%s.%N)
  sleep "$1"
  snapshot >"$work/threads.after"
  end=$(date +%s.%N)
  kill -INT "$player"
  wait "$player" 2>/dev/null || true
  player=
  join "$work/threads.before" "$work/threads.after" | awk -v hz="$hz" -v s="$start" -v e="$end" '
    { d = $5 - $3; if ($2 ~ /^llvmpipe/) raster += d; else own += d }
    END { printf "%.1f %.1f %.1f\n", 100 * own / hz / (e - s), 100 * raster / hz / (e - s), e - s }'
}
