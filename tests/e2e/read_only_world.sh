#!/usr/bin/env bash
# A read-only world opened by a user without root rights (root writes through file modes): the map
# is shown through a private folder in the user's temporary directory, and nothing is left behind
# in either place; when the temporary directory cannot be written either, the error box names
# "~temp.bmp". The start-up runs in startup_probe, which does what the program does and prints
# the result instead of entering the message loop.
# Usage: read_only_world.sh <path to startup_probe> <sample folder>
set -u
probe="$1"
sample="$2"
# Build folders may lie where the unprivileged user cannot go: everything it needs is copied here.
root="$(mktemp -d /tmp/skarnel-read-only-XXXXXX)"
trap 'chmod -R u+w "$root"; rm -rf "$root"' EXIT
chmod 755 "$root"
cp "$probe" "$root/probe"
chmod 755 "$root/probe"
mkdir "$root/world"
cp "$sample/bigmap.jpg" "$sample/mwmain.gdb" "$root/world/"
chmod 444 "$root/world/"*
chmod 555 "$root/world"
mkdir "$root/tmp"
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
copy_suppressions "$root"

# run_case <description> <mode of the temporary directory> <expected line>...
run_case() {
    local description="$1" mode="$2"
    shift 2
    chmod "$mode" "$root/tmp"
    local output
    output="$(cd "$root/world" && "${as_user[@]}" env HOME="$root/tmp" TMPDIR="$root/tmp" \
        XDG_RUNTIME_DIR="$root/tmp" QT_QPA_PLATFORM=offscreen timeout 60 "$root/probe" 2>&1)"
    local code=$?
    local problems
    expect_run "$code" "$output" "$@"
    if [ "$#" -gt 0 ] && [ "$1" = "picture: 330 x 380" ] && grep -q '^error:' <<<"$output"; then
        problems+=("an error box")
    fi
    local left
    left="$(find "$root/world" -mindepth 1 -maxdepth 1 ! -name bigmap.jpg ! -name mwmain.gdb -printf '%f\n'
        find "$root/tmp" -mindepth 1 -maxdepth 1 ! -name 'runtime*' ! -name '.*' -printf '%f\n')"
    [ -z "$left" ] || problems+=("left behind: $left")
    report_case "$description" "$output" "${problems[@]}"
}

run_case "temporary directory writable: the map is shown" 1777 "picture: 330 x 380" "places: 44"
run_case "neither place writable: the message" 555 "error: Cannot create file ~temp.bmp." "picture: 0 x 0"
[ "$failures" -eq 0 ]
