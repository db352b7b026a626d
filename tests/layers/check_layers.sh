#!/usr/bin/env bash
# Checks the include graph of src/ against the layers, lowest first:
#   platform/, view/, locations/  the Qt-free core: no Qt header, nothing from widgets/, render/ or app/
#   render/                       Qt on pictures and text of places: the core and Qt, never widgets/ or app/
#   widgets/                      the Qt widget stand-ins: the core, render/ and Qt, never app/
#   app/                          the window and the program: anything
# Usage: check_layers.sh <src directory>; exits 1 and lists every include that breaks a rule.
set -euo pipefail
src="${1:?usage: check_layers.sh <src directory>}"

core_dirs=(platform view locations)
qt_include='^[[:space:]]*#[[:space:]]*include[[:space:]]*<Q'
failed=0

# report <rule> <folder> <pattern>: lists the includes in <folder> matching <pattern>.
report() {
    local rule="$1" dir="$2" pattern="$3" found
    found="$(grep -rnE "$pattern" "$src/$dir" --include='*.cpp' --include='*.h' || true)"
    if [ -n "$found" ]; then
        echo "$rule:"
        echo "$found"
        failed=1
    fi
}

for dir in "${core_dirs[@]}"; do
    report "Qt in the core ($dir/)" "$dir" "$qt_include"
    report "the core ($dir/) includes a Qt layer" "$dir" '^[[:space:]]*#[[:space:]]*include[[:space:]]*"(widgets|render|app)/'
done
report "render/ includes widgets/ or app/" render '^[[:space:]]*#[[:space:]]*include[[:space:]]*"(widgets|app)/'
report "widgets/ includes app/" widgets '^[[:space:]]*#[[:space:]]*include[[:space:]]*"app/'

# Every folder of src/ has a place above, so a new folder is a decision, not an accident.
for dir in "$src"/*/; do
    case "$(basename "$dir")" in
    platform | view | locations | render | widgets | app) ;;
    *)
        echo "src/$(basename "$dir") is in no layer: add it to tests/layers/check_layers.sh"
        failed=1
        ;;
    esac
done

[ "$failed" -eq 0 ] || exit 1
echo "the include graph follows the layers"
