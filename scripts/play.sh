#!/usr/bin/env bash
# Plays the built-in show. Until the window player is in, this renders its first
# seconds to PNG files and says where they are.
set -euo pipefail
cd "$(dirname "$0")/.."
out=build/play-frames
build/default/retrace render --frames 420 --every 10 -o "$out" >/dev/null
echo "retrace: the built-in show's first 6 seconds are in $out (every tenth retrace)"
