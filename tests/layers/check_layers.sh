#!/usr/bin/env bash
# Checks the include graph of src/ against the layers, lowest first. Each folder may include its own
# files and those of the folders listed after it, nothing else:
#   platform/   the run-time stand-ins           platform/
#   view/       the zoom kernels and decisions   platform/
#   locations/  the places                       platform/
#   world/      opening a world without a window platform/, view/, locations/
#   render/     Qt on pictures and place text    the core (the four above)
#   widgets/    the Qt widget stand-ins          the core, render/
#   app/        the window and its handlers      the core, render/, widgets/
#   program/    from argv to a window or a file  anything
# The core (platform/ to world/) also includes no Qt header: its compile line has no Qt include
# folder. Usage: check_layers.sh <src directory>; exits 1 and lists every include that breaks a rule.
set -euo pipefail
src="${1:?usage: check_layers.sh <src directory>}"

core_dirs=(platform view locations world)
# The folders each layer may include besides its own, as alternatives of an extended regex.
declare -A below=(
    [platform]=''
    [view]='platform'
    [locations]='platform'
    [world]='platform|view|locations'
    [render]='platform|view|locations|world'
    [widgets]='platform|view|locations|world|render'
    [app]='platform|view|locations|world|render|widgets'
)
include='[[:space:]]*#[[:space:]]*include[[:space:]]*'
failed=0

# report <rule> <found>: lists the includes found under the rule's heading.
report() {
    if [ -n "$2" ]; then
        echo "$1:"
        echo "$2"
        failed=1
    fi
}

for dir in "${core_dirs[@]}"; do
    report "Qt in the core ($dir/)" "$(grep -rnE "^$include<Q" "$src/$dir" --include='*.cpp' --include='*.h' || true)"
done
for dir in "${core_dirs[@]}" render widgets app; do
    allowed="$dir${below[$dir]:+|${below[$dir]}}"
    found="$(grep -rnE "^$include\"[^\"/]+/" "$src/$dir" --include='*.cpp' --include='*.h' |
        grep -vE "^[^:]+:[0-9]+:$include\"($allowed)/" || true)"
    report "$dir/ includes a folder other than ${allowed//|/, }" "$found"
done

# Every folder of src/ has a place above, so a new folder is a decision, not an accident.
for dir in "$src"/*/; do
    case "$(basename "$dir")" in
    platform | view | locations | world | render | widgets | app | program) ;;
    *)
        echo "src/$(basename "$dir") is in no layer: add it to tests/layers/check_layers.sh"
        failed=1
        ;;
    esac
done

[ "$failed" -eq 0 ] || exit 1
echo "the include graph follows the layers"
