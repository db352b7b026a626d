#!/usr/bin/env bash
# Whatever ends the start-up while the temporary bitmap exists leaves nothing behind: a SIGTERM,
# SIGINT or SIGHUP (the program then ends with that signal's status, 128 + its number in the
# shell), closing the window, an exception, exit() and std::terminate; and the load ended from its
# progress window, in the middle of the decode or with the file written. The file has no name while
# it is open. In a writable world it is made in the world folder; in a read-only one (opened by a
# user without root rights) in a private folder in the temporary directory, which must be gone too.
# The program is its test build, which stops at the file.
# Usage: startup_end.sh <path to skarnel_startup_hook> <sample folder>
set -u
# Background jobs with their own process group and the default SIGINT (a shell without job
# control starts them with SIGINT ignored, which the program keeps).
set -m
program="$1"
sample="$2"
root="$(mktemp -d /tmp/skarnel-startup-end-XXXXXX)"
trap 'chmod -R u+w "$root"; rm -rf "$root"' EXIT
chmod 755 "$root"
cp "$program" "$root/program"
chmod 755 "$root/program"
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
copy_suppressions "$root"

fail() {
    failures=$((failures + 1))
    echo "FAIL: $*"
    [ -f "$root/err" ] && sed 's/^/  | /' "$root/err"
}

# prepare <world mode>: a fresh world and temporary directory.
prepare() {
    chmod -R u+w "$root/world" "$root/tmp" 2>/dev/null
    rm -rf "$root/world" "$root/tmp" "$root/err"
    mkdir "$root/world" "$root/tmp"
    cp "$sample/bigmap.jpg" "$sample/mwmain.gdb" "$root/world/"
    chmod 644 "$root/world/"*
    chmod "$1" "$root/world"
    chmod 777 "$root/tmp"
}

# start <mode> [user...]: the program in the background, $pid set; $end_load, when set, is passed
# on as SKARNEL_TEST_END_LOAD.
start() {
    local mode="$1"
    shift
    (cd "$root/world" && exec "$@" env TMPDIR="$root/tmp" HOME="$root/tmp" XDG_RUNTIME_DIR="$root/tmp" \
        QT_QPA_PLATFORM=offscreen SKARNEL_TEST_AT_TEMP_FILE="$mode" ${end_load:+SKARNEL_TEST_END_LOAD="$end_load"} \
        "$root/program" 2>"$root/err") &
    pid=$!
}

# wait_for <pattern>: until a line of standard error matches (20 s at most).
wait_for() {
    for _ in $(seq 200); do
        grep -q -- "$1" "$root/err" 2>/dev/null && return 0
        kill -0 "$pid" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}

# leftovers: what is in the world folder beyond its two files, and anything in the temporary
# directory but Qt's runtime folder.
leftovers() {
    find "$root/world" "$root/tmp" -mindepth 1 -maxdepth 1 -printf '%f\n' |
        grep -v -x -e bigmap.jpg -e mwmain.gdb -e 'runtime-.*'
}

# stop_with <description> <signal> <expected status>
finish() {
    local description="$1" signal="$2" expected="$3"
    kill -s "$signal" "$pid"
    wait "$pid"
    local code=$?
    local left
    left="$(leftovers)"
    if [ "$code" -ne "$expected" ]; then
        fail "$description: exit status $code, expected $expected"
    elif [ -n "$left" ]; then
        fail "$description: left behind: $left"
    else
        echo "ok: $description"
    fi
}

for signal in TERM INT HUP; do
    number="$(kill -l "$signal")"
    for place in world scratch; do
        if [ "$place" = world ]; then
            prepare 755
            start pause
        else
            prepare 555
            start pause "${as_user[@]}"
        fi
        if ! wait_for '^temporary file: '; then
            fail "SIG$signal, file in the $place folder: the program never reached the temporary file"
            kill -9 "$pid" 2>/dev/null
            wait "$pid" 2>/dev/null
            continue
        fi
        line="$(sed -n 's/^temporary file: //p' "$root/err")"
        path="${line%% in *}"
        folder="${line#* in }"
        case "$folder" in
        /*) ;;
        *) folder="$root/world/$folder" ;;
        esac
        # The file is there, written, and has no name: the world folder holds its two files only,
        # the scratch folder is gone, and what /proc shows for it is a deleted file in that folder.
        if [ ! -s "$path" ]; then
            fail "SIG$signal, file in the $place folder: no written file at $path while the program stops there"
        fi
        target="$(readlink "$path")"
        if [[ "$target" != *" (deleted)" ]] || [ "$(dirname "${target% (deleted)}")" != "$(realpath -m "$folder")" ]; then
            fail "SIG$signal, file in the $place folder: not an unnamed file in $folder: $target"
        fi
        left="$(leftovers)"
        [ -z "$left" ] || fail "SIG$signal, file in the $place folder: a name exists while the file is open: $left"
        if [ "$place" = scratch ] && [ "$(dirname "$folder")" != "$root/tmp" ]; then
            fail "SIG$signal: the file of a read-only world is not made in a private folder: $folder"
        fi
        finish "SIG$signal, file in the $place folder" "$signal" $((128 + number))
    done
done

# Closing the window while the file exists: the start-up goes on, the program ends by itself.
prepare 755
start close
wait "$pid"
code=$?
left="$(leftovers)"
if [ "$code" -ne 0 ] || [ -n "$left" ]; then
    fail "window closed at the temporary file: exit status $code, left behind: $left"
else
    echo "ok: window closed at the temporary file"
fi

# exit() and std::terminate while the file exists: the program ends there, the file goes with it.
for ending in exit:5 abort:134; do
    how="${ending%:*}" expected="${ending#*:}"
    prepare 755
    start "$how"
    wait "$pid"
    code=$?
    left="$(leftovers)"
    if [ "$code" -ne "$expected" ] || [ -n "$left" ]; then
        fail "$how at the temporary file: exit status $code (expected $expected), left behind: $left"
    else
        echo "ok: $how at the temporary file"
    fi
done

# An exception while the file exists: the file goes at once (the error box is then up).
prepare 755
start throw
if ! wait_for '^throwing'; then
    fail "exception at the temporary file: never reached"
    kill -9 "$pid" 2>/dev/null
else
    for _ in $(seq 50); do
        [ -z "$(leftovers)" ] && break
        sleep 0.1
    done
    left="$(leftovers)"
    [ -z "$left" ] || fail "exception at the temporary file: left behind while the program runs: $left"
    finish "exception at the temporary file, then SIGTERM" TERM $((128 + 15))
fi

# The load ended from its progress window (a click on Cancel, Escape, the window closed, the window
# destroyed by the window system) while the work is held in the middle of the decode, or with the
# temporary bitmap written (in the world folder, or in a private scratch folder for a read-only
# world), or stuck there deaf to the request as a long write is, or a click on Cancel that reaches
# the window just as the work ends: the program ends by itself with exit 0, prints nothing, and
# leaves nothing behind.
for ending in cancel:decode escape:decode close:decode destroy:decode cancel:temporary escape:temporary \
    close:temporary cancel:stuck cancel:end; do
    how="${ending%:*}" at="${ending#*:}"
    for place in world scratch; do
        description="$how during the load held at $at, file in the $place folder"
        end_load="$how:$at"
        if [ "$place" = world ]; then
            prepare 755
            start none
        else
            prepare 555
            start none "${as_user[@]}"
        fi
        end_load=""
        if ! wait_for '^holding the load at '; then
            fail "$description: the load was never held"
            kill -9 "$pid" 2>/dev/null
            wait "$pid" 2>/dev/null
            continue
        fi
        # Held until the window's events end it: a wait that times out is a load that went on.
        for _ in $(seq 200); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        if kill -0 "$pid" 2>/dev/null; then
            fail "$description: still running 20 s later"
            kill -9 "$pid"
        fi
        wait "$pid"
        code=$?
        left="$(leftovers)"
        # Beside the hook's line, only Qt's own notes about the platform and the runtime folder.
        said="$(grep -v -x -e "holding the load at $at" "$root/err" |
            grep -v -e '^QStandardPaths: ' -e '^This plugin does not support ')"
        if [ "$code" -ne 0 ] || [ -n "$left" ] || [ -n "$said" ]; then
            fail "$description: exit status $code, left behind: $left, printed: $said"
        else
            echo "ok: $description"
        fi
    done
done

[ "$failures" -eq 0 ]
