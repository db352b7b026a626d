#!/usr/bin/env bash
# The built program's command line: --help, --version and --export without any display, one line
# on standard error and exit code 2 for what it cannot follow (names escaped), exit code 3 without
# a display, a world folder given from another working directory shown exactly as when the program
# is started in it, and the world folder watched and followed on the display unless --no-reload is
# given.
# Usage: command_line.sh <path to skarnel> <sample world folder> <version>
set -u
program="$(realpath "$1")"
sample="$(realpath "$2")"
version="$3"
source "$(dirname "$0")/lib.sh"

mkdir -p "$scratch/my world" "$scratch/empty"
cp "$sample/bigmap.jpg" "$sample/mwmain.gdb" "$scratch/my world/"

# expect <description> <exit code> <stdout pattern> <stderr pattern> <arguments...>: patterns are
# extended regular expressions matched against the whole output. No display is reachable, so a
# program that tried to open a window would end otherwise.
expect() {
    local description="$1" code="$2" out_pattern="$3" err_pattern="$4"
    shift 4
    (cd "$scratch" && env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb timeout 20 "$program" "$@" \
        >"$scratch/out" 2>"$scratch/err")
    local actual=$?
    local out err
    out="$(cat "$scratch/out")"
    err="$(cat "$scratch/err")"
    if [ "$actual" -ne "$code" ] || ! [[ "$out" =~ ^${out_pattern}$ ]] || ! [[ "$err" =~ ^${err_pattern}$ ]]; then
        fail "$description: exit code $actual, stdout [$out], stderr [$err]"
    fi
}
one_line='skarnel: [^'$'\n'']+'
expect "version" 0 "skarnel ${version//./\\.}" "" --version
expect "short version" 0 "skarnel ${version//./\\.}" "" -v
expect "help" 0 "Usage: skarnel \[FOLDER\].*Exit codes:.*" "" --help
expect "unknown option" 2 "" "$one_line" --no-such-option
expect "missing folder" 2 "" "$one_line" "$scratch/nowhere"
expect "folder without a map" 2 "" "$one_line" "$scratch/empty"
expect "two folders" 2 "" "$one_line" "$scratch/my world" "$scratch/my world"
expect "export level out of range" 2 "" "$one_line" --export 7 "$scratch/map.png" "$scratch/my world"
expect "export to an unknown kind of file" 2 "" "$one_line" --export 1 "$scratch/map.gif" "$scratch/my world"
expect "export and place together" 2 "" "$one_line" --export 1 "$scratch/map.png" --place X "$scratch/my world"
# An export needs no display, whatever platform the environment names, and says nothing.
expect "export without a display" 0 "" "" --export 0 "map.png" "$scratch/my world"
file -b "$scratch/map.png" | grep -q "PNG image data, 330 x 380" || fail "export wrote $(file -b "$scratch/map.png")"
# Without XDG_RUNTIME_DIR (cron, ssh) an export leaves no runtime folder of Qt's in $TMPDIR, and
# one that was there before stays.
for before in "" "runtime-$(id -un)"; do
    rm -rf "$scratch/tmp" && mkdir -p "$scratch/tmp${before:+/$before}"
    (cd "$scratch" && env -u XDG_RUNTIME_DIR TMPDIR="$scratch/tmp" timeout 20 "$program" --export 0 "$scratch/map.png" \
        "$scratch/my world" >"$scratch/out" 2>&1) || fail "export without a runtime folder: exit code $?, $(cat "$scratch/out")"
    left="$(find "$scratch/tmp" -mindepth 1 -printf '%f ')"
    [ "$left" = "${before:+$before }" ] || fail "export without a runtime folder${before:+, $before there}: [$left] in \$TMPDIR"
done
# An export never writes over the world it reads: FILE given where FOLDER was meant.
before="$(sha256sum <"$scratch/my world/bigmap.jpg")"
(cd "$scratch/my world" && timeout 20 "$program" --export 3 bigmap.jpg >"$scratch/out" 2>"$scratch/err")
code=$?
err="$(cat "$scratch/err")"
if [ "$code" -ne 2 ] || ! [[ "$err" =~ ^skarnel:\ will\ not\ write\ over\ the\ world\'s\ own\ bigmap\.jpg:\ [^$'\n']+$ ]]; then
    fail "export over the world's map: exit code $code, stderr [$err]"
fi
[ "$(sha256sum <"$scratch/my world/bigmap.jpg")" = "$before" ] || fail "export over the world's map: the map changed"
# A full file system: one line with the system's reason, whatever the format, and the file that
# was there stays as it was (root only: a tiny tmpfs).
full="$scratch/full"
mkdir -p "$full"
if [ "$(id -u)" -eq 0 ] && mount -t tmpfs -o size=16k tmpfs "$full" 2>/dev/null; then
    echo "earlier" >"$full/map.png"
    # Qt's PNG writer does not free a row buffer when libpng gives up in the middle of a write (the
    # leak is Qt's, 9 KB, once, at the end of a failed export): not looked for here.
    given_asan="${ASAN_OPTIONS-}"
    export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
    for kind in png jpg bmp; do
        expect "export to a full file system ($kind)" 1 "" \
            "skarnel: Cannot write $full/map\\.$kind: No space left on device\\." --export 3 "$full/map.$kind" \
            "$scratch/my world"
    done
    export ASAN_OPTIONS="$given_asan"
    [ "$(cat "$full/map.png")" = "earlier" ] || fail "export to a full file system: the earlier file changed"
    left="$(find "$full" -mindepth 1 ! -name map.png -printf '%f ')"
    [ -z "$left" ] || fail "export to a full file system: left behind: $left"
    umount "$full"
fi

# Names are printed escaped, so a message stays one line and cannot drive the terminal.
expect "folder name with a newline" 2 "" "skarnel: no such folder: $scratch/x\\\\ny" "$scratch/x"$'\n'"y"
expect "folder name with an escape sequence" 2 "" "skarnel: no such folder: $scratch/x\\\\x1b\\]0;T\\\\x07" \
    "$scratch/x"$'\e]0;T\a'
# No display: one line and exit code 3, before Qt is asked (nothing set) or from Qt's own failure.
expect "no display" 3 "" "skarnel: cannot open a display: set DISPLAY or WAYLAND_DISPLAY" "$scratch/my world"
# The map's start-up work runs on its own thread while Qt looks for the display: ended by the
# platform's failure, it leaves no temporary bitmap, whichever moment the failure comes at.
for _ in 1 2 3 4 5; do
    (cd "$scratch" && env -u WAYLAND_DISPLAY DISPLAY=:987 QT_QPA_PLATFORM=xcb timeout 20 "$program" "$scratch/my world" \
        >"$scratch/out" 2>"$scratch/err")
    code=$?
    err="$(cat "$scratch/err")"
    if [ "$code" -ne 3 ] || ! [[ "$err" =~ ^skarnel:\ cannot\ open\ a\ display:\ [^$'\n']+$ ]]; then
        fail "unreachable display: exit code $code, stderr [$err]"
    fi
    left="$(find "$scratch/my world" -mindepth 1 -maxdepth 1 -name '~*' -printf '%f ')"
    [ -z "$left" ] || { fail "unreachable display: left behind: $left"; find "$scratch/my world" -name '~*' -delete; }
done

# The window watches its world folder from its start (one inotify watch on the folder's inode, as
# /proc shows it); with --no-reload it watches nothing.
folder_inode="$(printf '%x' "$(stat -c %i "$scratch/my world")")"
for option in "" --no-reload; do
    (cd / && exec env QT_QPA_PLATFORM=offscreen "$program" ${option:+"$option"} "$scratch/my world") \
        >"$scratch/follow.log" 2>&1 &
    pid=$!
    watches=0
    for _ in $(seq 40); do
        watches="$(cat /proc/"$pid"/fdinfo/* 2>/dev/null | grep -c "^inotify wd:[0-9]* ino:$folder_inode ")"
        [ "$watches" -gt 0 ] && break
        sleep 0.05
    done
    expected=1 && [ -n "$option" ] && expected=0
    [ "$watches" -eq "$expected" ] || fail "${option:-default}: $watches watches on the world folder, not $expected"
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
done

# The same world four ways under a real X server: started in the folder, given the folder, given
# the map's path, given a place name that is not in it; the windows must be pixel for pixel the same.
start_test_display
# show_world <name of the capture> <working directory> <arguments...>
show_world() {
    local name="$1" dir="$2"
    shift 2
    (cd "$dir" && exec "$program" "$@") >"$scratch/$name.log" 2>&1 &
    local pid=$!
    local window
    window="$(wait_for_window)"
    if [ -z "$window" ]; then
        fail "$name: no window"
        cat "$scratch/$name.log"
    elif ! capture_window "$window" "$scratch/$name.png"; then
        fail "$name: the window never settled"
    fi
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
}
show_world in-folder "$scratch/my world"
show_world folder-argument / "$scratch/my world"
show_world map-argument "$scratch/empty" "$scratch/my world/bigmap.jpg"
# A place that is not there: the same window, and one line that says so.
show_world unknown-place / --place "No such place" "$scratch/my world"
grep -qx "skarnel: no place named 'No such place'" "$scratch/unknown-place.log" ||
    fail "unknown place: $(cat "$scratch/unknown-place.log")"
for name in folder-argument map-argument unknown-place; do
    if ! [ -f "$scratch/$name.png" ] || ! [ -f "$scratch/in-folder.png" ]; then continue; fi
    difference="$(compare -metric AE "$scratch/in-folder.png" "$scratch/$name.png" null: 2>&1)"
    [ "$difference" = "0" ] || fail "$name: $difference pixels differ from the program started in the folder"
done

# The shipped program following its world on the display: a new map renamed over the old one is
# shown as a fresh start on the new files shows it; with --no-reload the window stays as it began.
# follow_world <name of the capture> <arguments...>: starts the program on a copy of the sample,
# saves the new map once its window is up, and captures the window after the save has settled.
follow_world() {
    local name="$1"
    shift
    rm -rf "$scratch/followed" && mkdir -p "$scratch/followed"
    cp "$sample/bigmap.jpg" "$sample/mwmain.gdb" "$scratch/followed/"
    (cd "$scratch/followed" && exec "$program" "$@") >"$scratch/$name.log" 2>&1 &
    local pid=$!
    local window
    window="$(wait_for_window)"
    if [ -z "$window" ]; then
        fail "$name: no window"
    else
        capture_window "$window" "$scratch/$name-before.png" || fail "$name: the window never settled"
        convert "$sample/bigmap.jpg" -negate "$scratch/followed/bigmap.jpg.part"
        mv -f "$scratch/followed/bigmap.jpg.part" "$scratch/followed/bigmap.jpg"
        sleep 1.5
        capture_window "$window" "$scratch/$name.png" || fail "$name: the window never settled after the save"
    fi
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
}
same_pictures() {
    [ -f "$2" ] && [ -f "$3" ] || return 0
    local difference
    difference="$(compare -metric AE "$2" "$3" null: 2>&1)"
    [ "$difference" = "0" ] || fail "$1: $difference pixels differ"
}
follow_world not-followed --no-reload
same_pictures "--no-reload, after a save against the world it began with" "$scratch/in-folder.png" "$scratch/not-followed.png"
follow_world followed
show_world fresh-start "$scratch/followed"
same_pictures "followed, after a save against a fresh start on the new map" "$scratch/fresh-start.png" "$scratch/followed.png"
same_pictures "followed, before the save against the world it began with" "$scratch/in-folder.png" "$scratch/followed-before.png"
if [ -f "$scratch/followed.png" ] && [ "$(compare -metric AE "$scratch/in-folder.png" "$scratch/followed.png" null: 2>&1)" = "0" ]; then
    fail "followed: the window still shows the world it began with"
fi
leftovers="$(find "$scratch/my world" "$scratch/empty" -mindepth 1 -maxdepth 1 -name '~*' | wc -l)"
[ "$leftovers" -eq 0 ] || fail "temporary files left behind: $(find "$scratch/my world" "$scratch/empty" -mindepth 1 -maxdepth 1 -name '~*' -printf '%p (%s bytes) ')"
finish
