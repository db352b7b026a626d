#!/usr/bin/env bash
# The built program with an input file missing: it ends by itself, with exit code 0, leaving
# nothing behind. Usage: missing_files.sh <path to skarnel>
set -u
program="$1"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
failures=0
passes=0

# run_case <description> <setup commands...>
run_case() {
    local description="$1"
    shift
    local dir="$scratch/case$((passes + failures))"
    mkdir -p "$dir"
    (cd "$dir" && "$@")
    (cd "$dir" && QT_QPA_PLATFORM=offscreen timeout 20 "$program" >"$dir.out" 2>&1)
    local code=$?
    local leftovers
    leftovers="$(find "$dir" -mindepth 1 -maxdepth 1 -name '~temp*' | wc -l)"
    if [ "$code" -eq 0 ] && [ "$leftovers" -eq 0 ]; then
        passes=$((passes + 1))
    else
        failures=$((failures + 1))
        echo "FAIL: $description (exit code $code, temporary files left: $leftovers)"
        cat "$dir.out"
    fi
}

sample="$(dirname "$0")/../../sample"
run_case "no bigmap.jpg" true
run_case "bigmap.jpg is a directory" mkdir bigmap.jpg
run_case "bigmap.jpg is a directory, database present" sh -c "mkdir bigmap.jpg && cp '$sample/mwmain.gdb' ."
run_case "no mwmain.gdb: the map is decoded first, then the program ends" cp "$sample/bigmap.jpg" .
run_case "mwmain.gdb is a directory" sh -c "cp '$sample/bigmap.jpg' . && mkdir mwmain.gdb"

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
