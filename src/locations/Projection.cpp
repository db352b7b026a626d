// World-to-picture projection in extended precision on single-precision constants.
#include "locations/Projection.h"

#include "platform/Truncate.h"

#include <cstdint>

namespace skarnel {

TPoint WorldToPicture(std::int32_t worldX, std::int32_t worldY, float factor, int pictureHeight) {
    // The sums are exact integers; the products keep their order, since the rounding of
    // a × scale decides pixels (274, not 275, at (0, 0) on level 1).
    const long double a = static_cast<long double>(worldX) + WorldXOffset;
    const long double b = static_cast<long double>(worldY) + WorldYOffset;
    const long double x = a * static_cast<long double>(WorldXScale) * static_cast<long double>(factor);
    const long double y = static_cast<long double>(pictureHeight) -
                          b * static_cast<long double>(WorldYScale) * static_cast<long double>(factor);
    return {SaturatingTruncate(x), SaturatingTruncate(y)};
}

} // namespace skarnel
