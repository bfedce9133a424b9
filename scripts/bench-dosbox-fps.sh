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

for program in dosbox Xvfb xdotool ffmpeg ffprobe; do
    command -v "$program" >/dev/null 2>&1 || {
        say "$program is not installed (scripts/setup.sh installs dosbox, xvfb, xdotool and ffmpeg)"
        exit 1
    }
done
retrace=build/default/retrace
match=build/default/match_capture
[ -x "$retrace" ] && [ -x "$match" ] || { say "build first (make build)"; exit 1; }

work=$(mktemp -d /tmp/retrace-dosbox-fps.XXXXXX)
xvfb=
dosbox=
cleanup() {
    [ -n "$dosbox" ] && kill "$dosbox" 2>/dev/null || true
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

rendered=$work/SHOW.EXE
if [ -d "$show" ]; then
    "$retrace" build "$show" -o "$work/SHOW.EXE" >/dev/null 2>"$work/build.log" || {
        cat "$work/build.log" >&2
        exit 1
    }
elif [ -f "$show" ]; then
    cp "$show" "$work/SHOW.EXE"
    rendered=$show
else
    say "$show: no such show file or project folder"
    exit 1
fi

# The show cannot have drawn more frames than DOSBox ran retraces; a margin for its start.
frames=$(((wait_seconds + seconds + 5) * 71))
"$retrace" render "$rendered" --raw --frames "$frames" -o "$work/render" >/dev/null 2>"$work/render.log" || {
    cat "$work/render.log" >&2
    exit 1
}

# The mapper file holds one binding, F11 (SDL key 292) to the video capture: DOSBox's own
# Ctrl-Alt-F5 cannot be typed by xdotool, which lets go of the modifiers. With no other
# binding, nothing else a key does reaches DOSBox or the show.
echo 'hand_video "key 292"' >"$work/capture.map"
mkdir "$work/capture"
cat >"$work/dosbox.conf" <<CONF
[sdl]
usescancodes=false
mapperfile=$work/capture.map
[dosbox]
captures=$work/capture
[cpu]
$cycles_line
[mixer]
nosound=true
[autoexec]
@echo off
mount c "$work"
c:
SHOW.EXE
CONF

# -noreset: without it the server resets when SDL's first probe connection closes, and the
# window DOSBox then opens fails now and then.
exec 3>"$work/display"
Xvfb -displayfd 3 -noreset -screen 0 800x600x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
exec 3>&-
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { cat "$work/xvfb.log" >&2; say "Xvfb did not start"; exit 1; }
export DISPLAY=":$(cat "$work/display")"

# DOSBox keeps its own settings file in HOME; the run gets its own.
HOME="$work" SDL_AUDIODRIVER=dummy dosbox -conf "$work/dosbox.conf" -noconsole >"$work/dosbox.log" 2>&1 &
dosbox=$!
window=
for _ in $(seq 100); do
    window=$(xdotool search --class dosbox 2>/dev/null | head -n 1) || true
    [ -n "$window" ] && break
    kill -0 "$dosbox" 2>/dev/null || break
    sleep 0.1
done
[ -n "$window" ] || { cat "$work/dosbox.log" >&2; say "DOSBox opened no window"; exit 1; }
press_capture() {
    xdotool windowfocus "$window" 2>/dev/null || true
    xdotool key F11
}

sleep "$wait_seconds"
kill -0 "$dosbox" 2>/dev/null || { cat "$work/dosbox.log" >&2; say "DOSBox ended before the capture"; exit 1; }
press_capture
sleep "$seconds"
press_capture
# DOSBox writes the AVI's header and index when the capture stops, at its next frame.
sleep 1
avi=
for _ in $(seq 50); do
    avi=$(ls "$work"/capture/*.avi 2>/dev/null | head -n 1) || true
    [ -n "$avi" ] && ffprobe -v error "$avi" >/dev/null 2>&1 && break
    avi=
    sleep 0.1
done
[ -n "$avi" ] || { cat "$work/dosbox.log" >&2; say "DOSBox wrote no video capture"; exit 1; }
kill "$dosbox" 2>/dev/null || true
wait "$dosbox" 2>/dev/null || true
dosbox=

rate=$(ffprobe -v error -select_streams v:0 -show_entries stream=r_frame_rate -of default=nw=1:nk=1 "$avi")
ffmpeg -v error -i "$avi" -map 0:v:0 -fps_mode passthrough -f rawvideo -pix_fmt pal8 "$work/captured.raw"
budget=${cycles_line:-"DOSBox's default cycles (auto)"}
echo "$show in DOSBox at $budget:"
"$match" "$work/render" "$work/captured.raw" "$rate"
