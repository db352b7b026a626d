#!/usr/bin/env bash
# An export's file keeps its name through a power cut: after the final link (a new FILE) or rename
# (over an earlier FILE), the folder that holds the name is flushed too (fsync of the folder,
# after the file's own data). Seen from outside by strace, in all three formats; exit code 77 (a
# skip) where strace cannot trace here.
# Usage: export_sync.sh <path to skarnel> <sample folder>
set -u
program="$1"
sample="$2"
command -v strace >/dev/null || { echo "SKIP: no strace"; exit 77; }
root="$(mktemp -d /tmp/skarnel-export-sync-XXXXXX)"
trap 'rm -rf "$root"' EXIT
mkdir "$root/out"
strace -o /dev/null true 2>/dev/null || { echo "SKIP: strace cannot trace here"; exit 77; }
# LeakSanitizer cannot run under a tracer (it ends the program): the sanitizer build runs without it
# here, its leaks are looked for by every other test.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
failed=0

# check <file name> <case>: one export under strace; the folder's fsync must follow the file's name.
check() {
    local name="$1" what="$2" log="$root/trace" code
    QT_QPA_PLATFORM=offscreen strace -f -qq -o "$log" -e trace=openat,open,linkat,rename,renameat,renameat2,fsync,fdatasync \
        "$program" --export 1 "$root/out/$name" "$sample" >/dev/null 2>&1
    code=$?
    if [ "$code" -ne 0 ]; then
        echo "FAIL: $what: exit code $code"
        failed=1
        return
    fi
    # The line that gave FILE its name, then the folder opened and flushed after it.
    if ! awk -v file="\"$root/out/$name\"" -v folder="\"$root/out\"" '
        !named && ($0 ~ /linkat\(|rename/) && index($0, file) && $0 ~ /= 0$/ { named = 1; next }
        named && /open/ && index($0, folder ",") && /O_DIRECTORY/ && match($0, /= [0-9]+$/) {
            fd = substr($0, RSTART + 2); next }
        named && fd != "" && $0 ~ ("fsync\\(" fd "\\) += 0$") { synced = 1 }
        END { exit !synced }' "$log"; then
        echo "FAIL: $what: no fsync of the folder after the name was given"
        grep -E 'linkat|rename|fsync|O_DIRECTORY' "$log" | tail -8
        failed=1
        return
    fi
    echo "ok: $what"
}

for name in map.png map.bmp map.jpg; do
    check "$name" "a new $name (linked)"
    check "$name" "$name over an earlier one (renamed)"
done
exit "$failed"
