#!/usr/bin/env bash
# The progress window destroyed by another client of the display (XDestroyWindow, as a crashed or
# hostile window manager does) ends the load as closing it does: the program ends by itself with
# exit 0, prints nothing of its own and leaves no temporary file. Run on a real X display (Xvfb),
# with the program's test build holding the load in the middle of its decode until it is ended.
# Usage: progress_destroyed.sh <path to skarnel_startup_hook> <sample folder>
set -u
program="$1"
sample="$2"
root="$(mktemp -d /tmp/skarnel-progress-destroyed-XXXXXX)"
trap 'rm -rf "$root"' EXIT
mkdir "$root/world" "$root/tmp"
# A sanitizer build's summary of the suppressions it used is no word of the program's.
if [ -n "${LSAN_OPTIONS:-}" ]; then export LSAN_OPTIONS="$LSAN_OPTIONS:print_suppressions=0"; fi
mkdir -m 700 "$root/run"
cp "$sample/bigmap.jpg" "$sample/mwmain.gdb" "$root/world/"
(cd "$root/world" && exec env TMPDIR="$root/tmp" XDG_RUNTIME_DIR="$root/run" SKARNEL_TEST_END_LOAD=wait:decode "$program" 2>"$root/err") &
pid=$!

window=""
for _ in $(seq 200); do
    if grep -q '^holding the load at decode' "$root/err" 2>/dev/null; then
        window="$(xdotool search --onlyvisible --name '^Skarnel$' 2>/dev/null | head -n 1)"
        [ -n "$window" ] && break
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
if [ -z "$window" ]; then
    echo "FAIL: no progress window while the load was held"
    sed 's/^/  | /' "$root/err"
    kill -9 "$pid" 2>/dev/null
    exit 1
fi
xdotool windowclose "$window"
for _ in $(seq 200); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
    echo "FAIL: the load went on 20 s after its window was destroyed"
    kill -9 "$pid"
    exit 1
fi
wait "$pid"
code=$?
left="$(find "$root/world" "$root/tmp" -mindepth 1 ! -name bigmap.jpg ! -name mwmain.gdb)"
# Beside the hook's line, only Qt's own notes about the platform and the runtime folder, and the X
# server's refusal of requests for the window that is no more.
said="$(grep -v -x -e 'holding the load at decode' "$root/err" |
    grep -v -e '^QStandardPaths: ' -e '^qt.qpa.xcb: ' -e '^This plugin does not support ')"
if [ "$code" -ne 0 ] || [ -n "$left" ] || [ -n "$said" ]; then
    echo "FAIL: exit status $code, left behind: $left, printed: $said"
    exit 1
fi
echo "ok: the progress window destroyed by another client ended the load"
