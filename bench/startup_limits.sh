#!/usr/bin/env bash
# Measures start-up on hostile and huge map files: for each, the time until the window would show
# (or the error box comes) and the peak resident size of the whole process. The files are made by
# tests/tools/make_hostile_jpeg; the start-up runs in tests/tools/startup_probe (Release build in
# build-limits). Usage: bench/startup_limits.sh
set -euo pipefail
source "$(dirname "$0")/../scripts/common.sh"
root=$SKARNEL_ROOT
build=$root/build-limits
SKARNEL_JOBS=2 build release --dir "$build" --target make_hostile_jpeg --target startup_probe -DSKARNEL_TESTS=ON \
    >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
make_world() { # <name> <generator arguments...>
    mkdir "$work/$1"
    cp "$root/sample/mwmain.gdb" "$work/$1/"
    if [ "$2" = sample ]; then
        cp "$root/sample/bigmap.jpg" "$work/$1/"
    else
        "$build/tests/make_hostile_jpeg" "${@:2}" "$work/$1/bigmap.jpg" >/dev/null
    fi
}
make_world sample sample
make_world tiny-grey-claims-30000x30000 tiny-grey-claim
make_world truncated-8192x8192 truncated-map
make_world progressive-8192x8192 progressive-map
# Its last scan repeated: at the scan limit (decoded whole), and one past it (refused at that scan).
make_world 100-scans-8192x8192 many-scans 8192 8192 100
make_world 101-scans-8192x8192 many-scans 8192 8192 101
# A small map followed by 700 MB that libjpeg never needs.
mkdir "$work/700MB-after-the-picture" && cp "$root/sample/mwmain.gdb" "$work/700MB-after-the-picture/" &&
    { cat "$root/sample/bigmap.jpg"; head -c 700000000 /dev/zero; } >"$work/700MB-after-the-picture/bigmap.jpg"
mkdir "$work/whole-8192x8192" && cp "$root/sample/mwmain.gdb" "$work/whole-8192x8192/" &&
    "$build/tests/make_hostile_jpeg" map 8192 8192 "$work/whole-8192x8192/bigmap.jpg" >/dev/null

printf '%-30s %10s %9s %8s  %s\n' input "file bytes" seconds "peak MB" outcome
for world in sample tiny-grey-claims-30000x30000 truncated-8192x8192 progressive-8192x8192 100-scans-8192x8192 \
    101-scans-8192x8192 whole-8192x8192 700MB-after-the-picture; do
    out="$(cd "$work/$world" && QT_QPA_PLATFORM=offscreen "$build/tests/startup_probe" 2>/dev/null)"
    outcome="$(grep '^error:' <<<"$out" | head -1 || true)"
    [ -n "$outcome" ] || outcome="shown, $(grep '^source:' <<<"$out" | cut -d' ' -f2-) map"
    printf '%-30s %10s %9s %8s  %s\n' "$world" "$(stat -c %s "$work/$world/bigmap.jpg")" \
        "$(grep '^seconds:' <<<"$out" | cut -d' ' -f2)" "$(grep '^peak MB:' <<<"$out" | cut -d' ' -f3)" "$outcome"
done
