// Place markers burnt into a whole picture, one after another: the reference the program's marker
// layer (render/MarkerLayer, a rectangle at a time through a grid) is checked against.
#pragma once

#include "platform/TBitmap.h"
#include "render/LabelRaster.h"
#include "render/MarkerLayer.h"

#include <memory>
#include <string_view>
#include <vector>

namespace skarnel {

// Draws the outline of the 5 × 5 pixels from (x, y) to (x + 4, y + 4) and the name with its
// top-left corner at (x + 5, y + 5), clipped to the picture. Every pixel changed takes the marker
// colour exactly: no anti-aliasing; on an 8-bit picture the palette index nearest to it.
// Pictures in formats other than pf24bit and pf8bit are left alone. Needs a QGuiApplication for the
// font.
void DrawMarker(TBitmap& picture, int x, int y, std::string_view name, bool largeLabel);

// Draws markers as DrawMarker does, pixel for pixel, but makes the fonts and the label mask once
// for all the markers of one picture. The picture must keep its size and format while it lives.
class TMarkerPainter {
public:
    // How labels are laid out, as TLabelRaster takes it.
    using TLabelPath = TLabelLayout;

    explicit TMarkerPainter(TBitmap& picture, TLabelPath path = TLabelPath::ShapedOnce);
    ~TMarkerPainter();
    TMarkerPainter(const TMarkerPainter&) = delete;
    TMarkerPainter& operator=(const TMarkerPainter&) = delete;

    void Draw(int x, int y, std::string_view name, bool largeLabel);

private:
    struct TState;
    std::unique_ptr<TState> F;
};

// Draws the markers in turn with one TMarkerPainter.
void DrawMarkers(TBitmap& picture, const std::vector<TMarkerPlace>& markers);

} // namespace skarnel
