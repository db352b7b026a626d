// A level's rectangle is the resampler's pixels with the overlay drawn over them, cut to it.
#include "view/LevelView.h"

#include <stdexcept>

namespace skarnel {

TLevelView TLevelView::Of(const TBitmap& map, TPixelFormat mapFormat, int level,
                          const TZoomFactors& factors) {
    if (level < 0 || level >= ZoomLevelCount) throw std::out_of_range("no such zoom level");
    TLevelView view;
    view.Map = &map;
    view.MapFormat = mapFormat;
    view.Level = level;
    view.Factors = factors;
    view.Size = LevelPictureSize(map, level, factors);
    return view;
}

TLevelView TLevelView::FullSize(const TBitmap& map) {
    // Level 1 is the one the resampler copies rather than converts; at factor 1 the copy is the map.
    TZoomFactors ones{};
    ones.fill(1.0f);
    return Of(map, map.PixelFormat(), 1, ones);
}

const std::vector<TPaletteEntry>& TLevelView::Palette() const {
    static const std::vector<TPaletteEntry> none;
    return Map ? Map->Palette() : none;
}

void TLevelView::DrawInto(TBitmap& target, int x, int y, const TPictureRect& rect) const {
    if (!Map) throw std::out_of_range("no level to draw");
    ResampleRectInto(*Map, Level, MapFormat, rect, target, x, y, Factors);
    if (Overlay && rect.Width > 0 && rect.Height > 0)
        Overlay->Draw(target, rect.Left - x, rect.Top - y, rect);
}

void TLevelView::Draw(TBitmap& tile, const TPictureRect& rect) const {
    tile.Reshape(Map ? rect.Width : 0, Map ? rect.Height : 0, PixelFormat());
    tile.SetPalette(Palette());
    if (Map) DrawInto(tile, 0, 0, rect);
}

TBitmap TLevelView::Picture() const {
    TBitmap whole;
    Draw(whole, {0, 0, Size.Width, Size.Height});
    return whole;
}

} // namespace skarnel
