# Shared by the scripts: install what is missing, configure and build.
# shellcheck shell=bash

SKARNEL_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# What building and viewing need (scripts/demo): the toolchain, Qt with its Wayland platform, the font,
# and a virtual display with a window finder and a screenshot tool for machines without a display.
SKARNEL_PACKAGES=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-wayland libjpeg-dev fonts-dejavu-core
                  xvfb xdotool imagemagick)
# What the tests need on top (scripts/test): the test libraries, X tools, a Wayland compositor, the
# desktop-file and AppStream validators, the Debian packaging tools and Debian's package checker,
# and groff for the manual page.
# util-linux gives setpriv for the unprivileged test; clang and its runtime build the fuzz targets.
SKARNEL_TEST_PACKAGES=(libgtest-dev x11-apps x11-utils weston desktop-file-utils appstream dpkg-dev file fakeroot
                       util-linux clang libclang-rt-14-dev clang-format lintian groff-base)
# What packaging needs on top (scripts/package).
SKARNEL_PACKAGE_PACKAGES=(dpkg-dev file fakeroot)

# Installs the Debian packages that are not there yet (the project's, plus any named); quick when
# everything is present.
ensure_packages() {
    local missing=()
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

# configure_and_build <build dir> [cmake options...]; SKARNEL_TARGET builds one target only.
configure_and_build() {
    local dir="$1"
    shift
    cmake -S "$SKARNEL_ROOT" -B "$dir" -G Ninja "$@" >/dev/null
    cmake --build "$dir" -j "$(nproc)" ${SKARNEL_TARGET:+--target "$SKARNEL_TARGET"}
}

# build_preset <preset> [cmake options...]: configures and builds with one of CMakePresets.json's
# presets (its build folder); SKARNEL_TARGET builds one target only.
build_preset() {
    local preset="$1"
    shift
    cmake -S "$SKARNEL_ROOT" --preset "$preset" "$@" >/dev/null
    cmake --build --preset "$preset" -j "$(nproc)" ${SKARNEL_TARGET:+--target "$SKARNEL_TARGET"}
}

# Checks the C++ files against .clang-format without changing them.
check_format() {
    git -C "$SKARNEL_ROOT" ls-files -z '*.cpp' '*.h' | (cd "$SKARNEL_ROOT" && xargs -0 clang-format --dry-run -Werror)
}
