// Place names are bytes; this decides how they are shown.
#pragma once

#include <QString>

#include <string_view>

namespace skarnel {

// UTF-8 when the bytes are valid UTF-8, else Windows-1252 (bytes undefined there map to U+0080..).
QString DecodeName(std::string_view bytes);

} // namespace skarnel
