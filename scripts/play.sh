#!/usr/bin/env bash
# Plays the built-in show in a window (options are passed to retrace play), or in this
# terminal where there is no display to open a window on. With neither, it says so and
# renders the show's first seconds instead.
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
  if [ -t 1 ]; then
    exec build/default/retrace play --terminal "$@"
  fi
  render_instead "no display to open a window on and no terminal to play in"
  exit 0
fi

code=0
build/default/retrace play "$@" || code=$?
# 4: retrace play found neither a window nor a terminal to play in, and said why.
if [ "$code" -eq 4 ]; then
  render_instead "no window and no terminal"
  exit 0
fi
exit "$code"
