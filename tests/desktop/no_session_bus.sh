#!/usr/bin/env bash
# Started on a display with no session bus to be found (over ssh -X, in a container, from cron),
# the window must come up every time: the helper libdbus forks to look for a bus must not inherit
# a lock one of the program's threads holds. Each start must show the window, end on SIGTERM with
# its status, and leave no process behind.
# Usage: no_session_bus.sh <path to skarnel> <sample world folder> [starts, default 20]
set -u
program="$(realpath "$1")"
sample="$(realpath "$2")"
starts="${3:-${SKARNEL_STARTS:-20}}"
source "$(dirname "$0")/lib.sh"

mkdir "$scratch/world"
cp "$sample/bigmap.jpg" "$sample/mwmain.gdb" "$scratch/world/"
# A copy of its own: what is left behind is found by the program's path, which other tests running
# at the same time do not share.
cp "$program" "$scratch/skarnel-without-bus"
program="$scratch/skarnel-without-bus"
start_test_display
# The display stays; the bus it came with is not for the program.
unset DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR

shown=0
for start in $(seq "$starts"); do
    (cd "$scratch/world" && exec "$program") >"$scratch/run.log" 2>&1 &
    pid=$!
    window="$(timeout 30 xdotool search --sync --onlyvisible --pid "$pid" --name '^Skarnel$' 2>/dev/null | head -n 1)"
    if [ -n "$window" ]; then
        shown=$((shown + 1))
    else
        fail "start $start: no window after 30 s"
        cat "$scratch/run.log"
    fi
    kill -TERM "$pid" 2>/dev/null
    code=0
    timeout 30 tail --pid="$pid" -f /dev/null || { fail "start $start: still running 30 s after SIGTERM"; kill -KILL "$pid"; }
    wait "$pid" 2>/dev/null || code=$?
    [ "$code" -eq 143 ] || fail "start $start: exit status $code after SIGTERM, not 143"
    # A helper stuck before it could run dbus-launch is still a copy of the program.
    left="$(pgrep -f "^$program\$" | tr '\n' ' ')"
    [ -z "$left" ] || { fail "start $start: processes left behind: $left"; pkill -KILL -f "^$program\$"; }
done
echo "$shown of $starts starts showed the window"
finish
