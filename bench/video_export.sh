#!/usr/bin/env bash
# Wall time of `retrace export` to MP4 (H.264) and to Matroska (FFV1) against the ffmpeg
# command line encoding the same frames with the same library and settings from raw frames
# already in memory, the encoder's own pace.
#
#   bench/video_export.sh [PAIRS] [RETRACE] [-- EXPORT OPTIONS]
#
# The frames are the built-in show from 1 s to 5 s (282 frames at 1600 x 1200); retrace's
# lossless FFV1 export of them, decoded by ffmpeg, gives the raw frames: yuv420p in BT.709
# limited range for H.264, bgr0 for FFV1. Each of PAIRS (default 3) runs retrace and then
# ffmpeg, one after the other; the medians and the median of the ratios are printed.
set -euo pipefail
cd "$(dirname "$0")/.."
pairs=${1:-3}
retrace=${2:-build/default/retrace}
shift $(($# < 2 ? $# : 2)) || true
[ "${1:-}" = "--" ] && shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
span=(--from 1s --to 5s)
size=1600x1200
rate=125875/1796

"$retrace" export "${span[@]}" -o "$work/source.mkv" 2>/dev/null
ffmpeg -v error -i "$work/source.mkv" -vf scale=out_color_matrix=bt709:out_range=tv -pix_fmt yuv420p \
    -f rawvideo "$work/frames.yuv"
ffmpeg -v error -i "$work/source.mkv" -pix_fmt bgr0 -f rawvideo "$work/frames.bgr0"

python3 - "$pairs" "$retrace" "$work" "$size" "$rate" "${span[@]}" -- "$@" <<'PY'
import statistics, subprocess, sys, time
pairs, retrace, work, size, rate = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5]
rest = sys.argv[6:]
split = rest.index("--")
span, options = rest[:split], rest[split + 1:]
def timed(command):
    start = time.perf_counter()
    subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start
raw = ["ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-s", size, "-framerate", rate]
cases = [
    ("MP4, H.264 veryfast crf 16", [retrace, "export", *span, *options, "-o", f"{work}/retrace.mp4"],
     raw + ["-pix_fmt", "yuv420p", "-i", f"{work}/frames.yuv", "-c:v", "libx264", "-preset", "veryfast",
            "-crf", "16", f"{work}/ffmpeg.mp4"]),
    ("Matroska, FFV1", [retrace, "export", *span, *options, "-o", f"{work}/retrace.mkv"],
     raw + ["-pix_fmt", "bgr0", "-i", f"{work}/frames.bgr0", "-c:v", "ffv1", "-level", "3",
            f"{work}/ffmpeg.mkv"]),
]
for name, ours, theirs in cases:
    # Once each first, so that both meet warm caches.
    timed(ours), timed(theirs)
    runs = [(timed(ours), timed(theirs)) for _ in range(pairs)]
    r = statistics.median(p[0] for p in runs)
    f = statistics.median(p[1] for p in runs)
    ratio = statistics.median(p[0] / p[1] for p in runs)
    print(f"{name}: retrace {r:.2f} s, ffmpeg {f:.2f} s, ratio {ratio:.2f} x (median of {pairs} pairs)")
PY
