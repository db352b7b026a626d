// A layer places each marker's box and label once, from the characters' metrics where it can, so
// that no label is shaped or rendered before a rectangle shows it.
#include "render/MarkerLayer.h"

#include "render/LabelCache.h"
#include "render/LabelRaster.h"
#include "render/MarkerBox.h"

#include <algorithm>
#include <optional>

namespace skarnel {

namespace {

// What each marker may draw: its box and the bound of its label.
std::vector<TMarkerRect> MarkerBounds(const std::vector<TMarkerPlace>& markers) {
    std::optional<TLabelRaster> own;
    TLabelRaster* raster = TLabelRaster::Kept();
    if (!raster) raster = &own.emplace();
    std::vector<TMarkerRect> bounds;
    bounds.reserve(markers.size());
    for (const TMarkerPlace& m : markers) {
        const long long x = m.X, y = m.Y;
        TMarkerRect b{x, y, x + MarkerBox, y + MarkerBox};
        if (!m.Name.empty()) {
            const TLabelReach reach = raster->ReachBound(m.Name, m.LargeLabel);
            const long long left = x + LabelOffset, top = y + LabelOffset;
            b = {std::min(b.Left, left + reach.Left), std::min(b.Top, top + reach.Top),
                 std::max(b.Right, left + reach.Right), std::max(b.Bottom, top + reach.Bottom)};
        }
        bounds.push_back(b);
    }
    return bounds;
}

} // namespace

TMarkerLayer::TMarkerLayer(std::vector<TMarkerPlace> markers, int pictureWidth, int pictureHeight)
    : FMarkers(std::move(markers)), FWidth(pictureWidth), FHeight(pictureHeight),
      FIndex(MarkerBounds(FMarkers), pictureWidth, pictureHeight) {}

void TMarkerLayer::Find(int left, int top, int width, int height, std::vector<std::uint32_t>& found) const {
    FIndex.Find({left, top, static_cast<long long>(left) + width, static_cast<long long>(top) + height},
                found);
}

void TMarkerLayer::Draw(TBitmap& target, int left, int top, const TPictureRect& clip) const {
    if (!MarkerDrawable(target) || clip.Width <= 0 || clip.Height <= 0) return;
    std::vector<std::uint32_t> found;
    Find(clip.Left, clip.Top, clip.Width, clip.Height, found);
    if (found.empty()) return;
    TMarkerTarget cut(target, left, top, FWidth, FHeight);
    cut.KeepInside(clip.Left, clip.Top, static_cast<long long>(clip.Left) + clip.Width,
                   static_cast<long long>(clip.Top) + clip.Height);
    // Another thread's raster makes its fonts only if a label is missing from the cache.
    std::optional<TLabelRaster> own;
    TLabelRaster* raster = TLabelRaster::Kept();
    if (!raster) raster = &own.emplace();
    for (const std::uint32_t i : found) {
        const TMarkerPlace& m = FMarkers[i];
        DrawOneMarker(cut, *raster, &TLabelCache::Shared(), m.X, m.Y, m.Name, m.LargeLabel);
    }
}

void TMarkerLayer::Draw(TBitmap& tile, int left, int top) const {
    Draw(tile, left, top, {left, top, tile.Width(), tile.Height()});
}

} // namespace skarnel
