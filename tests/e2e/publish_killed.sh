#!/usr/bin/env bash
# A publish killed at random moments (SIGTERM, SIGINT, SIGHUP and SIGKILL) into a DIR holding an
# earlier site: the earlier site is whole and unchanged afterwards (every file with its identity
# and time, every tile's hash as its manifest says), the world folder is as it was, a terminating
# signal leaves nothing beside DIR and ends the program with the signal's status, and what a
# SIGKILL leaves beside DIR is gone after the next publish, which puts the new site in place.
# Usage: publish_killed.sh <path to skarnel> <path to make_hostile_jpeg> <path to check_site>
#                          <sample folder> [tries]
set -u
program="$1"
make_map="$2"
check="$3"
sample="$4"
tries="${5:-16}"
root="$(mktemp -d /tmp/skarnel-publish-killed-XXXXXX)"
trap 'rm -rf "$root"' EXIT
mkdir -m 700 "$root/runtime" "$root/out" "$root/earlier" "$root/later"

# Two worlds on one map: the earlier site's, and one with a place moved, whose site has other tiles.
"$make_map" map 1100 900 "$root/earlier/bigmap.jpg" >/dev/null || exit 1
cp "$sample/mwmain.gdb" "$root/earlier/"
cp "$root/earlier/bigmap.jpg" "$root/later/"
sed 's/^pos:  -60227,-74967/pos:  -20227,-34967/' "$sample/mwmain.gdb" >"$root/later/mwmain.gdb"
cmp -s "$root/earlier/mwmain.gdb" "$root/later/mwmain.gdb" && { echo "FAIL: the later world is the same"; exit 1; }
site="$root/out/site"

publish() {
    (exec env HOME="$root" XDG_RUNTIME_DIR="$root/runtime" QT_QPA_PLATFORM=offscreen \
        "$program" --publish "$site" "$1" >"$root/stdout" 2>"$root/err")
}

# What a folder holds: names, sizes, identities and modification times.
snapshot() {
    find "$1" -mindepth 1 -printf '%P %s %i %T@\n' | LC_ALL=C sort
}

now_ms() {
    echo $(($(date +%s%N) / 1000000))
}

publish "$root/earlier" || { echo "FAIL: the earlier site"; cat "$root/err"; exit 1; }
begin="$(now_ms)"
publish "$root/later" || { echo "FAIL: the later site"; cat "$root/err"; exit 1; }
run_ms=$(($(now_ms) - begin))
echo "one publish: ${run_ms} ms"
publish "$root/earlier" || exit 1
earlier="$(snapshot "$site")"
world="$(snapshot "$root/later")"

failures=0
completed=0
killed=0
signals=(TERM KILL INT HUP)
for ((try = 0; try < tries; ++try)); do
    signal="${signals[$((try % ${#signals[@]}))]}"
    (exec env HOME="$root" XDG_RUNTIME_DIR="$root/runtime" QT_QPA_PLATFORM=offscreen \
        "$program" --publish "$site" "$root/later" >/dev/null 2>"$root/err") &
    pid=$!
    # Mostly while it runs; some tries finish first, which shows the later site whole.
    ms=$(((RANDOM * 32768 + RANDOM) % (run_ms * 4 / 5 + 1)))
    sleep "$(printf '%d.%03d' $((ms / 1000)) $((ms % 1000)))"
    kill -s "$signal" "$pid" 2>/dev/null
    wait "$pid"
    code=$?
    problem=""
    beside_before="$(ls -A "$root/out")"
    if [ "$code" -eq 0 ] || { [ "$(snapshot "$site")" != "$earlier" ] && "$check" "$site" >/dev/null; }; then
        # Done before the signal (or the site put in place before it came): the later site, whole.
        # The earlier one is put back for the next try.
        completed=$((completed + 1))
        "$check" "$site" >/dev/null || problem="the finished site is not whole"
        publish "$root/earlier" && earlier="$(snapshot "$site")"
    else
        killed=$((killed + 1))
        [ "$(snapshot "$site")" = "$earlier" ] || problem="the earlier site changed"
        "$check" "$site" >/dev/null || problem="the earlier site is not whole: $("$check" "$site")"
        expected=$((128 + $(kill -l "$signal")))
        [ "$code" -eq "$expected" ] || problem="exit status $code, not $expected"
        # Only a SIGKILL leaves something (which the next publish that gets as far removes).
        new="$(comm -13 <(echo "$beside_before") <(ls -A "$root/out"))"
        if [ "$signal" != KILL ] && [ -n "$new" ]; then
            problem="left beside the site: $new"
        fi
    fi
    [ "$(snapshot "$root/later")" = "$world" ] || problem="the world folder changed"
    if [ -n "$problem" ]; then
        echo "FAIL: SIG$signal after ${ms} ms: $problem"
        cat "$root/err"
        failures=$((failures + 1))
    fi
done

# The next publish removes what the kills left and puts the later site in place.
publish "$root/later" || { echo "FAIL: the publish after the kills"; cat "$root/err"; failures=$((failures + 1)); }
"$check" "$site" >/dev/null || { echo "FAIL: the site after the kills is not whole"; failures=$((failures + 1)); }
left="$(find "$root/out" -mindepth 1 -maxdepth 1 ! -name site)"
if [ -z "$left" ]; then
    echo "nothing left beside the site"
else
    echo "FAIL: left beside the site: $left"
    failures=$((failures + 1))
fi

echo "$tries tries: $killed killed, $completed in place first"
if [ "$killed" -eq 0 ]; then
    echo "FAIL: no try was killed while it ran"
    failures=$((failures + 1))
fi
[ "$failures" -eq 0 ] && echo PASS
[ "$failures" -eq 0 ]
