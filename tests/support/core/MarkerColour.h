// The place markers' colour as it lands in a 24-bit picture's bytes (blue, green, red), written out
// by hand so that the tests do not take it from the code under test.
#pragma once

#include "platform/TBitmap.h"

#include <cstdint>

namespace skarnel::test {

inline constexpr std::uint8_t MarkerBlue = 155, MarkerGreen = 241, MarkerRed = 255;

// Whether the pixel (x, y) of a 24-bit picture has the marker colour.
inline bool HasMarkerColour(const TBitmap& picture, int x, int y) {
    const std::uint8_t* p = picture.ScanLine(y) + 3 * x;
    return p[0] == MarkerBlue && p[1] == MarkerGreen && p[2] == MarkerRed;
}

} // namespace skarnel::test
