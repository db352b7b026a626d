// World-to-picture projection in extended precision on single-precision constants.
#include "locations/Projection.h"

#include <cstdint>

namespace skarnel {

namespace {
// Truncation toward zero, negative values included (-0.33 becomes 0). Saturates instead of
// overflowing for factors far beyond the zoom table's.
std::int32_t Truncate(long double v) {
    if (!(v > -2147483649.0L)) return v != v ? 0 : INT32_MIN;
    if (v >= 2147483648.0L) return INT32_MAX;
    return static_cast<std::int32_t>(v);
}
} // namespace

TPoint WorldToPicture(std::int32_t worldX, std::int32_t worldY, float factor, int pictureHeight) {
    // The sums are exact integers; the products keep their order, since the rounding of
    // a × scale decides pixels (274, not 275, at (0, 0) on level 1).
    const long double a = static_cast<long double>(worldX) + WorldXOffset;
    const long double b = static_cast<long double>(worldY) + WorldYOffset;
    const long double x = a * static_cast<long double>(WorldXScale) * static_cast<long double>(factor);
    const long double y = static_cast<long double>(pictureHeight) -
                          b * static_cast<long double>(WorldYScale) * static_cast<long double>(factor);
    return {Truncate(x), Truncate(y)};
}

} // namespace skarnel
