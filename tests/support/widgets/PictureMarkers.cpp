// The whole picture's markers, drawn one after another by one painter.
#include "PictureMarkers.h"

#include "render/LabelCache.h"
#include "render/LabelRaster.h"
#include "render/MarkerBox.h"
#include "render/MarkerTarget.h"

#include <optional>

namespace skarnel {

// The painter keeps labels' pixels only where the program does: on the GUI thread, with the raster
// kept there. The yardstick path draws every label itself.
struct TMarkerPainter::TState {
    TState(TBitmap& picture, TLabelPath path)
        : Target(picture, 0, 0, picture.Width(), picture.Height()),
          Kept(path == TLabelPath::ShapedOnce ? TLabelRaster::Kept() : nullptr),
          Cache(Kept ? &TLabelCache::Shared() : nullptr) {
        if (!Kept) Own.emplace(path);
    }

    TMarkerTarget Target;
    TLabelRaster* Kept;
    std::optional<TLabelRaster> Own;
    TLabelCache* Cache;
};

TMarkerPainter::TMarkerPainter(TBitmap& picture, TLabelPath path) {
    if (MarkerDrawable(picture)) F = std::make_unique<TState>(picture, path);
}

TMarkerPainter::~TMarkerPainter() = default;

void TMarkerPainter::Draw(int x, int y, std::string_view name, bool largeLabel) {
    if (F) DrawOneMarker(F->Target, F->Kept ? *F->Kept : *F->Own, F->Cache, x, y, name, largeLabel);
}

void DrawMarker(TBitmap& picture, int x, int y, std::string_view name, bool largeLabel) {
    TMarkerPainter(picture).Draw(x, y, name, largeLabel);
}

void DrawMarkers(TBitmap& picture, const std::vector<TMarkerPlace>& markers) {
    TMarkerPainter painter(picture);
    for (const TMarkerPlace& m : markers)
        painter.Draw(m.X, m.Y, m.Name, m.LargeLabel);
}

} // namespace skarnel
