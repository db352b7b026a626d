// Place names are bytes; this decides how they are shown.
#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace skarnel {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, no truncated sequences.
bool IsValidUtf8(std::string_view bytes);

// The bytes as UTF-8 text: unchanged when they are valid UTF-8, else read as Windows-1252 (the five
// bytes undefined there stand for the control characters of the same number, 0x81 -> U+0081).
std::string NameToUtf8(std::string_view bytes);

// UTF-8 when the bytes are valid UTF-8, else Windows-1252 (bytes undefined there map to U+0080..).
QString DecodeName(std::string_view bytes);

} // namespace skarnel
