#!/usr/bin/env bash
# The Debian package on this machine: built with cpack, accepted by lintian without an error or a
# warning, installed with dpkg -i, its program's version, manual page and the menu entry's command
# under a virtual X display, then removed with dpkg -r, leaving none of its files behind. The
# package is removed whatever happens.
# Usage: debian_package.sh <build dir> <version>
set -u
build="$(realpath "$1")"
version="$2"
source "$(dirname "$0")/lib.sh"
[ "$(id -u)" -eq 0 ] || skip "installing a package needs root"
command -v dpkg-shlibdeps >/dev/null || skip "no dpkg-shlibdeps (dpkg-dev)"
command -v lintian >/dev/null || skip "no lintian"
if dpkg-query -W -f='${Status}' skarnel 2>/dev/null | grep -q "installed"; then
    skip "a skarnel package is installed already; it is left alone"
fi

(cd "$build" && cpack -G DEB -B "$scratch/package" >"$scratch/cpack.log" 2>&1) || { cat "$scratch/cpack.log"; exit 1; }
deb="$(ls "$scratch"/package/skarnel_*.deb)"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version $(dpkg-deb -f "$deb" Version)"
depends="$(dpkg-deb -f "$deb" Depends)"
for needed in qt6-wayland libqt6widgets6 libjpeg62-turbo libc6; do
    [[ "$depends" == *"$needed"* ]] || fail "Depends lacks $needed: $depends"
done
# Overrides, if ever needed, go in the package with a one-line reason each.
lintian --fail-on error,warning --no-tag-display-limit "$deb" >"$scratch/lintian.log" 2>&1 ||
    fail "lintian: $(grep -v 'running with root privileges' "$scratch/lintian.log")"

# dpkg waits for nobody: retry while another installation holds its lock.
dpkg_retry() {
    for _ in $(seq 60); do
        "$@" >"$scratch/dpkg.log" 2>&1 && return 0
        grep -q "lock" "$scratch/dpkg.log" || break
        sleep 5
    done
    cat "$scratch/dpkg.log"
    return 1
}
cleanup_hooks+=('dpkg-query -W skarnel >/dev/null 2>&1 && dpkg_retry dpkg -r skarnel')
dpkg_retry dpkg -i "$deb" || { fail "dpkg -i"; exit 1; }
files="$(dpkg -L skarnel)"

[ "$(env -u DISPLAY skarnel --version)" = "skarnel $version" ] || fail "skarnel --version"
[ -f /usr/share/man/man1/skarnel.1.gz ] || fail "no manual page skarnel(1)"
entry=/usr/share/applications/org.skarnel.Skarnel.desktop
command="$(sed -n 's/^Exec=//p' "$entry")"
[ "$command" = "/usr/bin/skarnel /usr/share/skarnel/sample" ] || fail "menu command: $command"

# The menu's command, started from the home folder as a menu would.
start_test_display
(cd ~ && exec $command) >"$scratch/run.log" 2>&1 &
pid=$!
started_pids+=("$pid")
window="$(wait_for_window)"
if [ -z "$window" ]; then
    fail "the menu command opened no window"
    cat "$scratch/run.log"
else
    capture_window "$window" "$scratch/menu.png" || fail "the window never settled"
    wm_class="$(xprop -id "$window" WM_CLASS)"
    [ "$wm_class" = 'WM_CLASS(STRING) = "skarnel", "Skarnel"' ] || fail "window class: $wm_class"
    kill -0 "$pid" 2>/dev/null || fail "the program ended"
fi
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
[ -z "$(find /usr/share/skarnel/sample -mindepth 1 -maxdepth 1 -name '~*')" ] || fail "temporary files left in the sample world"

dpkg_retry dpkg -r skarnel || fail "dpkg -r"
left=""
while IFS= read -r path; do
    [ -f "$path" ] || [ -L "$path" ] && left+="$path "
done <<<"$files"
[ -z "$left" ] || fail "left behind: $left"
[ ! -e /usr/share/skarnel ] || fail "left behind: /usr/share/skarnel"
finish
