#!/usr/bin/env bash
# SIGKILL at any moment of the start-up of a large map, and of an export of it, leaves the world
# folder and FILE's folder as they were: the temporary bitmap and the export's file have no name
# while they are written, and FILE is either the earlier one or the whole new one. Half the kills
# fall at random moments of a run; the other half wait until the program has a file of its own open
# (the temporary bitmap in the world folder, or the export's file in FILE's folder) and strike
# while it is written, the moments that used to leave files behind. Such a file must have no name;
# a run in which no kill found one open has shown nothing, and fails.
# Usage: killed_anywhere.sh <path to skarnel> <path to make_hostile_jpeg> <path to kill_while_writing>
#                           <sample folder> [tries]
set -u
program="$1"
make_map="$2"
watch="$3"
sample="$4"
tries="${5:-20}"
root="$(mktemp -d /tmp/skarnel-killed-XXXXXX)"
trap 'rm -rf "$root"' EXIT
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"

# 3000 × 3000: a temporary bitmap of 27 MB, whose writing takes a good share of the start-up.
"$make_map" map 3000 3000 "$root/bigmap.jpg" >/dev/null || exit 1
earlier="$root/earlier.png"
printf 'earlier\n' >"$earlier"
mkdir -m 700 "$root/runtime"

# prepare <earlier FILE: yes|no>: a fresh world, FILE's folder (with an earlier FILE or empty) and
# a temporary directory.
prepare() {
    rm -rf "$root/world" "$root/out" "$root/tmp"
    mkdir "$root/world" "$root/out" "$root/tmp"
    cp "$root/bigmap.jpg" "$sample/mwmain.gdb" "$root/world/"
    [ "$1" = yes ] && cp -p "$earlier" "$root/out/map.jpg"
    world_before="$(snapshot "$root/world")"
    out_before="$(snapshot "$root/out")"
}

# What a folder holds: names, sizes and modification times.
snapshot() {
    find "$1" -mindepth 1 -printf '%P %s %T@\n' | LC_ALL=C sort
}

# start <export: yes|no>: the program in the background on the world, $pid set. The export is a
# JPEG: written in a good share of the run, and the same bytes every time.
start() {
    local arguments=()
    [ "$1" = yes ] && arguments=(--export 0 "$root/out/map.jpg")
    (cd "$root/world" && exec env TMPDIR="$root/tmp" HOME="$root/tmp" XDG_RUNTIME_DIR="$root/runtime" \
        QT_QPA_PLATFORM=offscreen "$program" "${arguments[@]}" 2>"$root/err" >/dev/null) &
    pid=$!
}

now_ms() {
    echo $(($(date +%s%N) / 1000000))
}

# A whole export first: the length of a run, and the picture FILE holds after one.
prepare no
begin="$(now_ms)"
start yes
wait "$pid"
code=$?
run_ms=$(($(now_ms) - begin))
if [ "$code" -ne 0 ] || [ ! -s "$root/out/map.jpg" ]; then
    echo "FAIL: the export without a kill: exit status $code"
    cat "$root/err"
    exit 1
fi
cp "$root/out/map.jpg" "$root/reference.jpg"
echo "one export: ${run_ms} ms"

# kill_once <export: yes|no> <aim: random|world|out>: one run killed, its folders checked.
kill_once() {
    local export="$1" aim="$2" seen=""
    prepare "$([ $((RANDOM % 2)) -eq 0 ] && echo yes || echo no)"
    start "$export"
    if [ "$aim" = random ]; then
        local ms=$(((RANDOM * 32768 + RANDOM) % run_ms))
        sleep "$(printf '%d.%03d' $((ms / 1000)) $((ms % 1000)))"
        kill -KILL "$pid" 2>/dev/null
    else
        local folder="$root/world"
        [ "$aim" = out ] && folder="$root/out"
        # The blow within 5 ms of the file's appearance; the window's start-up never ends by itself.
        seen="$("$watch" "$pid" "$folder" $((4 * run_ms + 5000)) $((RANDOM % 5000)) bigmap.jpg mwmain.gdb)"
    fi
    wait "$pid" 2>/dev/null
    local problems=()
    [ "$(snapshot "$root/world")" = "$world_before" ] || problems+=("world folder changed: $(snapshot "$root/world")")
    local out_after
    out_after="$(snapshot "$root/out")"
    if [ "$out_after" != "$out_before" ]; then
        # The export got as far as the rename: FILE is the whole new picture, and nothing else is there.
        if [ "$(find "$root/out" -mindepth 1 -printf '%P\n')" != map.jpg ] ||
            ! cmp -s "$root/out/map.jpg" "$root/reference.jpg"; then
            problems+=("FILE's folder holds neither what it held nor the whole picture: $out_after")
        fi
    fi
    [ -z "$(find "$root/tmp" -mindepth 1 -maxdepth 1 ! -name 'runtime-*')" ] ||
        problems+=("left in the temporary directory: $(ls -A "$root/tmp")")
    [ "$seen" = named ] && problems+=("the file being written in the $aim folder has a name")
    [ "$seen" = unnamed ] && caught=$((caught + 1))
    local what="start-up"
    [ "$export" = yes ] && what="export"
    local moment="at random"
    [ "$aim" = random ] || moment="while writing in the $aim folder (open: $seen)"
    report_case "$what killed $moment" "$(cat "$root/err")" "${problems[@]}"
}

for export in no yes; do
    caught=0
    for try in $(seq "$tries"); do
        if [ $((try % 2)) -eq 1 ]; then
            kill_once "$export" random
        elif [ "$export" = yes ] && [ $((try % 4)) -eq 0 ]; then
            kill_once "$export" out
        else
            kill_once "$export" world
        fi
    done
    what="start-up"
    [ "$export" = yes ] && what="export"
    echo "$what: $tries kills, $caught of them with an unnamed file open"
    if [ "$caught" -eq 0 ]; then
        failures=$((failures + 1))
        echo "FAIL: $what: no kill struck while an unnamed file was open, the moments that matter"
    fi
done

[ "$failures" -eq 0 ]
