// Place names are bytes; this decides how they are shown and in which order they are listed.
#pragma once

#include <QString>

#include <string>
#include <string_view>
#include <vector>

namespace skarnel {

// The same reading as Utf8OrWindows1252 (platform/Utf8), as Qt text: UTF-8 when the bytes are valid UTF-8,
// else Windows-1252, whose five undefined bytes stand for the control characters of the same number.
QString DecodeName(std::string_view bytes);

// The place list's order, as people read it and the same whatever the user's locale: case is
// ignored, an accented letter sorts with its base letter, blanks and punctuation come before digits
// and digits before letters. Names that read the same at that level are ordered by their accents
// (unaccented first); names still equal have equal keys, and a stable sort keeps them in the order
// they came. Keys compare as byte strings (std::string's <).
std::string NameSortKey(std::string_view bytes); // a name's bytes, as DecodeName shows them
std::string TextSortKey(const QString& shown);

// Names put in the list's order (NameSortKey's, equal ones in the order they came) with their keys:
// the sorting is most of the cost of filling a long list, needs no list, and may run on any thread.
struct TSortedNames {
    std::vector<std::string> Names;
    std::string Keys;                 // their sort keys one after another
    std::vector<std::size_t> KeyEnds; // where each one's key ends in Keys
};
TSortedNames SortNames(std::vector<std::string> names);

} // namespace skarnel
