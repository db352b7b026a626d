// Lines on standard error: one line per message, whatever a file or folder name holds.
#pragma once

#include <string>
#include <string_view>

namespace skarnel {

// The text with every character that could break the line or drive a terminal written as an
// escape: \n, \r, \t and \\ by name, other C0 and C1 control characters, DEL and bytes that are
// not UTF-8 as \xHH. Printable text, UTF-8 letters included, is kept as it is.
std::string EscapeControls(std::string_view text);

// Writes "skarnel: <message>" and a line feed to standard error in one call, the message escaped.
void PrintErrorLine(std::string_view message);

} // namespace skarnel
