#!/usr/bin/env bash
# What the window's CRT look costs the processor at 1600 x 1200 (--scale 5), against the sharp
# look: retrace play shows the built-in show through SDL's OpenGL renderer for SECONDS
# (default 20) with each look, and prints the CPU of the player's own threads (the show, the
# window with the GL driver's command work) apart from the rasterizer's. The look is drawn
# by the renderer's multiply and add, so the pixels are the GPU's work; on a machine without
# one Mesa's llvmpipe rasterizes them on the processor, in threads of its own. Without a
# display it plays on its own Xvfb server. Further arguments go to retrace play.
#
#   scripts/bench-look-cpu.sh [SECONDS] [retrace play options]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
shift || true
retrace=build/default/retrace
[ -x "$retrace" ] || { echo "bench-look-cpu: build first (make build)" >&2; exit 1; }

. scripts/play-bench-helpers.sh
bench_scratch

use_display "$work/display" 1920x1440x24
declare -A own
for look in sharp crt; do
  SDL_RENDER_DRIVER=opengl SDL_AUDIODRIVER=dummy "$retrace" play --scale 5 --look "$look" "$@" >/dev/null 2>&1 &
  player=$!
  read -r own[$look] raster span < <(thread_cpu_of_player "$seconds" "bench-look-cpu: retrace play --look $look")
  echo "--look $look on $where, 1600 x 1200: the player's threads ${own[$look]}% of one core, the rasterizer's $raster%, over $span s"
done
awk -v a="${own[crt]}" -v b="${own[sharp]}" 'BEGIN { printf "the CRT look on the player'"'"'s threads: %+.1f%% of one core\n", a - b }'
