#!/usr/bin/env bash
# Frames a second of `retrace export` with the show's music against the same export with
# --mute, to MP4 (H.264 and AAC), Matroska (FFV1 and FLAC) and WebM (VP9 and Opus): what
# synthesizing and encoding the sound costs beside the pictures.
#
#   bench/export_sound.sh [PAIRS] [BUILD]
#
# The show is the built-in one with the benchmarks' dense tune (tools/dense_music_show: a
# chord on all nine voices every 8 ticks), from 1 s to 5 s: 282 frames at 1600 x 1200. Each
# of PAIRS (default 3) runs the export with sound and then muted; the medians are printed.
set -euo pipefail
cd "$(dirname "$0")/.."
pairs=${1:-3}
build=${2:-build/default}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/dense_music_show" 8 9 "$work/dense.exe"

python3 - "$pairs" "$build/retrace" "$work" <<'PY'
import statistics, subprocess, sys, time
pairs, retrace, work = int(sys.argv[1]), sys.argv[2], sys.argv[3]
frames = 5 * 125875 // 1796 - 125875 // 1796 + 1  # --from 1s --to 5s, both included
def timed(output, *options):
    command = [retrace, "export", f"{work}/dense.exe", "--from", "1s", "--to", "5s", "-o", f"{work}/{output}",
               *options]
    start = time.perf_counter()
    subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start
for name, output in (("MP4, H.264 and AAC", "show.mp4"), ("Matroska, FFV1 and FLAC", "show.mkv"),
                     ("WebM, VP9 and Opus", "show.webm")):
    timed(output), timed(output, "--mute")  # warm caches for both
    runs = [(timed(output), timed(output, "--mute")) for _ in range(pairs)]
    sound = statistics.median(r[0] for r in runs)
    muted = statistics.median(r[1] for r in runs)
    print(f"{name}: {frames / sound:.1f} frames/s with sound, {frames / muted:.1f} muted "
          f"({(sound / muted - 1) * 100:+.1f} % time; median of {pairs} pairs)")
PY
