#!/usr/bin/env bash
# A window started without XDG_RUNTIME_DIR (over ssh -X, from cron): Qt would make
# $TMPDIR/runtime-<user>, leave it behind and warn about it. The window leaves nothing behind, after
# a close (WM_DELETE_WINDOW, as a window manager sends) or SIGTERM, and says nothing of a runtime
# folder: with $TMPDIR usable, with $TMPDIR unusable (the folder is then made in /tmp), and, as root,
# with /tmp unusable as well (a mount namespace over it: Qt then has no runtime folder, silently).
# Usage: runtime_folder.sh <path to skarnel> <sample world folder>
set -u
program="$(realpath "$1")"
sample="$(realpath "$2")"
source "$(dirname "$0")/lib.sh"
command -v python3 >/dev/null || skip "no python3"
command -v setpriv >/dev/null || skip "no setpriv"

chmod 755 "$scratch"
mkdir "$scratch/world" "$scratch/tmp"
cp "$sample/bigmap.jpg" "$sample/mwmain.gdb" "$scratch/world/"
cp "$program" "$scratch/skarnel"
chmod 755 "$scratch/skarnel" "$scratch/world"
chmod 777 "$scratch/world" "$scratch/tmp"
start_test_display
unset XDG_RUNTIME_DIR

# As a user id of its own that no account and no other test has, when we are root: what it leaves
# in /tmp is then known to be this test's.
as_user=()
uid="$(id -u)"
if [ "$uid" -eq 0 ]; then
    uid=64100
    while getent passwd "$uid" >/dev/null || pgrep -U "$uid" >/dev/null; do
        uid=$((uid + 1))
    done
    as_user=(setpriv --reuid="$uid" --regid=nogroup --clear-groups)
fi

# Sends WM_DELETE_WINDOW to the window, as a window manager's close does.
close_window() {
    python3 - "$1" <<'EOF'
import ctypes, sys
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x.XFlush.argtypes = [ctypes.c_void_p]
x.XCloseDisplay.argtypes = [ctypes.c_void_p]
class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]
class Event(ctypes.Union):
    _fields_ = [("client", ClientMessage), ("pad", ctypes.c_long * 24)]
display = x.XOpenDisplay(None)
if not display:
    sys.exit("no display")
event = Event()
event.client.type = 33  # ClientMessage
event.client.window = int(sys.argv[1])
event.client.message_type = x.XInternAtom(display, b"WM_PROTOCOLS", 0)
event.client.format = 32
event.client.data[0] = x.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
x.XSendEvent(display, event.client.window, 0, 0, ctypes.byref(event))
x.XFlush(display)
x.XCloseDisplay(display)
EOF
}

# run_case <description> <close|term> <TMPDIR> [command before the program...]: one window, shown
# then ended; nothing of a runtime folder said, nothing left in $TMPDIR or, of this user, in /tmp.
run_case() {
    local description="$1" how="$2" tmpdir="$3"
    shift 3
    rm -rf "${scratch:?}/tmp/"* "$scratch/run.log"
    (cd "$scratch/world" && exec "$@" "${as_user[@]}" env HOME="$scratch/tmp" TMPDIR="$tmpdir" \
        ../skarnel) >"$scratch/run.log" 2>&1 &
    local pid=$! window code=0 expected=143
    window="$(timeout 30 xdotool search --sync --onlyvisible --name '^Skarnel$' 2>/dev/null | head -n 1)"
    [ -n "$window" ] || fail "$description: no window after 30 s"
    if [ "$how" = close ] && [ -n "$window" ]; then
        close_window "$window"
        expected=0
    else
        pkill -TERM -f "^\.\./skarnel$" -U "$uid"
    fi
    timeout 30 tail --pid="$pid" -f /dev/null || { fail "$description: still running after 30 s"; kill -KILL "$pid"; }
    wait "$pid" 2>/dev/null || code=$?
    [ "$code" -eq "$expected" ] || fail "$description: exit status $code, not $expected"
    if grep -qE 'QStandardPaths|XDG_RUNTIME_DIR|^: ' "$scratch/run.log"; then
        fail "$description: Qt's words on the runtime folder: $(cat "$scratch/run.log")"
    fi
    local left
    left="$(find "$scratch/tmp" -mindepth 1 -printf '%f ')"
    [ "$(id -u)" -ne 0 ] || left+="$(find /tmp -maxdepth 1 -user "$uid" -printf '%f ')"
    [ -z "$left" ] || fail "$description: left behind: $left"
    [ "$(id -u)" -ne 0 ] || find /tmp -maxdepth 1 -user "$uid" -exec rm -rf {} +
    echo "ran: $description"
}

run_case "closed" close "$scratch/tmp"
run_case "SIGTERM" term "$scratch/tmp"
run_case "TMPDIR unusable, closed" close "$scratch/nowhere"
run_case "TMPDIR unusable, SIGTERM" term "$scratch/nowhere"
# The world folder and the program are reached from the working directory, which the mount over
# /tmp does not hide.
if [ "$(id -u)" -eq 0 ] && unshare -m true 2>/dev/null; then
    run_case "TMPDIR and /tmp unusable" close "$scratch/nowhere" \
        unshare -m sh -c 'mount -t tmpfs -o ro,size=64k tmpfs /tmp && exec "$@"' sh
fi
finish
