# Shared by the scripts and the shell tests: install what is missing, build, start a virtual X
# display, take a settled picture of a window on it, and the static checks.
# shellcheck shell=bash

SKARNEL_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export SKARNEL_ROOT
# What building and viewing need (scripts/demo): the toolchain, Qt with its Wayland platform, the font,
# and a virtual display with a window finder and a screenshot tool for machines without a display.
# The session bus (dbus-daemon) is what a desktop session gives every program it starts; a published
# site's map library (libjs-leaflet) is copied from where Debian installs it, and its files' hashes
# are OpenSSL's (libssl-dev).
SKARNEL_PACKAGES=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-wayland libjpeg-dev zlib1g-dev libpng-dev
                  libssl-dev fonts-dejavu-core xvfb xdotool imagemagick dbus-daemon libjs-leaflet)
# What packaging needs on top (scripts/package).
SKARNEL_PACKAGE_PACKAGES=(dpkg-dev file fakeroot)
# What the fuzz targets need on top (scripts/fuzz): clang and its runtime.
SKARNEL_FUZZ_PACKAGES=(clang libclang-rt-14-dev)
# What building the benchmarks needs on top (scripts/bench runs them; scripts/test builds them):
# Google Benchmark, and pixman and xcb, which they measure against and watch the screen with.
SKARNEL_BENCH_PACKAGES=(libbenchmark-dev libpixman-1-dev libxcb1-dev)
# What the tests need on top (scripts/test): the test libraries, X tools, a Wayland compositor, the
# desktop-file and AppStream validators, the packaging tools with Debian's package checker, and
# groff for the manual page. util-linux gives setpriv for the unprivileged tests, strace watches an
# export flush its folder; the fuzz run and the benchmarks' build need their own; clang-format,
# clang-tidy and shellcheck are the static checks; chromium runs the published page's tests
# (tests/web/, whose client comes from npm: install_web_test_client).
# shellcheck disable=SC2034 # read by the scripts that source this file
SKARNEL_TEST_PACKAGES=(libgtest-dev x11-apps x11-utils xdotool weston desktop-file-utils appstream
                       "${SKARNEL_PACKAGE_PACKAGES[@]}" lintian groff-base util-linux strace
                       "${SKARNEL_FUZZ_PACKAGES[@]}"
                       "${SKARNEL_BENCH_PACKAGES[@]}" clang-format clang-tidy shellcheck chromium)

# Installs the Debian packages that are not there yet (the project's, plus any named); quick when
# everything is present.
ensure_packages() {
    local missing=() package
    for package in "${SKARNEL_PACKAGES[@]}" "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# The browser tests' client (tests/web/): Node and npm from Debian where no node is installed, then
# the packages package-lock.json pins, when they are not there yet.
install_web_test_client() {
    command -v node >/dev/null || ensure_packages nodejs npm
    [ -d "$SKARNEL_ROOT/tests/web/node_modules" ] && return 0
    (cd "$SKARNEL_ROOT/tests/web" && npm ci --no-audit --no-fund)
}

# build <preset> [--dir FOLDER] [--target TARGET]... [cmake options...]: configures with one of
# CMakePresets.json's presets and builds, in the preset's own folder or in FOLDER; all targets
# unless some are named. The one way the scripts and the benchmark scripts build.
build() {
    local preset="$1" dir="" targets=()
    shift
    while [ $# -gt 0 ]; do
        case "$1" in
        --dir) dir="$2" && shift 2 ;;
        --target) targets+=("$2") && shift 2 ;;
        *) break ;;
        esac
    done
    local build_args=(--preset "$preset")
    [ -n "$dir" ] && build_args=("$dir")
    build_args+=(-j "${SKARNEL_JOBS:-$(nproc)}")
    [ ${#targets[@]} -gt 0 ] && build_args+=(--target "${targets[@]}")
    cmake -S "$SKARNEL_ROOT" --preset "$preset" ${dir:+-B "$dir"} "$@" >/dev/null
    cmake --build "${build_args[@]}"
}

# await_server <name> <file> <log>: waits up to 10 s for a server just started to write what it
# was asked for into <file>; without it, prints its log and fails.
await_server() {
    local name="$1" file="$2" log="$3"
    for _ in $(seq 200); do
        [ -s "$file" ] && return 0
        sleep 0.05
    done
    echo "$name did not start after 10 s:" >&2
    cat "$log" >&2
    return 1
}

# start_xvfb <folder> [WIDTHxHEIGHT]: starts Xvfb on a display nobody uses (it picks the number and
# writes it once it accepts connections; -noreset keeps it up between clients), waits for it, and
# points DISPLAY and Qt at it; then a private session bus beside it (start_session_bus), as a desktop
# has. Their process ids are in XVFB_PID and DBUS_PID: the caller ends both. The folder keeps the
# display number, the bus's address and the servers' logs.
start_xvfb() {
    local dir="$1" screen="${2:-1024x768}"
    Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 "${screen}x24" 3>"$dir/display" 2>"$dir/xvfb.log" &
    # shellcheck disable=SC2034 # read by the caller
    XVFB_PID=$!
    await_server "Xvfb" "$dir/display" "$dir/xvfb.log" || return 1
    DISPLAY=":$(head -n 1 "$dir/display")"
    export DISPLAY QT_QPA_PLATFORM=xcb
    unset WAYLAND_DISPLAY
    start_session_bus "$dir"
}

# start_session_bus <folder>: starts a private session bus and points DBUS_SESSION_BUS_ADDRESS at
# it, as a desktop session does for every program it starts. Without one, Qt's accessibility bridge
# makes libdbus fork a helper to look for a bus: what a program shown on the display meets would
# then depend on the machine. Its process id is in DBUS_PID: the caller ends it. The folder keeps
# the bus's address.
start_session_bus() {
    local dir="$1"
    dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$dir/bus" 2>"$dir/bus.log" &
    # shellcheck disable=SC2034 # read by the caller
    DBUS_PID=$!
    await_server "the session bus" "$dir/bus" "$dir/bus.log" || return 1
    DBUS_SESSION_BUS_ADDRESS="$(head -n 1 "$dir/bus")"
    export DBUS_SESSION_BUS_ADDRESS
}

# capture_window <window> <file> [tries]: saves the X window's pixels into <file> once two captures
# in a row agree (the picture has settled), one capture every 0.1 s, at most 50 unless told. Fails
# when a capture cannot be taken or the picture never settles (the last capture stays in <file>).
capture_window() {
    local window="$1" file="$2" tries="${3:-50}" previous="" current
    for _ in $(seq "$tries"); do
        import -window "$window" "$file" 2>/dev/null || return 1
        current="$(convert "$file" rgb:- | md5sum)"
        [ "$current" = "$previous" ] && return 0
        previous="$current"
        sleep 0.1
    done
    return 1
}

# Checks the C++ files against .clang-format without changing them.
check_format() {
    git -C "$SKARNEL_ROOT" ls-files -z '*.cpp' '*.h' | (cd "$SKARNEL_ROOT" && xargs -0 clang-format --dry-run -Werror)
}

# Runs clang-tidy with the checks of .clang-tidy over the sources of src/, with the compile
# commands of the build folder given (one configured by a preset); any finding fails, and so does a
# run of eight files that has not ended after 15 minutes.
check_tidy() {
    local build="$1"
    git -C "$SKARNEL_ROOT" ls-files -z 'src/*.cpp' |
        (cd "$SKARNEL_ROOT" && xargs -0 -n 8 -P "${SKARNEL_JOBS:-$(nproc)}" timeout 900 clang-tidy -p "$build" --quiet \
            --warnings-as-errors='*' 2>/dev/null)
}

# Runs shellcheck over every shell script in the repository (found by its first line).
check_scripts() {
    local scripts=() file
    while IFS= read -r -d '' file; do
        head -n 1 "$SKARNEL_ROOT/$file" | grep -q '^#!.*\bbash\b' && scripts+=("$file")
    done < <(git -C "$SKARNEL_ROOT" ls-files -z)
    scripts+=(scripts/common.sh tests/desktop/lib.sh tests/e2e/lib.sh)
    (cd "$SKARNEL_ROOT" && shellcheck -x "${scripts[@]}")
}
