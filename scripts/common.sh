# Shared by the scripts: install what is missing, configure and build.
# shellcheck shell=bash

SKARNEL_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
SKARNEL_PACKAGES=(cmake ninja-build g++ pkg-config qt6-base-dev libjpeg-dev libgtest-dev libbenchmark-dev
                  fonts-dejavu-core xvfb xdotool x11-apps imagemagick util-linux clang libclang-rt-14-dev)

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
