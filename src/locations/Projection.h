// World units to pixels of the picture shown at a zoom level.
#pragma once

#include <cstdint>

namespace skarnel {

struct TPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const TPoint&, const TPoint&) = default;
};

// x = (X + 125000) × 0.0022 × factor, y = pictureHeight − (Y + 130000) × 0.0021714286 × factor, with
// the constants in single precision, the arithmetic in extended precision, truncation toward zero.
TPoint WorldToPicture(std::int32_t worldX, std::int32_t worldY, float factor, int pictureHeight);

} // namespace skarnel
