// TViewportCache: the pixels of a level last painted, kept so that a repaint, a re-exposed window
// or a scroll computes only what it did not hold already. Qt-free: the window asks it for a
// rectangle and paints what it holds. docs/drawing.md has its memory bound.
#pragma once

#include "platform/TBitmap.h"
#include "view/LevelView.h"

#include <cstdint>
#include <memory>

namespace skarnel {

class TViewportCache {
public:
    // Shows `view`, dropping what was held. `seed`, if not empty, holds the level's pixels (without
    // overlay) of its top-left rectangle of the seed's size, computed beforehand.
    void Show(TLevelView view, TBitmap&& seed = {});
    // Replaces the overlay of the level shown. Pixels held without one take the new overlay as they
    // are (it goes over them either way); pixels held with one are dropped.
    void SetOverlay(std::shared_ptr<const TLevelOverlay> overlay);

    // Makes the cache hold `area` and, where it can, the rest of `visible` (both in picture
    // coordinates, cut to the picture), computing only what it did not hold: the part it keeps is
    // copied, the strips around it are drawn straight into the next cache. Returns the pixels held;
    // Held() tells where they lie in the picture. Nothing is held for an empty view.
    TBitmap& Hold(const TPictureRect& area, const TPictureRect& visible);
    const TPictureRect& Held() const { return FHeld; }

    const TLevelView& View() const { return FView; }
    // How many pixels have been computed so far: what the cache spares shows here.
    std::uint64_t PixelsComputed() const { return FPixelsComputed; }

private:
    TLevelView FView;
    // The pixels of FHeld, overlay included when FOverlaid. Never more than the rectangle bounding
    // the visible part and one asked-for area, and FNext no more.
    TBitmap FPixels;
    TPictureRect FHeld;
    bool FOverlaid = false;
    TBitmap FNext; // the next cache, the kept part copied and the strips drawn into it
    std::uint64_t FPixelsComputed = 0;
};

// Rectangle arithmetic in picture coordinates; an empty rectangle is one with no pixels.
bool IsEmpty(const TPictureRect& r);
TPictureRect Intersection(const TPictureRect& a, const TPictureRect& b);
// The smallest rectangle holding both (an empty one adds nothing).
TPictureRect Bounding(const TPictureRect& a, const TPictureRect& b);
bool Contains(const TPictureRect& outer, const TPictureRect& inner);

} // namespace skarnel
