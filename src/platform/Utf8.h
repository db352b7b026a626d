// UTF-8, read and written strictly, and the Windows-1252 reading of bytes that are not UTF-8: the
// database is bytes, and its text is shown (in the place list, its sort keys and messages) as UTF-8
// when it is valid, else as the single-byte encoding of older databases.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace skarnel {

// The well-formed UTF-8 sequence at the start of some bytes.
struct TUtf8Sequence {
    std::size_t Length = 0; // 1 to 4 bytes; 0 when the bytes do not start with a well-formed sequence
    char32_t Code = 0;      // its code point, when Length is not 0
};

// Strict: no overlong forms, no surrogates, nothing above U+10FFFF, no truncated sequences, no lead
// byte that begins none (0x80..0xC1, 0xF5..0xFF). Empty bytes give Length 0.
TUtf8Sequence FirstUtf8Sequence(std::string_view bytes);

// Whether the bytes are a series of well-formed sequences (FirstUtf8Sequence's rules).
bool IsValidUtf8(std::string_view bytes);

// One code point (at most U+10FFFF) appended to out in UTF-8.
void AppendUtf8(std::string& out, char32_t cp);

// The bytes as UTF-8 text: unchanged when they are valid UTF-8, else read as Windows-1252 (the five
// bytes undefined there stand for the control characters of the same number, 0x81 -> U+0081).
std::string Utf8OrWindows1252(std::string_view bytes);

} // namespace skarnel
