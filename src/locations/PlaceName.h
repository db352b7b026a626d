// Place names are bytes: checking them as UTF-8 and turning older Windows-1252 names into UTF-8.
// The reader keeps the bytes as they are; this reading of them serves the place list's text and
// sort keys (render/PlaceText) and the quoted value of a number that does not convert
// (platform/StrToInt).
#pragma once

#include <string>
#include <string_view>

namespace skarnel {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, no truncated sequences.
bool IsValidUtf8(std::string_view bytes);

// The bytes as UTF-8 text: unchanged when they are valid UTF-8, else read as Windows-1252 (the five
// bytes undefined there stand for the control characters of the same number, 0x81 -> U+0081).
std::string NameToUtf8(std::string_view bytes);

// One code point (at most U+10FFFF) appended to out in UTF-8.
void AppendUtf8(std::string& out, char32_t cp);

} // namespace skarnel
