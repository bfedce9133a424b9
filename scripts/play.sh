#!/usr/bin/env bash
# Plays the built-in show in a window (options are passed to retrace play). Where there is
# no display to open one on, it says so and renders the show's first seconds instead.
set -euo pipefail
cd "$(dirname "$0")/.."
out=build/play-frames

render_instead() {
  build/default/retrace render --frames 420 --every 10 -o "$out" >/dev/null 2>&1
  echo "retrace: $1, so the built-in show's first 6 seconds are rendered to $out instead" \
    "(every tenth retrace; retrace render SHOW -o DIR does this for any show)" >&2
}

# Neither X nor Wayland, and no console display SDL could take over.
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}${SDL_VIDEODRIVER:-}" ] && ! ls /dev/dri/card* >/dev/null 2>&1; then
  render_instead "no display to open a window on"
  exit 0
fi

code=0
build/default/retrace play "$@" || code=$?
# 4: retrace play found no window to open and said why.
if [ "$code" -eq 4 ]; then
  render_instead "no window"
  exit 0
fi
exit "$code"
