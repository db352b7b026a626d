// A layer places each marker's box and label once, from the characters' metrics where it can, so
// that no label is shaped or rendered before a rectangle shows it. Every pixel a marker changes
// takes the marker colour, so what the markers leave on a tile is one bit a pixel, kept for the
// next rectangle that meets the tile.
#include "render/MarkerLayer.h"

#include "render/LabelCache.h"
#include "render/MarkerBox.h"
#include "render/MarkerTarget.h"
#include "view/ViewportCache.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>

namespace skarnel {

namespace {

// What each marker may draw: its box and the bound of its label, measured here unless given.
std::vector<TMarkerRect> MarkerBounds(const std::vector<TMarkerPlace>& markers,
                                      const std::vector<TLabelReach>* reaches) {
    std::optional<TLabelRaster> own;
    TLabelRaster* raster = reaches ? nullptr : TLabelRaster::Kept();
    if (!raster && !reaches) raster = &own.emplace();
    std::vector<TMarkerRect> bounds;
    bounds.reserve(markers.size());
    for (std::size_t i = 0; i < markers.size(); ++i) {
        const TMarkerPlace& m = markers[i];
        const long long x = m.X, y = m.Y;
        TMarkerRect b{x, y, x + MarkerBox, y + MarkerBox};
        if (!m.Name.empty()) {
            const TLabelReach reach = reaches ? (*reaches)[i] : raster->ReachBound(m.Name, m.LargeLabel);
            const long long left = x + LabelOffset, top = y + LabelOffset;
            b = {std::min(b.Left, left + reach.Left), std::min(b.Top, top + reach.Top),
                 std::max(b.Right, left + reach.Right), std::max(b.Bottom, top + reach.Bottom)};
        }
        bounds.push_back(b);
    }
    return bounds;
}

// The one palette entry a tile's scratch picture marks with (index 1; 0 is what no marker touched).
constexpr TPaletteEntry MarkerEntry =
    ((MarkerColor & 0xFFu) << 16) | (MarkerColor & 0xFF00u) | ((MarkerColor >> 16) & 0xFFu);

} // namespace

TMarkerLayer::TMarkerLayer(std::vector<TMarkerPlace> markers, int pictureWidth, int pictureHeight)
    : FMarkers(std::move(markers)), FWidth(pictureWidth), FHeight(pictureHeight),
      FIndex(MarkerBounds(FMarkers, nullptr), pictureWidth, pictureHeight) {}

TMarkerLayer::TMarkerLayer(std::vector<TMarkerPlace> markers, const std::vector<TLabelReach>& reaches,
                           int pictureWidth, int pictureHeight)
    : FMarkers(std::move(markers)), FWidth(pictureWidth), FHeight(pictureHeight),
      FIndex(MarkerBounds(FMarkers, reaches.size() == FMarkers.size() ? &reaches : nullptr), pictureWidth,
             pictureHeight) {}

void TMarkerLayer::Find(int left, int top, int width, int height, std::vector<std::uint32_t>& found) const {
    FIndex.Find({left, top, static_cast<long long>(left) + width, static_cast<long long>(top) + height},
                found);
}

// The markers meeting the area drawn in database order on a blank scratch picture of it, cut at its
// edges as any rectangle cuts them; what they marked goes into the tile's bits.
void TMarkerLayer::MarkArea(TTile& tile, int tileLeft, int tileTop, const TPictureRect& area) const {
    std::vector<std::uint32_t> found;
    Find(area.Left, area.Top, area.Width, area.Height, found);
    if (found.empty()) return;
    TBitmap scratch(area.Width, area.Height, TPixelFormat::pf8bit);
    scratch.SetPalette({0, MarkerEntry});
    for (int y = 0; y < area.Height; ++y)
        std::memset(scratch.ScanLine(y), 0, static_cast<std::size_t>(area.Width));
    TMarkerTarget cut(scratch, area.Left, area.Top, FWidth, FHeight);
    cut.KeepInside(area.Left, area.Top, static_cast<long long>(area.Left) + area.Width,
                   static_cast<long long>(area.Top) + area.Height);
    // Another thread's raster makes its fonts only if a label is missing from the cache.
    std::optional<TLabelRaster> own;
    TLabelRaster* raster = TLabelRaster::Kept();
    if (!raster) raster = &own.emplace();
    for (const std::uint32_t i : found) {
        const TMarkerPlace& m = FMarkers[i];
        DrawOneMarker(cut, *raster, &TLabelCache::Shared(), m.X, m.Y, m.Name, m.LargeLabel);
    }
    for (int y = 0; y < area.Height; ++y) {
        const std::uint8_t* line = scratch.ScanLine(y);
        std::uint64_t* words =
            tile.Bits.data() + static_cast<std::size_t>(area.Top + y - tileTop) * TTile::Words;
        for (int x = 0; x < area.Width; ++x) {
            // Most of the scratch stays blank: eight pixels at a time pass over it.
            if (area.Width - x >= 8) {
                std::uint64_t eight;
                std::memcpy(&eight, line + x, sizeof eight);
                if (eight == 0) {
                    x += 7;
                    continue;
                }
            }
            if (line[x] != 0) {
                const int at = area.Left + x - tileLeft;
                words[at / 64] |= std::uint64_t{1} << (at % 64);
            }
        }
    }
}

// A copy of `kept` (or a blank tile) that holds `need` too: what it held leaves the full-width bands
// above and below it and the sides beside it, which are drawn.
std::shared_ptr<TMarkerLayer::TTile> TMarkerLayer::Grown(const std::shared_ptr<const TTile>& kept,
                                                         const TPictureRect& whole,
                                                         const TPictureRect& need) const {
    auto tile = std::make_shared<TTile>();
    if (kept) {
        *tile = *kept;
    } else {
        tile->Bits.assign(static_cast<std::size_t>(TTile::Words) * static_cast<std::size_t>(whole.Height), 0);
    }
    const TPictureRect done = tile->Done, want = Bounding(done, need);
    if (IsEmpty(done)) {
        MarkArea(*tile, whole.Left, whole.Top, want);
    } else {
        const int doneRight = done.Left + done.Width, doneBottom = done.Top + done.Height;
        for (const TPictureRect& area :
             {TPictureRect{want.Left, want.Top, want.Width, done.Top - want.Top},
              TPictureRect{want.Left, doneBottom, want.Width, want.Top + want.Height - doneBottom},
              TPictureRect{want.Left, done.Top, done.Left - want.Left, done.Height},
              TPictureRect{doneRight, done.Top, want.Left + want.Width - doneRight, done.Height}})
            if (!IsEmpty(area)) MarkArea(*tile, whole.Left, whole.Top, area);
    }
    tile->Done = want;
    return tile;
}

std::shared_ptr<const TMarkerLayer::TTile> TMarkerLayer::TileAt(int column, int row,
                                                                const TPictureRect& need) const {
    const std::uint64_t key = static_cast<std::uint64_t>(static_cast<std::uint32_t>(row)) << 32 |
                              static_cast<std::uint32_t>(column);
    const int left = column * TileSide, top = row * TileSide;
    const TPictureRect whole{left, top, std::min(TileSide, FWidth - left), std::min(TileSide, FHeight - top)};
    std::shared_ptr<const TTile> kept;
    bool known = false;
    {
        const std::lock_guard lock(FTilesLock);
        if (const auto found = FTiles.find(key); found != FTiles.end()) {
            kept = found->second;
            known = true;
        }
    }
    if (known && (!kept || Contains(kept->Done, need))) return kept;
    if (!known) {
        // A tile that no marker reaches is known as such at once, from the bounds alone.
        std::vector<std::uint32_t> found;
        Find(whole.Left, whole.Top, whole.Width, whole.Height, found);
        if (found.empty()) {
            const std::lock_guard lock(FTilesLock);
            if (FTiles.emplace(key, nullptr).second) FTileBytes += 64;
            return nullptr;
        }
    }
    // Made outside the lock: another thread may draw the same tile meanwhile, to the same bits.
    std::shared_ptr<TTile> tile = Grown(kept, whole, need);
    const std::size_t bytes = tile->Bits.size() * sizeof(std::uint64_t) + sizeof(TTile) + 64;
    const std::lock_guard lock(FTilesLock);
    if (!kept && FTileBytes + bytes > TileBudget) {
        FTiles.clear();
        FTileBytes = 0;
    }
    auto& entry = FTiles[key];
    if (!entry) FTileBytes += bytes;
    entry = tile;
    return tile;
}

void TMarkerLayer::Draw(TBitmap& target, int left, int top, const TPictureRect& clip) const {
    if (!MarkerDrawable(target) || clip.Width <= 0 || clip.Height <= 0) return;
    const int x0 = std::max(clip.Left, 0), y0 = std::max(clip.Top, 0);
    const auto x1 =
        static_cast<int>(std::min<long long>(static_cast<long long>(clip.Left) + clip.Width, FWidth));
    const auto y1 =
        static_cast<int>(std::min<long long>(static_cast<long long>(clip.Top) + clip.Height, FHeight));
    if (x0 >= x1 || y0 >= y1) return;
    const TPen pen(target);
    for (int row = y0 / TileSide; row <= (y1 - 1) / TileSide; ++row)
        for (int column = x0 / TileSide; column <= (x1 - 1) / TileSide; ++column) {
            const int tileLeft = column * TileSide, tileTop = row * TileSide;
            const TPictureRect need =
                Intersection({x0, y0, x1 - x0, y1 - y0}, {tileLeft, tileTop, TileSide, TileSide});
            const std::shared_ptr<const TTile> tile = TileAt(column, row, need);
            if (!tile) continue;
            // The tile's columns inside the clip, as bits of its two words.
            const int from = std::max(x0, tileLeft) - tileLeft,
                      to = std::min(x1, tileLeft + TileSide) - tileLeft;
            for (int y = std::max(y0, tileTop); y < std::min(y1, tileTop + TileSide); ++y) {
                const std::uint64_t* words =
                    tile->Bits.data() + static_cast<std::size_t>(y - tileTop) * TTile::Words;
                std::uint8_t* line = target.ScanLine(y - top);
                for (int w = from / 64; w <= (to - 1) / 64; ++w) {
                    std::uint64_t drawn = words[w];
                    if (from > w * 64) drawn &= ~std::uint64_t{0} << (from - w * 64);
                    if (to < (w + 1) * 64) drawn &= ~(~std::uint64_t{0} << (to - w * 64));
                    for (; drawn != 0; drawn &= drawn - 1)
                        pen.Plot(line, tileLeft + w * 64 + std::countr_zero(drawn) - left);
                }
            }
        }
}

void TMarkerLayer::Draw(TBitmap& tile, int left, int top) const {
    Draw(tile, left, top, {left, top, tile.Width(), tile.Height()});
}

} // namespace skarnel
