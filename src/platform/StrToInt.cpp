// StrToInt: decimal with an optional sign or prefixed hexadecimal, nothing else tolerated.
#include "platform/StrToInt.h"

#include "platform/Exceptions.h"
#include "platform/Utf8.h"

#include <string>

namespace skarnel {

namespace {

[[noreturn]] void Reject(std::string_view text) {
    // The message is UTF-8; a name-like text from an older database is shown as the list shows it.
    throw EConvertError("'" + Utf8OrWindows1252(text) + "' is not a valid integer value");
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

std::int32_t StrToInt(std::string_view text) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && text[i] == ' ')
        ++i;

    std::size_t hexStart = std::string_view::npos;
    if (i < n && (text[i] == '$' || text[i] == 'x' || text[i] == 'X'))
        hexStart = i + 1;
    else if (i + 1 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X'))
        hexStart = i + 2;

    if (hexStart != std::string_view::npos) {
        if (hexStart == n) Reject(text);
        std::uint32_t value = 0;
        for (std::size_t k = hexStart; k < n; ++k) {
            const int digit = HexDigit(text[k]);
            if (digit < 0 || value > 0x0FFFFFFFu) Reject(text);
            value = value << 4 | static_cast<std::uint32_t>(digit);
        }
        return static_cast<std::int32_t>(value); // from 2^31 on: two's complement
    }

    bool negative = false;
    if (i < n && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    if (i == n) Reject(text);
    // Accumulate the magnitude; 2^31 itself is allowed only with a minus sign.
    const std::uint32_t limit = negative ? 0x80000000u : 0x7FFFFFFFu;
    std::uint32_t magnitude = 0;
    for (; i < n; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') Reject(text);
        const auto digit = static_cast<std::uint32_t>(c - '0');
        if (magnitude > (limit - digit) / 10) Reject(text);
        magnitude = magnitude * 10 + digit;
    }
    return negative ? static_cast<std::int32_t>(0u - magnitude) : static_cast<std::int32_t>(magnitude);
}

} // namespace skarnel
