#!/usr/bin/env bash
# Show frames a second that a show file draws in DOSBox at a given CPU budget.
#
#   scripts/bench-dosbox-fps.sh [SHOW.EXE | PROJECT_DIR] --cycles N|default [--seconds S] [--wait S]
#
# SHOW.EXE is a show file; a project folder is built first; without either, the built-in
# show's project (examples/harbour). --cycles N runs DOSBox at `cycles=fixed N` (instructions
# a millisecond); --cycles default leaves DOSBox's own setting (cycles=auto). DOSBox runs on
# its own Xvfb server; after --wait seconds (default 10: DOSBox's start, the pre-show fade and
# the opening) its video capture records --seconds (default 5) of the frame loop. The captured
# frames are matched by exact pixels and palette against `retrace render --raw` of the same
# file, whose retrace numbers count show frames, and the rate is measured on the capture's own
# clock (one frame per emulated retrace, 70.086 a second), so a host that cannot keep up
# with the budget does not change the figure.
set -euo pipefail
cd "$(dirname "$0")/.."
say() { echo "bench-dosbox-fps: $*" >&2; }

show=examples/harbour
cycles=
seconds=5
wait_seconds=10
while [ $# -gt 0 ]; do
    case $1 in
        --cycles) cycles=${2:-}; shift 2 || { say "--cycles needs N or default"; exit 2; } ;;
        --seconds) seconds=${2:-}; shift 2 || { say "--seconds needs a number"; exit 2; } ;;
        --wait) wait_seconds=${2:-}; shift 2 || { say "--wait needs a number"; exit 2; } ;;
        -h|--help) awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"; exit 0 ;;
        -*) say "unknown option $1"; exit 2 ;;
        *) show=$1; shift ;;
    esac
done
case $cycles in
    '') say "--cycles N (cycles=fixed N) or --cycles default is needed"; exit 2 ;;
    default) cycles_line= ;;
    *[!0-9]*) say "--cycles takes a whole number of cycles a millisecond or 'default', not '$cycles'"; exit 2 ;;
    *) cycles_line="cycles=fixed $cycles" ;;
esac
for value in "$seconds" "$wait_seconds"; do
    case $value in '' | *[!0-9]*) say "--seconds and --wait take whole seconds, not '$value'"; exit 2 ;; esac
done
[ "$seconds" -gt 0 ] || { say "--seconds must be at least 1"; exit 2; }

retrace=build/default/retrace
match=build/default/match_capture
[ -x "$retrace" ] && [ -x "$match" ] || { say "build first (make build)"; exit 1; }

. scripts/dosbox-capture.sh
need_capture_programs
capture_scratch dosbox-fps

show_into_work "$show" "$retrace" "$work"

# The show cannot have drawn more frames than DOSBox ran retraces; a margin for its start.
frames=$(((wait_seconds + seconds + 5) * 71))
"$retrace" render "$rendered" --raw --frames "$frames" -o "$work/render" >/dev/null 2>"$work/render.log" || {
    cat "$work/render.log" >&2
    exit 1
}

capture_in_dosbox "$work" "$cycles_line" "$wait_seconds" "$seconds"
budget=${cycles_line:-"DOSBox's default cycles (auto)"}
echo "$show in DOSBox at $budget:"
"$match" "$work/render" "$work/captured.raw" "$(cat "$work/rate")"
