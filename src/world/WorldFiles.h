// The two files of a world folder, named once for the command line, the start-up and the places.
#pragma once

#include <string>

namespace skarnel {

// The map picture.
inline constexpr const char* MapFileName = "bigmap.jpg";
// The place database.
inline constexpr const char* DatabaseFileName = "mwmain.gdb";

// The line of a world's file that is missing, as the start-up prints it and a reload shows it.
inline std::string MissingFileLine(const char* fileName) {
    return std::string("no file ") + fileName + " in the working directory";
}

} // namespace skarnel
