// A level's picture cut into square tiles from its top-left corner, as a published site holds it
// (docs/site.md): the last column and row are narrower and lower when the side is not a multiple.
#pragma once

#include "view/Color.h"

#include <algorithm>

namespace skarnel {

inline constexpr int SiteTileSide = 256;

struct TTileGrid {
    TPictureSize Size;
    int Side = SiteTileSide;

    int Columns() const { return (Size.Width + Side - 1) / Side; }
    int Rows() const { return (Size.Height + Side - 1) / Side; }
    long long Count() const { return static_cast<long long>(Columns()) * Rows(); }
    // Tile (column, row): the picture's pixels [Side column, min(Side column + Side, width)) ×
    // [Side row, min(Side row + Side, height)).
    TPictureRect Rect(int column, int row) const {
        const int left = column * Side, top = row * Side;
        return {left, top, std::min(Side, Size.Width - left), std::min(Side, Size.Height - top)};
    }
    // Tiles are counted row by row from the top-left.
    TPictureRect RectAt(long long index) const {
        return Rect(static_cast<int>(index % Columns()), static_cast<int>(index / Columns()));
    }
};

} // namespace skarnel
