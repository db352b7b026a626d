// Truncation of extended-precision results to a 32-bit integer.
#pragma once

#include <cstdint>

namespace skarnel {

// Toward zero (-0.9 becomes 0), saturating at the int32 limits instead of overflowing (a value
// beyond them is undefined behaviour for a plain cast), NaN as 0. Sizes and projected points
// stay defined for factors far beyond the zoom table's.
inline std::int32_t SaturatingTruncate(long double v) {
    if (v != v) return 0;
    if (v >= 2147483648.0L) return INT32_MAX;
    if (v <= -2147483649.0L) return INT32_MIN;
    return static_cast<std::int32_t>(v);
}

} // namespace skarnel
