#!/usr/bin/env bash
# Fails when a unit outside src/app includes anything from app/: the member files of the main
# window live in app/ (MainForm.*.cpp), so everything in platform/, view/ and locations/ stays
# usable without the window, by the unit tests and the fuzz targets.
set -euo pipefail
src="${1:?usage: check_layers.sh <src directory>}"
found="$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]app/' "$src" --include='*.cpp' --include='*.h' \
    | grep -v "^$src/app/" || true)"
if [ -n "$found" ]; then
    echo "units outside app/ include app/:"
    echo "$found"
    exit 1
fi
echo "no unit outside app/ includes app/"
