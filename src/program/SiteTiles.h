// One level of a site: its picture cut into tiles, each drawn through the level view (the window's
// own rectangle path, markers included), encoded as PNG and written, on every core.
#pragma once

#include "program/SiteManifest.h"
#include "view/LevelView.h"

#include <QString>

#include <atomic>
#include <functional>
#include <optional>
#include <string>

namespace skarnel {

// What the tiles of a publish came to, all levels together.
struct TTileCounts {
    std::atomic<long long> Done{0};    // tiles put in the new site
    std::atomic<long long> Written{0}; // of those, files written (the others are the old site's)
    std::atomic<long long> Drawn{0};   // tiles drawn (a drawn tile whose bytes did not change is kept)
    std::atomic<long long> Bytes{0};   // the tiles' bytes in the new site
};

struct TLevelTiles {
    const TLevelView& View;
    int Level;
    std::string Site; // the folder being made
    std::string Old;  // the old site's folder, whose files may be kept (empty: none)
    const TSiteManifest* OldManifest;
    const TSiteManifest& Manifest; // what the new site is made from
};

// The number of threads that make tiles (0, the default: one a processor; the tiles do not depend
// on it).
void SetTileThreads(int threads);

// Makes every tile of the level into `tiles/LEVEL/Y/X.png` under `work.Site`, filling `made` (whose
// factor and size are set) with the tiles' entries. A tile the old site holds for the same map and
// markers is taken from it without drawing; a drawn tile whose bytes equal the old one's is taken
// from it too (a hard link: the file and its time stay). `between` runs on the calling thread
// between its tiles (progress); it returns false to stop. Returns what went wrong, or nothing.
std::optional<QString> MakeLevelTiles(const TLevelTiles& work, TSiteLevel& made, TTileCounts& counts,
                                      const std::function<bool()>& between);

// The tile's path inside a site.
std::string TilePath(int level, int column, int row);

} // namespace skarnel
