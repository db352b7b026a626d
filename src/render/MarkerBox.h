// One marker: the 5 × 5 box and, beside it, the label.
#pragma once

#include "render/LabelCache.h"
#include "render/LabelRaster.h"
#include "render/MarkerTarget.h"

#include <string_view>

namespace skarnel {

inline constexpr int MarkerBox = 5;   // the box covers (x, y) .. (x + 4, y + 4)
inline constexpr int LabelOffset = 5; // the label's top-left corner is (x + 5, y + 5)

// Draws the outline of the 5 × 5 pixels from (x, y); returns false when some of it lies on the
// picture but outside the clip.
bool DrawBox(const TMarkerTarget& target, long long x, long long y);

// Draws the box at (x, y) and the label at (x + 5, y + 5): with a cache, from the pixels kept
// there (rendered and kept when missing), else rendered cut to the target. Returns false when some
// of it lies on the picture but outside the target's clip.
bool DrawOneMarker(const TMarkerTarget& target, TLabelRaster& raster, TLabelCache* cache, long long x,
                   long long y, std::string_view name, bool large);

} // namespace skarnel
