// The markers of a level picture drawn one rectangle at a time, as the window needs them.
#pragma once

#include "platform/TBitmap.h"
#include "render/MarkerIndex.h"
#include "view/LevelView.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace skarnel {

// One marker of a picture: its box's top-left corner, its name and its label size.
struct TMarkerPlace {
    int X;
    int Y;
    std::string_view Name;
    bool LargeLabel;
};

// The markers of one level picture, in database order, found by a spatial index: a level view's
// overlay.
class TMarkerLayer final : public TLevelOverlay {
public:
    // `markers` in database order, positions in the coordinates of a picture of pictureWidth × pictureHeight.
    // The names' bytes must outlive the layer.
    TMarkerLayer(std::vector<TMarkerPlace> markers, int pictureWidth, int pictureHeight);
    // Draws onto `target`, whose pixel (0, 0) is picture pixel (left, top), the markers' pixels
    // inside `clip` (picture coordinates): exactly what drawing every marker once on the whole
    // picture, in database order, would leave there; markers and label parts are cut at the clip's
    // and the picture's edges. 24-bit and 8-bit targets. Several threads may draw at once (into
    // different targets); labels' pixels are kept in TLabelCache::Shared(), rendered when a
    // rectangle first needs them.
    void Draw(TBitmap& target, int left, int top, const TPictureRect& clip) const override;
    // The same over the whole of `tile`.
    void Draw(TBitmap& tile, int left, int top) const;

    // The markers that may draw into the rectangle, in database order: indices into Markers().
    void Find(int left, int top, int width, int height, std::vector<std::uint32_t>& found) const;

    const std::vector<TMarkerPlace>& Markers() const { return FMarkers; }
    int PictureWidth() const { return FWidth; }
    int PictureHeight() const { return FHeight; }

private:
    std::vector<TMarkerPlace> FMarkers;
    int FWidth, FHeight;
    TMarkerIndex FIndex;
};

} // namespace skarnel
