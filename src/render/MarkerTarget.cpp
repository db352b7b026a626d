// The pen finds the palette entry once per picture.
#include "render/MarkerTarget.h"

#include <algorithm>

namespace skarnel {

// Decides which pixels a marker may change and what value they take. The format test has to come
// before a target is built, because the pen treats anything but pf24bit as one byte per pixel. The
// target's clip starts as the overlap of bitmap and picture and can only shrink; Cut trims an area
// to it, and Plot relies on that, checking no bounds itself.
bool MarkerDrawable(const TBitmap& picture) {
    return !picture.Empty() &&
           (picture.PixelFormat() == TPixelFormat::pf24bit || picture.PixelFormat() == TPixelFormat::pf8bit);
}

namespace {

// Smallest squared RGB distance; the first entry wins a tie. An empty palette gives 0.
std::uint8_t NearestPaletteIndex(const std::vector<TPaletteEntry>& palette) {
    constexpr long red = MarkerColor & 0xFF, green = (MarkerColor >> 8) & 0xFF,
                   blue = (MarkerColor >> 16) & 0xFF;
    std::uint8_t best = 0;
    long bestDistance = -1;
    // An index must fit in the one byte a pixel has.
    const std::size_t count = std::min<std::size_t>(palette.size(), 256);
    for (std::size_t i = 0; i < count; ++i) {
        // Palette entries hold red in bits 16 to 23 and blue lowest, the reverse of MarkerColor.
        const long dr = static_cast<long>((palette[i] >> 16) & 0xFF) - red;
        const long dg = static_cast<long>((palette[i] >> 8) & 0xFF) - green;
        const long db = static_cast<long>(palette[i] & 0xFF) - blue;
        const long distance = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || distance < bestDistance) {
            bestDistance = distance;
            best = static_cast<std::uint8_t>(i);
        }
    }
    return best;
}

} // namespace

TPen::TPen(const TBitmap& picture) : F24Bit(picture.PixelFormat() == TPixelFormat::pf24bit) {
    // Searched once here, so later palette changes do not reach the pen.
    if (!F24Bit) FIndex = NearestPaletteIndex(picture.Palette());
}

TMarkerTarget::TMarkerTarget(TBitmap& bitmap, long long left, long long top, long long pictureWidth,
                             long long pictureHeight)
    : FBitmap(bitmap), FPen(bitmap), FLeft(left), FTop(top), FPictureWidth(pictureWidth),
      FPictureHeight(pictureHeight), FX0(std::max(left, 0LL)), FY0(std::max(top, 0LL)),
      FX1(std::min(left + bitmap.Width(), pictureWidth)),
      FY1(std::min(top + bitmap.Height(), pictureHeight)) {}

// Limits that do not overlap the clip leave it empty, and Cut then gives empty parts.
void TMarkerTarget::KeepInside(long long x0, long long y0, long long x1, long long y1) {
    FX0 = std::max(FX0, x0);
    FY0 = std::max(FY0, y0);
    FX1 = std::min(FX1, x1);
    FY1 = std::min(FY1, y1);
}

TMarkerTarget::TCut TMarkerTarget::Cut(long long x, long long y, long long width, long long height) const {
    TCut cut{std::max(x, 0LL), std::min(x + width, FPictureWidth), std::max(y, 0LL),
             std::min(y + height, FPictureHeight), true};
    if (cut.Empty()) return {};
    // Compared before the clamping below, which would make it always true. With clip rows 0 to 100
    // of a 200-row picture, an area on rows 95 to 110 gives false and is cut to 95 to 100; were
    // the picture 100 rows high, it would give true.
    cut.Inside = cut.X0 >= FX0 && cut.X1 <= FX1 && cut.Y0 >= FY0 && cut.Y1 <= FY1;
    cut.X0 = std::max(cut.X0, FX0);
    cut.X1 = std::min(cut.X1, FX1);
    cut.Y0 = std::max(cut.Y0, FY0);
    cut.Y1 = std::min(cut.Y1, FY1);
    return cut;
}

} // namespace skarnel
