/*
 * Builds a uniform grid over the picture and answers which markers' bounds meet a rectangle. The
 * constructor cuts the bounds to the picture, counts the entries of each cell, turns the counts
 * into start offsets and then fills one shared array. Find walks the cells under the rectangle,
 * takes each marker once and sorts the result. Nothing changes after construction, and Find writes
 * only to the caller's vector.
 */
#include "render/MarkerIndex.h"

#include <algorithm>

namespace skarnel {

namespace {

// A window's worth of cells holds a few dozen markers where places crowd; a picture of a large
// level gets larger cells so that the grid stays small beside the markers.
constexpr int SmallestCell = 128;
constexpr long long MaxCells = 1 << 18;

} // namespace

TMarkerIndex::TMarkerIndex(const std::vector<TMarkerRect>& bounds, int pictureWidth, int pictureHeight)
    : FWidth(std::max(pictureWidth, 0)), FHeight(std::max(pictureHeight, 0)), FCell(SmallestCell) {
    // Cells in the grid, partial ones at the right and bottom edges included, counted in 64 bits
    // so that the product cannot overflow.
    const auto cells = [&](int cell) {
        return (static_cast<long long>(FWidth) + cell - 1) / cell *
               ((static_cast<long long>(FHeight) + cell - 1) / cell);
    };
    // A picture of 100000 × 100000 would need 782 × 782 = 611524 cells of 128 pixels, over the
    // limit of 262144; at 256 pixels it needs 391 × 391 = 152881, so doubling stops there.
    while (cells(FCell) > MaxCells)
        FCell *= 2;
    FColumns = (FWidth + FCell - 1) / FCell;
    FRows = (FHeight + FCell - 1) / FCell;

    // Each marker's cut to the picture, or an empty one off it.
    FBounds.reserve(bounds.size());
    for (const TMarkerRect& b : bounds) {
        const TBounds cut{static_cast<std::int32_t>(std::clamp<long long>(b.Left, 0, FWidth)),
                          static_cast<std::int32_t>(std::clamp<long long>(b.Top, 0, FHeight)),
                          static_cast<std::int32_t>(std::clamp<long long>(b.Right, 0, FWidth)),
                          static_cast<std::int32_t>(std::clamp<long long>(b.Bottom, 0, FHeight))};
        // Markers off the picture keep an empty entry, so that an index into FBounds is still the
        // marker's number.
        FBounds.push_back(cut.Left < cut.Right && cut.Top < cut.Bottom ? cut : TBounds{0, 0, 0, 0});
    }
    // Counted, then listed: one array for all cells.
    const auto forEachCell = [&](const TBounds& b, auto&& visit) {
        // Needed because (0 - 1) / FCell rounds to 0: without it an empty entry would be listed in
        // cell 0.
        if (b.Left >= b.Right) return;
        for (int row = b.Top / FCell; row <= (b.Bottom - 1) / FCell; ++row)
            for (int column = b.Left / FCell; column <= (b.Right - 1) / FCell; ++column)
                visit(static_cast<std::size_t>(row) * static_cast<std::size_t>(FColumns) +
                      static_cast<std::size_t>(column));
    };
    FStart.assign(static_cast<std::size_t>(FColumns) * static_cast<std::size_t>(FRows) + 1, 0);
    // Each count goes one slot ahead, so the running sum leaves a cell's start in its own slot:
    // counts 2, 0, 3 become 0, 2, 2, 5.
    for (const TBounds& b : FBounds)
        forEachCell(b, [&](std::size_t cell) { ++FStart[cell + 1]; });
    for (std::size_t c = 1; c < FStart.size(); ++c)
        FStart[c] += FStart[c - 1];
    FMarkers.resize(FStart.back());
    // The next free slot of each cell; filling in marker order keeps every cell's list ascending.
    std::vector<std::uint32_t> next(FStart.begin(), FStart.end() - 1);
    for (std::size_t i = 0; i < FBounds.size(); ++i)
        forEachCell(FBounds[i],
                    [&](std::size_t cell) { FMarkers[next[cell]++] = static_cast<std::uint32_t>(i); });
}

void TMarkerIndex::Find(const TMarkerRect& rect, std::vector<std::uint32_t>& found) const {
    found.clear();
    // Cutting the rectangle to the picture also keeps the cell numbers below within the grid.
    const long long left = std::max(rect.Left, 0LL), top = std::max(rect.Top, 0LL);
    const long long right = std::min<long long>(rect.Right, FWidth),
                    bottom = std::min<long long>(rect.Bottom, FHeight);
    if (left >= right || top >= bottom) return;
    const auto firstRow = static_cast<int>(top / FCell), lastRow = static_cast<int>((bottom - 1) / FCell);
    const auto firstColumn = static_cast<int>(left / FCell),
               lastColumn = static_cast<int>((right - 1) / FCell);
    for (int row = firstRow; row <= lastRow; ++row)
        for (int column = firstColumn; column <= lastColumn; ++column) {
            const std::size_t cell = static_cast<std::size_t>(row) * static_cast<std::size_t>(FColumns) +
                                     static_cast<std::size_t>(column);
            for (std::uint32_t at = FStart[cell]; at < FStart[cell + 1]; ++at) {
                const std::uint32_t i = FMarkers[at];
                const TBounds& b = FBounds[i];
                // A marker listed in several of these cells is taken in the first of them only.
                const int ownRow = std::max(b.Top / FCell, firstRow),
                          ownColumn = std::max(b.Left / FCell, firstColumn);
                // For a marker over columns 0 to 2 and a search over columns 1 to 3, ownColumn is
                // 1, so its entry in column 2 is passed over.
                if (row != ownRow || column != ownColumn) continue;
                // Sharing a cell does not mean touching, so the bounds themselves are compared.
                if (b.Left < right && b.Right > left && b.Top < bottom && b.Bottom > top) found.push_back(i);
            }
        }
    // Cells are visited row by row, which mixes the markers' order; sorting restores it.
    std::sort(found.begin(), found.end());
}

} // namespace skarnel
