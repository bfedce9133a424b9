#!/usr/bin/env bash
# Whether the music DOSBox plays of a show is the show's own, write for write and note for note.
#
#   scripts/compare-dosbox-music.sh SHOW.EXE | PROJECT_DIR [--cycles N] [--seconds S] [--report-onsets]
#
# DOSBox 0.74 runs the show at `cycles=fixed N` (default 3000) with an AdLib (OPL2) on its
# own Xvfb server. A mapper file binds its raw OPL capture (mapper event caprawopl) to F9 and
# its sound recording (recwave) to F8; both start while a program of ours waits for a key at
# the DOS prompt, Space starts the show, and both stop --seconds (default 20) later. Then
# `compare_music` (tools/) sets the capture (.dro) beside the show's own stream on the host
# machine: the same writes in order and value, each within 2 ms of its moment once the first
# is lined up (its moment: its tick's, and DOSBox's 100 us for each write the player made
# before it in that tick); and the note onsets of DOSBox's sound (.wav) beside those of
# `retrace export -o x.wav` of the same show: each after the first within 5 ms of one of
# retrace's, at their steady shift. --report-onsets prints the onsets' counts without letting
# them decide (a General MIDI tune's many instruments give onsets that one sound shows and
# the other does not). Exit 0 when they agree, 1 when not. KEEP_WORK=DIR keeps the captures.
set -euo pipefail
cd "$(dirname "$0")/.."
say() { echo "compare-dosbox-music: $*" >&2; }

show=
cycles=3000
seconds=20
onsets_decide=1
while [ $# -gt 0 ]; do
    case $1 in
        --cycles) cycles=${2:-}; shift 2 || { say "--cycles needs N"; exit 2; } ;;
        --seconds) seconds=${2:-}; shift 2 || { say "--seconds needs a number"; exit 2; } ;;
        --report-onsets) onsets_decide=; shift ;;
        -h|--help) awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"; exit 0 ;;
        -*) say "unknown option $1"; exit 2 ;;
        *) show=$1; shift ;;
    esac
done
[ -n "$show" ] || { say "name a show file or a project folder with music"; exit 2; }
for value in "$cycles" "$seconds"; do
    case $value in '' | *[!0-9]*) say "--cycles and --seconds take whole numbers, not '$value'"; exit 2 ;; esac
done
[ "$seconds" -gt 0 ] && [ "$cycles" -gt 0 ] || { say "--seconds and --cycles must be at least 1"; exit 2; }

# RETRACE_BUILD names another build folder, such as the sanitizer build's.
build=${RETRACE_BUILD:-build/default}
retrace=$build/retrace
compare=$build/compare_music
waitkey=$build/dos/WAITKEY.COM
[ -x "$retrace" ] && [ -x "$compare" ] && [ -f "$waitkey" ] || { say "build first (make build)"; exit 1; }

. scripts/dosbox-capture.sh
need_capture_programs
capture_scratch compare-music

show_into_work "$show" "$retrace" "$work"
cp "$waitkey" "$work/WAITKEY.COM"

# F9 and F8 reach DOSBox's mapper; of the keyboard only Space is bound, for WAITKEY.
printf '%s\n' 'hand_caprawopl "key 290"' 'hand_recwave "key 289"' 'key_space "key 32"' >"$work/capture.map"
dosbox_capture_sections "$work" "cycles=fixed $cycles" >"$work/dosbox.conf"
cat >>"$work/dosbox.conf" <<CONF
[mixer]
rate=48000
[sblaster]
sbtype=sb16
oplmode=opl2
oplrate=48000
[autoexec]
@echo off
mount c "$work"
c:
WAITKEY
SHOW.EXE
CONF

# SDL's dummy audio driver takes DOSBox's mixed sound at the real rate, which recwave records.
start_dosbox "$work" || exit 1
# DOSBox's start, to WAITKEY at the prompt.
sleep 2
dosbox_key F9
dosbox_key F8
sleep 0.5
dosbox_key space
sleep "$seconds"
kill -0 "$dosbox" 2>/dev/null || { cat "$work/dosbox.log" >&2; say "DOSBox ended before the captures did"; exit 1; }
# Stopping the captures writes their headers.
dosbox_key F9
dosbox_key F8
sleep 1
kill "$dosbox" 2>/dev/null || true
wait "$dosbox" 2>/dev/null || true
dosbox=

dro=$(ls "$work"/capture/*.dro 2>/dev/null | head -n 1) || true
wav=$(ls "$work"/capture/*.wav 2>/dev/null | head -n 1) || true
[ -n "$dro" ] || { cat "$work/dosbox.log" >&2; say "DOSBox wrote no OPL capture"; exit 1; }
[ -n "$wav" ] || { cat "$work/dosbox.log" >&2; say "DOSBox wrote no sound recording"; exit 1; }

"$retrace" export "$rendered" -o "$work/retrace.wav" --to "$((seconds + 10))s" >/dev/null 2>"$work/export.log" || {
    cat "$work/export.log" >&2
    exit 1
}
echo "$show: DOSBox at cycles=fixed $cycles, $seconds s of its OPL capture and its sound:"
status=0
"$compare" writes "$rendered" "$dro" || status=1
"$compare" onsets "$wav" "$work/retrace.wav" || { [ -z "$onsets_decide" ] || status=1; }
exit $status
