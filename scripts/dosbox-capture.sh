# Sourced by the scripts that compare a show in DOSBox with retrace's run of it, which
# define say MESSAGE.
#
#   capture_in_dosbox WORK CYCLES_LINE WAIT SECONDS [ESC_AFTER]
#
# runs WORK/SHOW.EXE in DOSBox (CYCLES_LINE: a [cpu] line such as "cycles=fixed 3000", or
# empty for DOSBox's own setting) on an Xvfb server of its own; after WAIT seconds (DOSBox's
# start, the pre-show fade and the opening) its video capture records SECONDS of the show,
# with Esc pressed ESC_AFTER seconds into the capture if given. The capture of the show's
# graphics mode is decoded to WORK/captured.raw (raw pal8: per frame 64000 indices, then 256
# palette entries of four bytes) and its frames a second written to WORK/rate. DOSBox
# starts a new capture file at each change of mode; the graphics mode's is the one named
# after the program. The caller calls stop_capture when it ends, whatever happened.
dosbox=
xvfb=

# The end of a DOSBox configuration that runs DIR/SHOW.EXE without sound.
dosbox_show_sections() {
    cat <<CONF
[mixer]
nosound=true
[autoexec]
@echo off
mount c "$1"
c:
SHOW.EXE
CONF
}

# The start of a DOSBox configuration whose keys are WORK/capture.map's alone and whose
# captures go to WORK/capture, with a [cpu] line such as "cycles=fixed 3000".
dosbox_capture_sections() {
    mkdir -p "$1/capture"
    cat <<CONF
[sdl]
usescancodes=false
mapperfile=$1/capture.map
[dosbox]
captures=$1/capture
[cpu]
$2
CONF
}

need_capture_programs() {
    for program in dosbox Xvfb xdotool ffmpeg ffprobe; do
        command -v "$program" >/dev/null 2>&1 || {
            say "$program is not installed (scripts/setup.sh installs dosbox, xvfb, xdotool and ffmpeg)"
            exit 1
        }
    done
}

# show_into_work SHOW RETRACE WORK: WORK/SHOW.EXE from a show file or a project folder
# (built with RETRACE); $rendered names the show file to render.
show_into_work() {
    rendered=$3/SHOW.EXE
    if [ -d "$1" ]; then
        "$2" build "$1" -o "$3/SHOW.EXE" >/dev/null 2>"$3/build.log" || {
            cat "$3/build.log" >&2
            exit 1
        }
    elif [ -f "$1" ]; then
        cp "$1" "$3/SHOW.EXE"
        rendered=$1
    else
        say "$1: no such show file or project folder"
        exit 1
    fi
}

capture_in_dosbox() {
    local work=$1 cycles_line=$2 wait_seconds=$3 seconds=$4 esc_after=${5:-}
    # The mapper file binds F11 (SDL key 292) to the video capture: DOSBox's own Ctrl-Alt-F5
    # cannot be typed by xdotool, which lets go of the modifiers. Of the keyboard only Esc is
    # bound, so nothing else a key does reaches DOSBox or the show.
    printf '%s\n' 'hand_video "key 292"' 'key_esc "key 27"' >"$work/capture.map"
    dosbox_capture_sections "$work" "$cycles_line" >"$work/dosbox.conf"
    dosbox_show_sections "$work" >>"$work/dosbox.conf"

    start_dosbox "$work" || return 1

    sleep "$wait_seconds"
    kill -0 "$dosbox" 2>/dev/null || { cat "$work/dosbox.log" >&2; say "DOSBox ended before the capture"; return 1; }
    dosbox_key F11
    if [ -n "$esc_after" ]; then
        sleep "$esc_after"
        dosbox_key Escape
        sleep "$((seconds - esc_after))"
    else
        sleep "$seconds"
    fi
    # A show that has ended has closed the graphics mode's capture itself; otherwise DOSBox
    # writes the AVI's header and index when the capture stops, at its next frame.
    kill -0 "$dosbox" 2>/dev/null && dosbox_key F11
    sleep 1
    avi=
    for _ in $(seq 50); do
        avi=$(ls "$work"/capture/show_*.avi 2>/dev/null | head -n 1) || true
        [ -n "$avi" ] && ffprobe -v error "$avi" >/dev/null 2>&1 && break
        avi=
        sleep 0.1
    done
    [ -n "$avi" ] || { cat "$work/dosbox.log" >&2; say "DOSBox wrote no video capture of the show"; return 1; }
    kill "$dosbox" 2>/dev/null || true
    wait "$dosbox" 2>/dev/null || true
    dosbox=
    ffprobe -v error -select_streams v:0 -show_entries stream=r_frame_rate -of default=nw=1:nk=1 "$avi" >"$work/rate"
    ffmpeg -v error -i "$avi" -map 0:v:0 -fps_mode passthrough -f rawvideo -pix_fmt pal8 "$work/captured.raw"
}

# start_dosbox WORK: an Xvfb server of its own, and DOSBox on it with WORK/dosbox.conf and its
# settings file in WORK; sets $xvfb, $dosbox and $window (for dosbox_key).
start_dosbox() {
    local work=$1
    # -noreset: without it the server resets when SDL's first probe connection closes, and
    # the window DOSBox then opens fails now and then.
    exec 3>"$work/display"
    Xvfb -displayfd 3 -noreset -screen 0 800x600x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
    xvfb=$!
    exec 3>&-
    for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
    [ -s "$work/display" ] || { cat "$work/xvfb.log" >&2; say "Xvfb did not start"; return 1; }
    export DISPLAY=":$(cat "$work/display")"

    # DOSBox keeps its own settings file in HOME; the run gets its own.
    HOME="$work" SDL_AUDIODRIVER=dummy dosbox -conf "$work/dosbox.conf" -noconsole >"$work/dosbox.log" 2>&1 &
    dosbox=$!
    window=
    for _ in $(seq 100); do
        window=$(xdotool search --class dosbox 2>/dev/null | head -n 1) || true
        [ -n "$window" ] && break
        kill -0 "$dosbox" 2>/dev/null || break
        sleep 0.1
    done
    [ -n "$window" ] || { cat "$work/dosbox.log" >&2; say "DOSBox opened no window"; return 1; }
}

stop_capture() {
    [ -n "$dosbox" ] && kill "$dosbox" 2>/dev/null || true
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
    wait 2>/dev/null || true
}

dosbox_key() {
    xdotool windowfocus "$window" 2>/dev/null || true
    xdotool key "$1"
}

# capture_scratch NAME: a scratch folder in $work, where the capture's files go; at exit the
# capture's programs are stopped and the folder removed, or with KEEP_WORK=DIR kept there.
capture_scratch() {
    work=$(mktemp -d "/tmp/retrace-$1.XXXXXX")
    trap capture_cleanup EXIT
}
capture_cleanup() {
    stop_capture
    [ -n "${KEEP_WORK:-}" ] && cp -r "$work" "$KEEP_WORK"; rm -rf "$work"
}
