#!/usr/bin/env bash
# The layers test: src/ follows the layers, and the check catches an include that breaks them. Each
# planted include goes into a copy of src/, never into src/ itself; the check must then fail and
# name the file and the include.
# Usage: test_layers.sh <src directory>
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
src="${1:?usage: test_layers.sh <src directory>}"
check="$here/check_layers.sh"

bash "$check" "$src"

copy="$(mktemp -d)"
trap 'rm -rf "$copy"' EXIT
cp -r "$src" "$copy/src"

# <file under src/> <what it includes>: each an edge the layers forbid, the core's own order first.
plants=(
    'platform/StrToInt.cpp "locations/Location.h"'
    'platform/TBitmap.h "world/WorldFiles.h"'
    'view/Color.cpp "locations/Projection.h"'
    'locations/Tiers.cpp "view/ZoomMath.h"'
    'locations/Projection.cpp "world/PlacesFile.h"'
    'world/WorldLoad.cpp "render/PlaceText.h"'
    'world/WorldFiles.h <QString>'
    'render/PlaceText.cpp "widgets/TComboBox.h"'
    'widgets/TImage.cpp "app/MainUnit.h"'
    'widgets/TImage.h "program/Display.h"'
    'app/MainUnit.cpp "program/Program.h"'
    'app/MainUnit.h "program/CommandLine.h"'
)
failed=0
for plant in "${plants[@]}"; do
    read -r file header <<<"$plant"
    target="$copy/src/$file"
    cp "$target" "$target.kept"
    printf '#include %s\n' "$header" >>"$target"
    if output="$(bash "$check" "$copy/src" 2>&1)"; then
        echo "FAIL: the check passed with $header planted in $file"
        failed=1
    elif ! grep -qF "$file:$(wc -l <"$target"):#include $header" <<<"$output"; then
        echo "FAIL: the check failed with $header planted in $file without naming it:"
        echo "$output"
        failed=1
    fi
    mv "$target.kept" "$target"
done
# A folder in no layer.
mkdir "$copy/src/stray"
if output="$(bash "$check" "$copy/src" 2>&1)" || ! grep -q 'src/stray is in no layer' <<<"$output"; then
    echo "FAIL: the check let a folder in no layer pass"
    failed=1
fi
[ "$failed" -eq 0 ] || exit 1
echo "each planted include was caught"
