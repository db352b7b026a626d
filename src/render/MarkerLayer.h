// The markers of a level picture drawn one rectangle at a time, as the window needs them.
#pragma once

#include "render/MarkerIndex.h"
#include "render/Markers.h"

#include <cstddef>
#include <vector>

namespace skarnel {

// The markers of one level picture, in database order, found by a spatial index.
class TMarkerLayer {
public:
    // `markers` in database order, positions in the coordinates of a picture of pictureWidth × pictureHeight.
    // The names' bytes must outlive the layer.
    TMarkerLayer(std::vector<TMarkerPlace> markers, int pictureWidth, int pictureHeight);
    // Draws onto `tile`, which holds the picture's pixels of the rectangle whose top-left corner is
    // (left, top) in picture coordinates and whose size is the tile's, exactly what DrawMarkers on the
    // whole picture would leave in that rectangle: markers and label parts cut at the rectangle's edges
    // and at the picture's edges, overlapping labels overlapping in database order. 24-bit and 8-bit tiles.
    // Several threads may draw at once (into different tiles); labels' pixels are kept in
    // TLabelCache::Shared(), rendered when a rectangle first needs them.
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
