// What a finished save in the world folder touched: the map, the place database, or both. The
// folder's watcher gives one once a save has settled; the window reloads what it names.
#pragma once

namespace skarnel {

struct TWorldChange {
    bool Map = false;    // bigmap.jpg was written, replaced, removed or made again
    bool Places = false; // mwmain.gdb likewise
};

} // namespace skarnel
