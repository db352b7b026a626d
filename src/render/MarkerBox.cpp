// The box goes straight into the rows; a label is copied from its kept pixels where it can be.
#include "render/MarkerBox.h"

#include <algorithm>

namespace skarnel {

bool DrawBox(const TMarkerTarget& target, long long x, long long y) {
    const TMarkerTarget::TCut cut = target.Cut(x, y, MarkerBox, MarkerBox);
    for (long long row = cut.Y0; row < cut.Y1 && cut.X0 < cut.X1; ++row) {
        std::uint8_t* line = target.Row(row);
        if (row == y || row == y + MarkerBox - 1) {
            for (long long col = cut.X0; col < cut.X1; ++col)
                target.Plot(line, col);
        } else {
            // On the rows between top and bottom only the two side pixels are drawn, each if the
            // cut kept its column. With x = -2 and columns 0 to 2 left, the left side at -2 is
            // skipped and the right side at 2 is drawn.
            if (x >= cut.X0) target.Plot(line, x);
            if (x + MarkerBox - 1 < cut.X1) target.Plot(line, x + MarkerBox - 1);
        }
    }
    return cut.Inside;
}

bool DrawOneMarker(const TMarkerTarget& target, TLabelRaster& raster, TLabelCache* cache, long long x,
                   long long y, std::string_view name, bool large) {
    const bool boxInside = DrawBox(target, x, y);
    if (name.empty()) return boxInside;
    const long long left = x + LabelOffset, top = y + LabelOffset;
    // The label call stands before the && so that the label is drawn even when the box was partly
    // outside the clip.
    if (!cache) return raster.DrawCut(target, left, top, name, large) && boxInside;
    std::shared_ptr<const TLabelPixels> pixels = cache->Find(name, large);
    if (!pixels) {
        std::optional<TLabelPixels> whole = raster.Whole(name, large);
        // A label too large to keep never enters the cache, so it is rendered anew, cut to the
        // target, on each call.
        if (!whole) return raster.DrawCut(target, left, top, name, large) && boxInside;
        pixels = cache->Keep(name, large, std::move(*whole));
    }
    return CopyLabel(target, *pixels, left, top) && boxInside;
}

} // namespace skarnel
