#!/usr/bin/env bash
# Whether retrace shows what DOSBox shows at `cycles=fixed N`, retrace by retrace.
#
#   scripts/compare-dosbox.sh [SHOW.EXE | PROJECT_DIR] --cycles N [--model SPEED] [--seconds S]
#                             [--wait S] [--esc-after S] [--fade-length-only]
#
# SHOW.EXE is a show file; a project folder is built first; without either, the built-in
# show's project (examples/harbour). DOSBox runs the show at `cycles=fixed N` on its own Xvfb
# server, and its video capture records --seconds (default 5) of the show after --wait
# seconds (default 10); with --esc-after S, Esc is pressed S seconds into the capture, so the
# capture ends with the show's closing. retrace runs the same file with `render --cpu SPEED`
# (SPEED is N unless --model names another, such as host for a run without --cpu), whose
# images are what the monitor showed, scan line by scan line, and with --esc-after runs it
# again with Esc pressed where DOSBox's show frames ended. `compare_capture` (tools/) then
# lines the capture up with the model's retraces: every captured frame of the show must be
# the model's frame at that retrace or one retrace either side (or made of those frames, and
# of video memory as it stood at their retraces, pixel by pixel, for a frame the beam caught
# being drawn), and a closing fade must last
# as many retraces on both sides, give or take one, each of its frames within one fade step
# of the model's at the same retrace (with --fade-length-only the steps are printed and the
# length alone decides, for a model known to pace its steps otherwise). Exit 0 when they
# agree, 1 when not.
# KEEP_WORK=DIR keeps the capture and the model's frames there for a closer look.
set -euo pipefail
cd "$(dirname "$0")/.."
say() { echo "compare-dosbox: $*" >&2; }

show=examples/harbour
cycles=
seconds=5
wait_seconds=10
esc_after=
model=
fade_option=()
while [ $# -gt 0 ]; do
    case $1 in
        --cycles) cycles=${2:-}; shift 2 || { say "--cycles needs N"; exit 2; } ;;
        --model) model=${2:-}; shift 2 || { say "--model needs a SPEED"; exit 2; } ;;
        --seconds) seconds=${2:-}; shift 2 || { say "--seconds needs a number"; exit 2; } ;;
        --wait) wait_seconds=${2:-}; shift 2 || { say "--wait needs a number"; exit 2; } ;;
        --esc-after) esc_after=${2:-}; shift 2 || { say "--esc-after needs a number"; exit 2; } ;;
        --fade-length-only) fade_option=(--fade-length-only); shift ;;
        -h|--help) awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"; exit 0 ;;
        -*) say "unknown option $1"; exit 2 ;;
        *) show=$1; shift ;;
    esac
done
for value in "$cycles" "$seconds" "$wait_seconds" ${esc_after:+"$esc_after"}; do
    case $value in '' | *[!0-9]*) say "--cycles, --seconds, --wait and --esc-after take whole numbers, not '$value'"; exit 2 ;; esac
done
[ "$seconds" -gt 0 ] && [ "$cycles" -gt 0 ] || { say "--seconds and --cycles must be at least 1"; exit 2; }
if [ -n "$esc_after" ] && [ "$esc_after" -ge "$seconds" ]; then
    say "--esc-after must come before the capture's end (--seconds $seconds)"
    exit 2
fi

model=${model:-$cycles}
# RETRACE_BUILD names another build folder, such as the sanitizer build's.
build=${RETRACE_BUILD:-build/default}
retrace=$build/retrace
compare=$build/compare_capture
[ -x "$retrace" ] && [ -x "$compare" ] || { say "build first (make build)"; exit 1; }

. scripts/dosbox-capture.sh
need_capture_programs
capture_scratch compare-dosbox

show_into_work "$show" "$retrace" "$work"

# The model runs long enough to cover the capture, whatever DOSBox's start took, and presses
# Esc late enough that every captured frame before DOSBox's Esc has its retrace in the model.
frames=$(((wait_seconds + seconds + 8) * 71))
press=()
if [ -n "$esc_after" ]; then
    press=(--press "esc@$(((wait_seconds + esc_after + 3) * 71))")
fi
"$retrace" render "$rendered" --cpu "$model" --frames "$frames" "${press[@]}" -o "$work/model" \
    >/dev/null 2>"$work/render.log" || {
    status=$?
    cat "$work/render.log" >&2
    exit "$status"
}

capture_in_dosbox "$work" "cycles=fixed $cycles" "$wait_seconds" "$seconds" "$esc_after"

# The key reaches each machine at another moment of the show, so the model runs again with
# Esc pressed where DOSBox's show frames ended, at each of a few retraces around it, and
# the run whose frames agree best with the whole capture, closing and all, is compared: the
# fewest captured frames further than a retrace from the model's, then the most at the same
# retrace, then the most fade frames within a step of DOSBox's. The second alone ties when
# DOSBox's last show frame is the model's of a retrace later (a show whose frame takes two
# retraces drifts a retrace now and then): a key one or two retraces early loses only that
# frame, one apart; the fade's steps then tell which key DOSBox's was, and the earliest key
# wins what is left of a tie.
if [ -n "$esc_after" ]; then
    last=$("$compare" --last-show-retrace "$work/model" "$work/captured.raw") || exit 1
    best_further=-1
    best_same=-1
    best_steps=-1
    for key in $((last - 2)) $((last - 1)) "$last" $((last + 1)); do
        rm -rf "$work/model-$key"
        "$retrace" render "$rendered" --cpu "$model" --frames "$frames" --press "esc@$key" -o "$work/model-$key" \
            >/dev/null 2>"$work/render.log" || { cat "$work/render.log" >&2; exit 1; }
        "$compare" "${fade_option[@]}" "$work/model-$key" "$work/captured.raw" >"$work/compare-$key.txt" || true
        same=$(sed -n 's/.*the model.s frame at the same retrace: \([0-9]*\).*/\1/p' "$work/compare-$key.txt")
        further=$(sed -n 's/.*further or nowhere: \([0-9]*\).*/\1/p' "$work/compare-$key.txt")
        steps=$(sed -n 's/.*within one step: \([0-9]*\).*/\1/p' "$work/compare-$key.txt")
        same=${same:-0}
        further=${further:-999999}
        steps=${steps:-0}
        if [ "$best_further" -lt 0 ] || [ "$further" -lt "$best_further" ] ||
            { [ "$further" -eq "$best_further" ] && [ "$same" -gt "$best_same" ]; } ||
            { [ "$further" -eq "$best_further" ] && [ "$same" -eq "$best_same" ] && [ "$steps" -gt "$best_steps" ]; }; then
            best_further=$further
            best_same=$same
            best_steps=$steps
            rm -rf "$work/model"
            mv "$work/model-$key" "$work/model"
            echo "$key" >"$work/key"
        else
            rm -rf "$work/model-$key"
        fi
    done
fi
# Video memory at each retrace of the chosen run: a frame that DOSBox caught being drawn is
# made of the model's frames and of memory as it stood at their retraces.
memory_press=("${press[@]}")
[ -n "$esc_after" ] && memory_press=(--press "esc@$(cat "$work/key")")
"$retrace" render "$rendered" --cpu "$model" --raw --frames "$frames" "${memory_press[@]}" -o "$work/memory" \
    >/dev/null 2>"$work/render.log" || { cat "$work/render.log" >&2; exit 1; }
echo "$show: DOSBox at cycles=fixed $cycles against render --cpu $model${esc_after:+, Esc at retrace $(cat "$work/key")}:"
"$compare" "${fade_option[@]}" --memory "$work/memory" "$work/model" "$work/captured.raw"
