// The markers of a level picture drawn one rectangle at a time, as the window needs them.
#pragma once

#include "platform/TBitmap.h"
#include "render/LabelRaster.h"
#include "render/MarkerIndex.h"
#include "view/LevelView.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>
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
// overlay. What the markers leave on each tile of the picture is kept as one bit a pixel once a
// rectangle has needed it, so a picture drawn again costs its marked pixels, not its labels.
class TMarkerLayer final : public TLevelOverlay {
public:
    // `markers` in database order, positions in the coordinates of a picture of pictureWidth × pictureHeight.
    // The names' bytes must outlive the layer.
    TMarkerLayer(std::vector<TMarkerPlace> markers, int pictureWidth, int pictureHeight);
    // The same with each label's bound measured beforehand (TLabelRaster::ReachBound of the
    // marker's name and size), one for each marker: a world's names are measured once for all of
    // its levels.
    TMarkerLayer(std::vector<TMarkerPlace> markers, const std::vector<TLabelReach>& reaches, int pictureWidth,
                 int pictureHeight);
    // Draws onto `target`, whose pixel (0, 0) is picture pixel (left, top), the markers' pixels
    // inside `clip` (picture coordinates): exactly what drawing every marker once on the whole
    // picture, in database order, would leave there; markers and label parts are cut at the clip's
    // and the picture's edges. 24-bit and 8-bit targets. Several threads may draw at once (into
    // different targets); labels' pixels are kept in TLabelCache::Shared(), rendered when a
    // rectangle first needs them, and the tiles' marked pixels in the layer.
    void Draw(TBitmap& target, int left, int top, const TPictureRect& clip) const override;
    // The same over the whole of `tile`.
    void Draw(TBitmap& tile, int left, int top) const;

    // The markers that may draw into the rectangle, in database order: indices into Markers().
    void Find(int left, int top, int width, int height, std::vector<std::uint32_t>& found) const;

    const std::vector<TMarkerPlace>& Markers() const { return FMarkers; }
    int PictureWidth() const { return FWidth; }
    int PictureHeight() const { return FHeight; }

    // Pixels on a side of the tiles whose marked pixels are kept.
    static constexpr int TileSide = 128;
    // What the kept tiles may take before they are all given up.
    static constexpr std::size_t TileBudget = std::size_t{2} << 20;

private:
    // A tile's marked pixels within Done (picture coordinates, inside the tile): bit x % 64 of word
    // x / 64 of row y is pixel (x, y) from the tile's corner. A rectangle that needs more of the tile
    // makes a new one with the rest drawn, so no label is rendered before a rectangle reaches it.
    struct TTile {
        static constexpr int Words = TileSide / 64;
        TPictureRect Done;
        std::vector<std::uint64_t> Bits;
    };
    // The tile holding at least `need` (within it); null when no marker reaches the tile.
    std::shared_ptr<const TTile> TileAt(int column, int row, const TPictureRect& need) const;
    // A copy of `kept` (or a blank tile when null) of the tile `whole` that holds `need` as well.
    std::shared_ptr<TTile> Grown(const std::shared_ptr<const TTile>& kept, const TPictureRect& whole,
                                 const TPictureRect& need) const;
    // Marks what the markers meeting `area` (within the tile at tileLeft, tileTop) leave there.
    void MarkArea(TTile& tile, int tileLeft, int tileTop, const TPictureRect& area) const;

    std::vector<TMarkerPlace> FMarkers;
    int FWidth, FHeight;
    TMarkerIndex FIndex;
    mutable std::mutex FTilesLock;
    mutable std::unordered_map<std::uint64_t, std::shared_ptr<const TTile>> FTiles;
    mutable std::size_t FTileBytes = 0;
};

} // namespace skarnel
