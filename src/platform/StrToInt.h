// The string-to-integer conversion that the location database relies on.
#pragma once

#include <cstdint>
#include <string_view>

namespace skarnel {

// Accepts, in full: leading spaces (code 32 only); then either an optional sign and decimal digits
// in the signed 32-bit range, or one of the prefixes $, x, X, 0x, 0X with hexadecimal digits that
// fit in 32 bits (no sign; values from 2^31 wrap to negative). Anything else, a trailing space
// included, throws EConvertError("'<text>' is not a valid integer value").
std::int32_t StrToInt(std::string_view text);

} // namespace skarnel
