// Which markers of a picture may draw into a rectangle of it, without looking at the others.
#pragma once

#include <cstdint>
#include <vector>

namespace skarnel {

// [Left, Right) × [Top, Bottom) in picture coordinates.
struct TMarkerRect {
    long long Left, Top, Right, Bottom;
};

// A grid over the picture: each marker is listed in every cell that the rectangle it may draw into
// touches, so a rectangle's markers are found among those of the cells under it.
class TMarkerIndex {
public:
    // bounds[i] holds every pixel marker i may draw; markers wholly off the picture are left out.
    TMarkerIndex(const std::vector<TMarkerRect>& bounds, int pictureWidth, int pictureHeight);

    // The markers whose bounds meet `rect`, ascending, into `found` (emptied first).
    void Find(const TMarkerRect& rect, std::vector<std::uint32_t>& found) const;

private:
    struct TBounds {
        std::int32_t Left, Top, Right, Bottom; // cut to the picture
    };
    int FWidth, FHeight;
    int FCell; // pixels on a side
    int FColumns, FRows;
    std::vector<TBounds> FBounds;
    std::vector<std::uint32_t> FStart;   // cell c lists FMarkers[FStart[c] .. FStart[c + 1])
    std::vector<std::uint32_t> FMarkers; // ascending within a cell
};

} // namespace skarnel
