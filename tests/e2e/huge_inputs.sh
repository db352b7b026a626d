#!/usr/bin/env bash
# The start-up with a place database or a map far past any world's size: a sparse terabyte (which
# reads as zeros without end) and a link to /proc/self/pagemap (size 0, about 256 GiB of data).
# The box names the file and the limit, the window comes up (the map, for a database), and nothing
# is left behind. The start-up runs in startup_probe, which prints what came of it.
# Usage: huge_inputs.sh <path to startup_probe> <sample folder>
set -u
probe="$1"
sample="$2"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"

# run_case <description> <file to replace> <how: sparse|pagemap> <expected line>...
run_case() {
    local description="$1" name="$2" how="$3"
    shift 3
    local world="$scratch/world"
    rm -rf "$world"
    mkdir "$world"
    cp "$sample/bigmap.jpg" "$sample/mwmain.gdb" "$world/"
    rm "$world/$name"
    if [ "$how" = sparse ]; then
        [ "$name" = bigmap.jpg ] && head -c 2000 "$sample/bigmap.jpg" >"$world/$name"
        truncate -s 1T "$world/$name"
    else
        ln -s /proc/self/pagemap "$world/$name"
    fi
    local output
    output="$(cd "$world" && TMPDIR="$scratch" QT_QPA_PLATFORM=offscreen timeout 60 "$probe" 2>&1)"
    local code=$?
    local problems
    expect_run "$code" "$output" "$@"
    [ "$(grep -c '^error:' <<<"$output")" -le 1 ] || problems+=("more than one box")
    local left
    left="$(find "$world" "$scratch" -mindepth 1 -maxdepth 1 -printf '%f\n' |
        grep -v -x -e bigmap.jpg -e mwmain.gdb -e world -e 'runtime-.*')"
    [ -z "$left" ] || problems+=("left behind: $left")
    report_case "$description" "$output" "${problems[@]}"
}

database_box="error: File mwmain.gdb is larger than 256 MiB, the limit for a world's files."
run_case "sparse terabyte database" mwmain.gdb sparse "$database_box" "picture: 330 x 380" "places: 0"
run_case "database linked to /proc/self/pagemap" mwmain.gdb pagemap "$database_box" "picture: 330 x 380" \
    "places: 0"
run_case "sparse terabyte map" bigmap.jpg sparse \
    "error: File bigmap.jpg is larger than 256 MiB, the limit for a world's files." "picture: 0 x 0"
# The pagemap of a fresh process starts with entries of unmapped pages: not a JPEG.
run_case "map linked to /proc/self/pagemap" bigmap.jpg pagemap "picture: 0 x 0"

[ "$failures" -eq 0 ]
