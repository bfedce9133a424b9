#!/usr/bin/env bash
# dosbox_music_agreement.sh BUILD_DIR: the music DOSBox 0.74 plays of two shows at
# cycles=fixed 3000, its own OPL capture and its sound, against the shows' own streams and
# retrace's sound of them (scripts/compare-dosbox-music.sh):
#   - the built-in show with a note every 200 ticks on one voice, keyed off and on again at a
#     new pitch: every write and every onset decides;
#   - a project with a General MIDI tune of Debian's freedoom package (D_E1M8, through the
#     bank of its WAD): every write decides, the onsets are printed.
# Exit 77 (skipped) where DOSBox or its helpers are missing.
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd)
for program in dosbox Xvfb xdotool ffmpeg ffprobe python3; do
    command -v "$program" >/dev/null 2>&1 || { echo "$program is not installed: no comparison with DOSBox"; exit 77; }
done
work=$(mktemp -d /tmp/retrace-music-agreement.XXXXXX)
trap 'rm -rf "$work"' EXIT

"$build/dense_music_show" 200 1 "$work/notes.exe" || exit 1
cases=(notes)
wad=/usr/share/games/doom/freedoom1.wad
if [ -f "$wad" ]; then
    # The D_ lumps of freedoom's WADs are MIDI files.
    python3 - "$wad" "$work/D_E1M8.mid" <<'PY' || exit 1
import struct, sys
data = open(sys.argv[1], "rb").read()
_, count, directory = struct.unpack_from("<4sii", data, 0)
for i in range(count):
    offset, size, name = struct.unpack_from("<ii8s", data, directory + 16 * i)
    if name.rstrip(b"\0") == b"D_E1M8":
        open(sys.argv[2], "wb").write(data[offset:offset + size])
PY
    "$build/retrace" new "$work/midi" --music "$work/D_E1M8.mid" >/dev/null &&
        "$build/retrace" build "$work/midi" -o "$work/midi.exe" >"$work/midi-build.log" 2>&1 || {
        cat "$work/midi-build.log"
        exit 1
    }
    cases+=(midi)
else
    echo "freedoom is not installed: the General MIDI tune is left out"
fi

compare() {
    local name=$1
    shift
    RETRACE_BUILD=$build "$root/scripts/compare-dosbox-music.sh" "$work/$name.exe" "$@" >"$work/$name.log" 2>&1
    echo $? >"$work/$name.status"
}
compare notes --seconds 10 &
[ -f "$work/midi.exe" ] && compare midi --seconds 20 --report-onsets &
wait

status=0
for name in "${cases[@]}"; do
    echo "== $name"
    cat "$work/$name.log"
    [ "$(cat "$work/$name.status")" = 0 ] || status=1
done
exit $status
