# Shared by the desktop tests: a scratch folder and a virtual X display, both removed on exit, and
# waiting for the program's window (its settled picture: capture_window in scripts/common.sh). Exit
# code 77 marks a test as skipped.
# shellcheck shell=bash
# shellcheck source=../../scripts/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/common.sh"

scratch="$(mktemp -d)"
started_pids=()
cleanup_hooks=()
cleanup() {
    local hook pid
    for hook in "${cleanup_hooks[@]}"; do eval "$hook" || true; done
    for pid in "${started_pids[@]}"; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; done
    rm -rf "$scratch"
}
trap cleanup EXIT

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
skip() {
    echo "SKIP: $*"
    exit 77
}
finish() {
    [ "$failures" -eq 0 ] && echo "all passed"
    [ "$failures" -eq 0 ]
}

# Starts Xvfb and its session bus (scripts/common.sh) for the rest of the test, or skips the test
# without them; the programs started afterwards use them, and they end with the test.
start_test_display() {
    command -v Xvfb >/dev/null || skip "no Xvfb"
    command -v dbus-daemon >/dev/null || skip "no dbus-daemon"
    start_xvfb "$scratch" 800x640 || exit 1
    started_pids+=("$XVFB_PID" "$DBUS_PID")
}

# The id of the program's visible window, once it is there (empty after 30 s).
wait_for_window() {
    timeout 30 xdotool search --sync --onlyvisible --name '^Skarnel$' 2>/dev/null | head -n 1
}
