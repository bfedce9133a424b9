#!/bin/sh
# Runs DIR/SHOW.EXE in DOSBox on a virtual X display with its output redirected to
# DIR/OUT.TXT. Once the show is under way it presses A and Space with xdotool, which the
# keyboard filter swallows, and then Esc, which ends the show; DOSBox then runs
# DIR/SCREEN.COM to dump the text screen to DIR/SCREEN.BIN and closes.
# Exit status 0 when DOSBox ran to its end after the Esc, 2 when the show ended before it,
# 1 otherwise.
set -u
dir=$1
. "$(dirname "$0")/dosbox_session.sh"
{
    dosbox_settings max
    cat <<CONF
[autoexec]
@echo off
mount c "$dir"
c:
SHOW.EXE > OUT.TXT
SCREEN.COM
exit
CONF
} >"$dir/dosbox.conf"

start_dosbox "$dir/dosbox.conf" || exit 1
elapsed=2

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
