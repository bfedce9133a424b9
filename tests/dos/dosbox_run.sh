#!/bin/sh
# dosbox_run.sh DIR CYCLES: runs the DOS commands of DIR/commands (one a line) in DOSBox
# with DIR as drive C, on a virtual X display, and closes DOSBox after the last one.
#
# DIR/events, if present, tells what to do as the session goes on, one line per event, in
# order: NAME DELAY SHOTS KEY. Once the file DIR/NAME exists (READY.COM NAME makes it), the
# script waits DELAY seconds, takes SHOTS screenshots (DOSBox's Ctrl+F5) half a second apart,
# moves them to DIR/shots/NAME-1.png, ..., and then presses KEY (an xdotool key name; "-"
# for none), again every 3 seconds until the next event's file appears or DOSBox ends.
# Exit status 0 when every event happened and DOSBox ended by itself, 1 otherwise.
set -u
dir=$1
cycles=$2
mkdir -p "$dir/capture" "$dir/shots"
. "$(dirname "$0")/dosbox_session.sh"
{
    dosbox_settings "$cycles"
    cat <<CONF
[autoexec]
@echo off
mount c "$dir"
c:
CONF
    cat "$dir/commands"
    echo exit
} >"$dir/dosbox.conf"

start_dosbox "$dir/dosbox.conf" || exit 1
alive() { kill -0 "$dosbox" 2>/dev/null; }
captures() { ls "$dir/capture" 2>/dev/null | grep -c '\.png$'; }

# Waits up to 120 seconds for DIR/$1 while DOSBox runs, pressing $2 every 3 seconds.
wait_for() {
    waited=0
    while [ ! -e "$dir/$1" ]; do
        alive || return 1
        [ $waited -ge 1200 ] && return 1
        if [ "$2" != "-" ] && [ $waited -gt 0 ] && [ $((waited % 30)) -eq 0 ]; then press "$2"; fi
        sleep 0.1
        waited=$((waited + 1))
    done
}

status=0
key=-
if [ -e "$dir/events" ]; then
    while read -r name delay shots next; do
        if ! wait_for "$name" "$key"; then
            echo "DOSBox did not reach $name" >&2
            status=1
            break
        fi
        sleep "$delay"
        for n in $(seq "$shots"); do
            before=$(captures)
            press ctrl+F5
            for _ in $(seq 50); do [ "$(captures)" -gt "$before" ] && break; sleep 0.1; done
            latest=$(ls -t "$dir/capture"/*.png 2>/dev/null | head -n 1)
            if [ -z "$latest" ] || [ "$(captures)" -le "$before" ]; then
                echo "DOSBox took no screenshot at $name" >&2
                status=1
                break
            fi
            mv "$latest" "$dir/shots/$name-$n.png"
            sleep 0.5
        done
        key=$next
        [ "$key" != "-" ] && press "$key"
    done <"$dir/events"
fi
# The last program ends when its key arrives; DOSBox then runs exit.
waited=0
while alive && [ $waited -lt 600 ]; do
    if [ "$key" != "-" ] && [ $waited -gt 0 ] && [ $((waited % 30)) -eq 0 ]; then press "$key"; fi
    sleep 0.1
    waited=$((waited + 1))
done
if alive; then
    echo "DOSBox did not end" >&2
    kill "$dosbox" 2>/dev/null
    status=1
fi
wait "$dosbox" 2>/dev/null
stop_xvfb
[ $status -eq 0 ] || cat "$dir/dosbox.log" >&2
exit $status
