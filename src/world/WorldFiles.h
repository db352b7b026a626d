// The two files of a world folder, named once for the command line, the start-up and the places.
#pragma once

namespace skarnel {

// The map picture.
inline constexpr const char* MapFileName = "bigmap.jpg";
// The place database.
inline constexpr const char* DatabaseFileName = "mwmain.gdb";

} // namespace skarnel
