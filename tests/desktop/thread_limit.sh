#!/usr/bin/env bash
# The window started by a user without root rights under a process limit (ulimit -u, prlimit
# --nproc), on a real display, with a session bus it can reach and with one that points nowhere:
# Qt waits without end for a thread of its own that could not start (its event reader, the session
# bus's connection), so the program must either show its window or say so in one line and end with
# exit code 1. A hang fails the run when its time is up; with room for every thread Qt needs besides
# the main one (and for a sanitizer's own), the window must show.
# Usage: thread_limit.sh <path to skarnel> <sample world folder>
set -u
program="$1"
sample="$2"
source "$(dirname "$0")/lib.sh"
# shellcheck source=../e2e/lib.sh
source "$(dirname "$0")/../e2e/lib.sh"
# The limit counts every process and thread of the real user: only a user id of its own, which no
# account and no other test has, leaves the room the cases count on.
[ "$(id -u)" -eq 0 ] || skip "needs root, to run as a user of its own"
for tool in prlimit setpriv; do
    command -v "$tool" >/dev/null || skip "no $tool"
done
uid=64100
while getent passwd "$uid" >/dev/null || pgrep -U "$uid" >/dev/null; do
    uid=$((uid + 1))
done
chmod 755 "$scratch"
mkdir "$scratch/world" "$scratch/home" "$scratch/runtime"
cp "$program" "$scratch/skarnel"
cp "$sample/bigmap.jpg" "$sample/mwmain.gdb" "$scratch/world/"
chmod 755 "$scratch/skarnel" "$scratch/world"
chmod 644 "$scratch/world/"*
chown "$uid" "$scratch/home" "$scratch/runtime"
chmod 700 "$scratch/runtime"
copy_suppressions "$scratch"
# LeakSanitizer stops the world with a thread of its own at the end, which the limit refuses.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

start_test_display
# A bus the user reaches as a desktop session's bus: the accessibility bridge connects to it for real.
cat >"$scratch/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$scratch</listen>
  <auth>ANONYMOUS</auth>
  <allow_anonymous/>
  <policy context="default">
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
dbus-daemon --config-file="$scratch/bus.conf" --nofork --nopidfile --print-address=3 3>"$scratch/shared-bus" \
    2>"$scratch/shared-bus.log" &
started_pids+=($!)
await_server "the shared session bus" "$scratch/shared-bus" "$scratch/shared-bus.log" || exit 1
declare -A buses=(
    [reachable]="$(head -n 1 "$scratch/shared-bus")"
    [nowhere]="unix:path=$scratch/no-such-bus"
)

# run_window <limit> <bus>: the window as the user under the limit; sets $outcome to "shown",
# "exit <code>" or "hang", and $output to its standard error.
run_window() {
    local limit="$1" bus="$2"
    (cd "$scratch/world" && exec setpriv --reuid="$uid" --regid=nogroup --clear-groups env HOME="$scratch/home" \
        TMPDIR="$scratch/home" XDG_RUNTIME_DIR="$scratch/runtime" DBUS_SESSION_BUS_ADDRESS="$bus" \
        prlimit --nproc="$limit:$limit" "$scratch/skarnel") >"$scratch/out" 2>&1 &
    local pid=$! code
    outcome="hang"
    for _ in $(seq 200); do
        if ! kill -0 "$pid" 2>/dev/null; then
            wait "$pid"
            code=$?
            outcome="exit $code"
            break
        fi
        if [ -n "$(xdotool search --onlyvisible --pid "$pid" --name '^Skarnel$' 2>/dev/null)" ]; then
            outcome="shown"
            break
        fi
        sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    output="$(cat "$scratch/out")"
}

for bus in ${BUSES:-reachable nowhere}; do
    for limit in ${LIMITS:-2 3 4 5 6 8}; do
        run_window "$limit" "${buses[$bus]}"
        problems=()
        case "$outcome" in
        shown) ;;
        "exit 1")
            [[ "$output" =~ ^"skarnel: cannot start "("a thread to draw with"|"the threads the window needs")": "[^$'\n']+$ ]] ||
                problems+=("not the one line")
            [ "$limit" -lt 6 ] || problems+=("no window with room for every thread Qt needs")
            ;;
        hang) problems+=("neither a window nor an end after 20 s") ;;
        *) problems+=("$outcome") ;;
        esac
        report_case "limit $limit, a bus that is $bus: $outcome" "$output" "${problems[@]}"
    done
done
# The user's processes all end with each run: none may be left.
mapfile -t left < <(pgrep -U "$uid")
[ "${#left[@]}" -eq 0 ] || { fail "processes of the user left behind: ${left[*]}"; kill -KILL "${left[@]}"; }
[ "$failures" -eq 0 ]
