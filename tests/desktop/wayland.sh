#!/usr/bin/env bash
# The window on Wayland: the program under weston's headless back end must get its top-level
# surface configured by the compositor, with the application id and title, and show a picture.
# Usage: wayland.sh <path to skarnel> <sample world folder> [where to keep the screenshot]
set -u
program="$(realpath "$1")"
sample="$(realpath "$2")"
keep="${3:-}"
source "$(dirname "$0")/lib.sh"
command -v weston >/dev/null || skip "no weston"
ls /usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so >/dev/null 2>&1 || skip "no Qt Wayland platform (qt6-wayland)"

export XDG_RUNTIME_DIR="$scratch/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
socket="skarnel-test-$$"
weston --backend=headless-backend.so --use-pixman --socket="$socket" --width=800 --height=640 --idle-time=0 \
    --debug >"$scratch/weston.log" 2>&1 &
started_pids+=($!)
for _ in $(seq 200); do
    [ -S "$XDG_RUNTIME_DIR/$socket" ] && break
    sleep 0.05
done
[ -S "$XDG_RUNTIME_DIR/$socket" ] || { cat "$scratch/weston.log"; exit 1; }

# As a desktop session has: its own session bus.
start_session_bus "$scratch" || exit 1
started_pids+=("$DBUS_PID")

mkdir "$scratch/world"
cp "$sample/bigmap.jpg" "$sample/mwmain.gdb" "$scratch/world/"
unset DISPLAY
WAYLAND_DISPLAY="$socket" QT_QPA_PLATFORM=wayland WAYLAND_DEBUG=1 "$program" "$scratch/world" >"$scratch/client.log" 2>&1 &
pid=$!
started_pids+=("$pid")

# The window is up once the compositor has configured it and a picture has been attached after.
shown() { grep -A1000 'xdg_surface@[0-9]*\.configure' "$scratch/client.log" | grep -q 'wl_surface@[0-9]*\.attach(wl_buffer'; }
for _ in $(seq 300); do
    shown && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
shown || { fail "no window configured and drawn on Wayland"; tail -20 "$scratch/client.log"; }
grep -q 'xdg_toplevel@[0-9]*\.set_app_id("org.skarnel.Skarnel")' "$scratch/client.log" || fail "application id"
grep -q 'xdg_toplevel@[0-9]*\.set_title("Skarnel")' "$scratch/client.log" || fail "title"
kill -0 "$pid" 2>/dev/null || fail "the program ended"

# A picture of the screen for the record, when asked for one.
if [ -n "$keep" ] && command -v weston-screenshooter >/dev/null; then
    (cd "$scratch" && WAYLAND_DISPLAY="$socket" timeout 10 weston-screenshooter >/dev/null 2>&1) &&
        cp "$scratch"/wayland-screenshot-*.png "$keep"
fi
finish
