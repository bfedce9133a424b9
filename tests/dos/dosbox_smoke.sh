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
# starts. -noreset keeps the server as it is when a client's connection closes: without it
# the server resets when SDL's first probe connection closes, and DOSBox's window, opened
# at that moment, now and then finds no display ("Couldn't open X11 display").
rm -f "$dir/display"
exec 3>"$dir/display"
Xvfb -displayfd 3 -noreset -screen 0 800x600x24 -nolisten tcp >"$dir/xvfb.log" 2>&1 &
xvfb=$!
exec 3>&-
for _ in $(seq 50); do [ -s "$dir/display" ] && break; sleep 0.1; done
answered=
if [ -s "$dir/display" ]; then
    export DISPLAY=":$(cat "$dir/display")"
    for _ in $(seq 30); do
        xdotool getdisplaygeometry >/dev/null 2>&1 && answered=yes && break
        sleep 0.1
    done
fi
if [ -z "$answered" ]; then
    kill "$xvfb" 2>/dev/null
    cat "$dir/xvfb.log" >&2
    echo "Xvfb gave no display" >&2
    exit 1
fi
# DOSBox keeps its own settings file in HOME; each run gets its own.
HOME="$dir" SDL_AUDIODRIVER=dummy dosbox -conf "$dir/dosbox.conf" -noconsole >"$dir/dosbox.log" 2>&1 &
dosbox=$!
sleep 2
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
kill "$xvfb" 2>/dev/null
wait 2>/dev/null
[ $status -eq 0 ] || cat "$dir/dosbox.log" >&2
exit $status
