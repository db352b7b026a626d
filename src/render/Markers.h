// Place markers: a 5 × 5 box and the name, burnt into the pixels of the shown picture.
#pragma once

#include "locations/Tiers.h"
#include "platform/TBitmap.h"
#include "render/MarkerTarget.h"

#include <cstdint>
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
    // How labels are laid out: shaped once and drawn from their glyphs where the text allows it,
    // or measured and drawn by the painter's own text path every time (the yardstick the first
    // must equal pixel for pixel).
    enum class TLabelPath { ShapedOnce, PainterText };

    explicit TMarkerPainter(TBitmap& picture, TLabelPath path = TLabelPath::ShapedOnce);
    ~TMarkerPainter();
    TMarkerPainter(const TMarkerPainter&) = delete;
    TMarkerPainter& operator=(const TMarkerPainter&) = delete;

    void Draw(int x, int y, std::string_view name, bool largeLabel);

private:
    struct TState;
    std::unique_ptr<TState> F;
};

// One marker of a picture: its box's top-left corner, its name and its label size.
struct TMarkerPlace {
    int X;
    int Y;
    std::string_view Name;
    bool LargeLabel;
};

// Draws the markers as one TMarkerPainter drawing them in turn would, pixel for pixel. Many labels
// are shared out among threads, each writing a band of rows of its own; `bands` 0 lets the number
// of labels and of cores decide, another number asks for that many (never more than markers).
void DrawMarkers(TBitmap& picture, const std::vector<TMarkerPlace>& markers, int bands = 0);

} // namespace skarnel
