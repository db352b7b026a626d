#!/usr/bin/env bash
# An export by a user without root rights under a process limit (ulimit -u, prlimit --nproc), which
# refuses threads: the program never hangs and never aborts. With room for one thread besides the
# main one, Qt draws with it and every thread of our own does its work on the calling thread: the
# picture is the one an unlimited export writes. With no room at all, one line and exit code 1.
# Usage: thread_limit.sh <path to skarnel> <sample folder>
set -u
program="$1"
sample="$2"
root="$(mktemp -d /tmp/skarnel-thread-limit-XXXXXX)"
trap 'rm -rf "$root"' EXIT
chmod 755 "$root"
cp "$program" "$root/skarnel"
chmod 755 "$root/skarnel"
mkdir "$root/world" "$root/out"
cp "$sample/bigmap.jpg" "$sample/mwmain.gdb" "$root/world/"
chmod 755 "$root/world"
chmod 644 "$root/world/"*
chmod 777 "$root/out"
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
copy_suppressions "$root"
# The process limit counts every process and thread of the real user, so a test running as nobody
# beside this one would eat its room: as root, the export runs as a user id of its own that no
# account and no other test has.
if [ "$(id -u)" -eq 0 ]; then
    uid=64000
    while getent passwd "$uid" >/dev/null || pgrep -U "$uid" >/dev/null; do
        uid=$((uid + 1))
    done
    as_user=(setpriv --reuid="$uid" --regid=nogroup --clear-groups)
fi
# LeakSanitizer stops the world with a thread of its own at the end, which the limit refuses.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

# export_under <limit, or "" for none> <file>: the export as the unprivileged user, the limit
# counting its processes and threads (the time limit runs outside, so it does not count); sets
# $code and $output.
export_under() {
    local limit="$1" file="$2"
    local limited=()
    [ -z "$limit" ] || limited=(prlimit --nproc="$limit:$limit")
    output="$(cd "$root" && timeout 60 "${as_user[@]}" env HOME="$root/out" TMPDIR="$root/out" \
        XDG_RUNTIME_DIR="$root/out" "${limited[@]}" "$root/skarnel" --export 0 "$file" "$root/world" 2>&1)"
    code=$?
}

export_under "" "$root/out/reference.png"
problems=()
[ "$code" -eq 0 ] || problems+=("exit code $code")
report_case "without a limit: the reference" "$output" "${problems[@]}"

for limit in 2 3 4; do
    export_under "$limit" "$root/out/limited.png"
    problems=()
    [ "$code" -eq 0 ] || problems+=("exit code $code")
    [ -z "$output" ] || problems+=("said something")
    cmp -s "$root/out/reference.png" "$root/out/limited.png" || problems+=("another picture")
    rm -f "$root/out/limited.png"
    report_case "room for $((limit - 1)) thread(s) besides the main one: the same picture" "$output" \
        "${problems[@]}"
done

export_under 1 "$root/out/none.png"
problems=()
[ "$code" -eq 1 ] || problems+=("exit code $code")
[ "$output" = "skarnel: cannot start a thread to draw with: Resource temporarily unavailable" ] ||
    problems+=("not the one line")
[ ! -e "$root/out/none.png" ] || problems+=("a picture written")
left="$(find "$root/world" "$root/out" -mindepth 1 ! -name bigmap.jpg ! -name mwmain.gdb ! -name reference.png \
    ! -name 'runtime*' ! -name '.*' -printf '%f ')"
[ -z "$left" ] || problems+=("left behind: $left")
report_case "no room for a thread: one line, exit code 1" "$output" "${problems[@]}"
[ "$failures" -eq 0 ]
