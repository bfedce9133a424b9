# Sourced by the DOSBox scripts: dosbox_settings CYCLES writes the shared settings;
# start_dosbox CONF starts DOSBox with the settings file CONF
# on a virtual X display of its own, logging to $dir/xvfb.log and $dir/dosbox.log, and sets
# $dosbox to its process; stop_xvfb ends the display; press KEY types a key into DOSBox's
# window. $dir is the caller's working folder.
xvfb=
dosbox=

# dosbox_settings CYCLES: the settings every session shares, up to the [autoexec] section:
# an S3 VGA, a 386 at CYCLES, no sound, screenshots to $dir/capture.
dosbox_settings() {
    cat <<CONF
[sdl]
usescancodes=false
[dosbox]
machine=svga_s3
memsize=16
captures=$dir/capture
[render]
frameskip=0
aspect=false
[cpu]
core=normal
cputype=386
cycles=$1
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
CONF
}

# Xvfb picks a free display and names it on fd 3; the display must answer before DOSBox
# starts. -noreset keeps the server as it is when a client's connection closes: without it
# the server resets when SDL's first probe connection closes, and DOSBox's window, opened
# at that moment, now and then finds no display.
start_xvfb() {
    rm -f "$dir/display"
    exec 3>"$dir/display"
    Xvfb -noreset -displayfd 3 -screen 0 800x600x24 -nolisten tcp >"$dir/xvfb.log" 2>&1 &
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

# Should DOSBox still find no display ("Couldn't open X11 display"), server and DOSBox are
# started again.
start_dosbox() {
    for attempt in 1 2 3; do
        if ! start_xvfb; then
            stop_xvfb
            continue
        fi
        # DOSBox keeps its own settings file in HOME; each run gets its own.
        HOME="$dir" SDL_AUDIODRIVER=dummy dosbox -conf "$1" -noconsole >"$dir/dosbox.log" 2>&1 &
        dosbox=$!
        sleep 2
        if kill -0 "$dosbox" 2>/dev/null || ! grep -q "open X11 display" "$dir/dosbox.log"; then return 0; fi
        echo "attempt $attempt: DOSBox could not open the display $DISPLAY" >&2
        wait "$dosbox" 2>/dev/null
        dosbox=
        stop_xvfb
    done
    cat "$dir/xvfb.log" "$dir/dosbox.log" >&2 2>/dev/null
    echo "no display for DOSBox" >&2
    return 1
}

press() {
    window=$(xdotool search --class dosbox 2>/dev/null | head -n 1)
    if [ -n "$window" ]; then
        xdotool windowfocus "$window" 2>/dev/null
        xdotool key "$1" 2>/dev/null
    fi
}
