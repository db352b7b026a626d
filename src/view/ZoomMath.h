// The view's decisions as pure arithmetic: the zoom command's level, the scroll position that
// keeps the reference point across a zoom, the wheel's step and the drag's clamp. The handlers of
// the main window wire them to the bars and the picture.
#pragma once

#include <optional>

namespace skarnel {

enum class TZoomCommand { ZoomIn, ZoomOut, ActualSize };

// The level a zoom command leads to from `level`, or nothing when the command is not taken
// (zooming in at the last level, out at level 0). Actual size is always taken, at level 0 too: it
// takes level 0 again, markers and all, as a step does.
inline std::optional<int> ZoomCommandLevel(TZoomCommand command, int level, int levelCount) {
    switch (command) {
    case TZoomCommand::ZoomIn:
        if (level < levelCount - 1) return level + 1;
        return std::nullopt;
    case TZoomCommand::ZoomOut:
        if (level > 0) return level - 1;
        return std::nullopt;
    case TZoomCommand::ActualSize:
        return 0;
    }
    return std::nullopt;
}

// trunc(reference ÷ oldFactor × newFactor − referenceOffset): division before multiplication, the
// factors as stored in single precision, the arithmetic in extended precision. The result may lie
// outside the scroll range; the bar clamps it.
inline int ZoomedScrollPosition(int reference, float oldFactor, float newFactor, int referenceOffset) {
    const long double scaled = static_cast<long double>(reference) / oldFactor * newFactor - referenceOffset;
    return static_cast<int>(scaled);
}

// How far one wheel notch moves a bar at `position` in [0, max]: `step` towards 0 when the wheel
// turns up (a positive delta), towards max otherwise, cut short at the end of the range. The
// result is signed: the bar's position changes by it and the picture's offset by its negation.
inline int WheelMove(int position, int max, int wheelDelta, int step) {
    if (wheelDelta > 0) return -(position - step < 0 ? position : step);
    return max < position + step ? max - position : step;
}

// How far a drag by `delta` pixels moves the picture along one axis whose bar is at `position` in
// [0, max]: nothing at all (no move) when the bar is already at the end the drag pushes towards,
// else `delta` cut short so that the bar, which moves by the negation, stays in its range.
inline std::optional<int> DragMove(int position, int max, int delta) {
    if ((position == 0 && delta > 0) || (position == max && delta < 0)) return std::nullopt;
    if (delta > 0 && position - delta < 0) return position;
    if (delta < 0 && max - position + delta < 0) return position - max;
    return delta;
}

} // namespace skarnel
