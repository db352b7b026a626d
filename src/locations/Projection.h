// World units to pixels of the picture shown at a zoom level.
#pragma once

#include <cstdint>

namespace skarnel {

struct TPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const TPoint&, const TPoint&) = default;
};

// The map's world window: x from -125000 (left edge) and y from -130000 (bottom edge), in single
// precision; the scales are the single-precision values nearest to the decimal ones.
inline constexpr float WorldXOffset = 125000.0f;
inline constexpr float WorldYOffset = 130000.0f;
inline constexpr float WorldXScale = 0.0022f;       // exactly 0.002199999988079071
inline constexpr float WorldYScale = 0.0021714286f; // exactly 0.0021714286413043737

// x = (X + 125000) × 0.0022 × factor, y = pictureHeight − (Y + 130000) × 0.0021714286 × factor, with
// the constants in single precision, the arithmetic in extended precision, truncation toward zero.
TPoint WorldToPicture(std::int32_t worldX, std::int32_t worldY, float factor, int pictureHeight);

} // namespace skarnel
