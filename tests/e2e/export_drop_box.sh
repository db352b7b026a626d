#!/usr/bin/env bash
# An export into a folder that its user may write but not read (mode 0333, a drop box): the folder
# cannot be opened to flush FILE's new name, which is no failure once FILE has it. Exit code 0,
# nothing said, FILE written, new or over an earlier one, and nothing else left in the folder. Run
# by a user without root rights (root reads any folder).
# Usage: export_drop_box.sh <path to skarnel> <sample folder>
set -u
program="$1"
sample="$2"
root="$(mktemp -d /tmp/skarnel-drop-box-XXXXXX)"
trap 'chmod 700 "$root/box" 2>/dev/null; rm -rf "$root"' EXIT
chmod 755 "$root"
cp "$program" "$root/skarnel"
chmod 755 "$root/skarnel"
mkdir "$root/world" "$root/box" "$root/home"
cp "$sample/bigmap.jpg" "$sample/mwmain.gdb" "$root/world/"
chmod 755 "$root/world"
chmod 644 "$root/world/"*
chmod 777 "$root/home"
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
copy_suppressions "$root"
[ "$(id -u)" -eq 0 ] && chown nobody:nogroup "$root/box"

QT_QPA_PLATFORM=offscreen "$root/skarnel" --export 2 "$root/reference.png" "$root/world" ||
    { echo "FAIL: the reference export"; exit 1; }

for case in "a new FILE" "FILE over an earlier one"; do
    chmod 700 "$root/box"
    rm -f "$root/box/"*
    if [ "$case" = "FILE over an earlier one" ]; then
        echo "earlier" >"$root/box/map.png"
        [ "$(id -u)" -eq 0 ] && chown nobody:nogroup "$root/box/map.png"
    fi
    chmod 333 "$root/box"
    output="$(cd "$root" && timeout 60 "${as_user[@]}" env HOME="$root/home" TMPDIR="$root/home" \
        XDG_RUNTIME_DIR="$root/home" QT_QPA_PLATFORM=offscreen "$root/skarnel" --export 2 "$root/box/map.png" \
        "$root/world" 2>&1)"
    code=$?
    chmod 700 "$root/box"
    problems=()
    [ "$code" -eq 0 ] || problems+=("exit code $code")
    [ -z "$output" ] || problems+=("said something")
    cmp -s "$root/reference.png" "$root/box/map.png" || problems+=("FILE is not the picture")
    left="$(find "$root/box" -mindepth 1 ! -name map.png -printf '%f ')"
    [ -z "$left" ] || problems+=("left: $left")
    report_case "$case in a folder that may be written but not read" "$output" "${problems[@]}"
done
[ "$failures" -eq 0 ]
