#!/bin/sh
# Runs DIR/SHOW.EXE in DOSBox on a virtual X display with its output redirected to
# DIR/OUT.TXT. Once the show is under way it presses A and Space with xdotool, which the
# keyboard filter swallows, and then Esc, which ends the show; DOSBox then runs
# DIR/SCREEN.COM to dump the text screen to DIR/SCREEN.BIN and closes.
# Exit status 0 when DOSBox ran to its end after the Esc, 2 when the show ended before it,
# 1 otherwise.
set -u
dir=$1
cat > "$dir/dosbox.conf" <<CONF
[sdl]
usescancodes=false
[dosbox]
machine=svga_s3
memsize=16
[cpu]
core=normal
cputype=386
cycles=max
[mixer]
nosound=true
[speaker]
pcspeaker=false
tandy=off
[midi]
mpu401=none
[sblaster]
sbtype=none
[gus]
gus=false
[dos]
ems=false
[autoexec]
@echo off
mount c "$dir"
c:
SHOW.EXE > OUT.TXT
SCREEN.COM
exit
CONF

# Xvfb picks a free display and names it on fd 3; the display must answer before DOSBox
# starts. Under a loaded machine a fresh server now and then refuses DOSBox's SDL at first
# ("Couldn't open X11 display"); then server and DOSBox are started again.
xvfb=
dosbox=
start_xvfb() {
    rm -f "$dir/display"
    exec 3>"$dir/display"
    Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp >"$dir/xvfb.log" 2>&1 &
    xvfb=$!
    exec 3>&-
    for _ in $(seq 50); do [ -s "$dir/display" ] && break; sleep 0.1; done
    [ -s "$dir/display" ] || return 1
    export DISPLAY=":$(cat "$dir/display")"
    for _ in $(seq 30); do
        xdotool getdisplaygeometry >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 1
}
stop_xvfb() {
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
    xvfb=
}
for attempt in 1 2 3; do
    if ! start_xvfb; then
        stop_xvfb
        continue
    fi
    # DOSBox keeps its own settings file in HOME; each run gets its own.
    HOME="$dir" SDL_AUDIODRIVER=dummy dosbox -conf "$dir/dosbox.conf" -noconsole >"$dir/dosbox.log" 2>&1 &
    dosbox=$!
    sleep 2
    if kill -0 "$dosbox" 2>/dev/null || ! grep -q "open X11 display" "$dir/dosbox.log"; then break; fi
    echo "attempt $attempt: DOSBox could not open the display $DISPLAY" >&2
    wait "$dosbox" 2>/dev/null
    dosbox=
    stop_xvfb
done
if [ -z "$dosbox" ]; then
    cat "$dir/xvfb.log" "$dir/dosbox.log" >&2 2>/dev/null
    echo "no display for DOSBox" >&2
    exit 1
fi
elapsed=2

press() {
    window=$(xdotool search --class dosbox 2>/dev/null | head -n 1)
    if [ -n "$window" ]; then
        xdotool windowfocus "$window" 2>/dev/null
        xdotool key "$1" 2>/dev/null
    fi
}
status=1
esc_sent=
# The swallowed keys go in well after the show has hooked the keyboard (DOSBox starts, the
# pre-show fade takes a second): typed at the DOS prompt, they would end the show at once,
# as typed-ahead keys do. On a loaded machine DOSBox can take many seconds to get there.
while [ $elapsed -lt 120 ]; do
    if ! kill -0 "$dosbox" 2>/dev/null; then
        wait "$dosbox"
        status=$?
        if [ -z "$esc_sent" ]; then
            echo "the show ended before Esc was pressed" >&2
            status=2
        fi
        break
    fi
    case $elapsed in
        15) press a ;;
        16) press space ;;
        20) press Escape; esc_sent=yes ;;
        *) [ -n "$esc_sent" ] && [ $((elapsed % 5)) -eq 0 ] && press Escape ;;
    esac
    sleep 1
    elapsed=$((elapsed + 1))
done
kill "$dosbox" 2>/dev/null
stop_xvfb
wait 2>/dev/null
[ $status -eq 0 ] || cat "$dir/dosbox.log" >&2
exit $status
