// The cache keeps the part of the old rectangle that the new one shares and computes the strips
// around it, each pixel once, into the bitmap that becomes the cache.
#include "view/ViewportCache.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace skarnel {

// Holds one rectangle of a level's picture ready drawn, with rectangle arithmetic in picture
// coordinates to decide what can be reused. FPixels has the pixels, FHeld tells which rectangle of
// the picture they are, and FOverlaid whether the overlay is already drawn into them; the three
// must change together. Show starts a view, SetOverlay changes what lies over it, and Hold makes
// an area available. Setting FHeld to empty is how pixels are discarded.
bool IsEmpty(const TPictureRect& r) {
    return r.Width <= 0 || r.Height <= 0;
}

TPictureRect Intersection(const TPictureRect& a, const TPictureRect& b) {
    const int left = std::max(a.Left, b.Left), top = std::max(a.Top, b.Top);
    // The edges are summed in long long because Left + Width may exceed int. Edges are exclusive,
    // so columns 0..9 and 10..19 give right 10 <= left 10: touching rectangles share nothing.
    const long long right = std::min<long long>(static_cast<long long>(a.Left) + a.Width,
                                                static_cast<long long>(b.Left) + b.Width);
    const long long bottom = std::min<long long>(static_cast<long long>(a.Top) + a.Height,
                                                 static_cast<long long>(b.Top) + b.Height);
    if (right <= left || bottom <= top) return {};
    return {left, top, static_cast<int>(right - left), static_cast<int>(bottom - top)};
}

TPictureRect Bounding(const TPictureRect& a, const TPictureRect& b) {
    // An empty rectangle has no say in the result; otherwise its corner would stretch the bounds.
    if (IsEmpty(a)) return b;
    if (IsEmpty(b)) return a;
    const int left = std::min(a.Left, b.Left), top = std::min(a.Top, b.Top);
    const long long right = std::max<long long>(static_cast<long long>(a.Left) + a.Width,
                                                static_cast<long long>(b.Left) + b.Width);
    const long long bottom = std::max<long long>(static_cast<long long>(a.Top) + a.Height,
                                                 static_cast<long long>(b.Top) + b.Height);
    return {left, top, static_cast<int>(right - left), static_cast<int>(bottom - top)};
}

bool Contains(const TPictureRect& outer, const TPictureRect& inner) {
    // An empty `inner` lies in any `outer`, even an empty one, so Hold also checks that something
    // is held.
    return IsEmpty(inner) || Intersection(outer, inner) == inner;
}

namespace {

// Copies `area` of `from` (whose top-left is `fromOrigin` in picture coordinates) to `to` (whose
// top-left is `toOrigin`).
void CopyArea(const TBitmap& from, const TPictureRect& fromOrigin, TBitmap& to, const TPictureRect& toOrigin,
              const TPictureRect& area) {
    // `area` must lie within both rectangles. With area.Left 120, fromOrigin.Left 100 and
    // toOrigin.Left 110, pixel 20 of a source row goes to pixel 10 of the target row.
    const int bpp = from.BytesPerPixel();
    const auto bytes = static_cast<std::size_t>(area.Width) * bpp;
    for (int y = area.Top; y < area.Top + area.Height; ++y)
        std::memcpy(to.ScanLine(y - toOrigin.Top) + static_cast<std::size_t>(area.Left - toOrigin.Left) * bpp,
                    from.ScanLine(y - fromOrigin.Top) +
                        static_cast<std::size_t>(area.Left - fromOrigin.Left) * bpp,
                    bytes);
}

} // namespace

void TViewportCache::Show(TLevelView view, TBitmap&& seed) {
    FView = std::move(view);
    FHeld = {};
    FOverlaid = false;
    // A seed is taken as the picture's top-left corner, so it must fit the picture and have its
    // format. Without one nothing is held, and the next Hold draws all it needs.
    if (!FView.Empty() && !seed.Empty() && seed.Width() <= FView.Size.Width &&
        seed.Height() <= FView.Size.Height && seed.PixelFormat() == FView.PixelFormat()) {
        FPixels = std::move(seed);
        FHeld = {0, 0, FPixels.Width(), FPixels.Height()};
        // The seed has no overlay: one set with the view goes over it now.
        if (FView.Overlay) FView.Overlay->Draw(FPixels, 0, 0, FHeld);
        FOverlaid = FView.Overlay != nullptr;
    }
}

void TViewportCache::SetOverlay(std::shared_ptr<const TLevelOverlay> overlay) {
    FView.Overlay = std::move(overlay);
    if (IsEmpty(FHeld)) return;
    if (FOverlaid) {
        FHeld = {}; // the pixels carry the overlay they were drawn with
    } else if (FView.Overlay) {
        FView.Overlay->Draw(FPixels, FHeld.Left, FHeld.Top, FHeld);
        FOverlaid = true;
    }
}

TBitmap& TViewportCache::Hold(const TPictureRect& area, const TPictureRect& visible) {
    const TPictureRect picture{0, 0, FView.Size.Width, FView.Size.Height};
    if (FView.Empty()) {
        FHeld = {};
        return FPixels;
    }
    // Pixels without the overlay can't be kept beside strips that DrawInto draws with it.
    if (!FOverlaid && FView.Overlay) FHeld = {};
    const TPictureRect asked = Intersection(area, picture);
    // Only `area` decides whether to redraw; `visible` merely widens the new rectangle. The bitmap
    // returned starts at FHeld's corner, which need not be the corner of `area`.
    if (Contains(FHeld, asked) && !IsEmpty(FHeld)) return FPixels;
    const TPictureRect want = Intersection(Bounding(visible, area), picture);
    const TPictureRect keep = Intersection(FHeld, want);
    FNext.Reshape(want.Width, want.Height, FView.PixelFormat());
    FNext.SetPalette(FView.Palette());
    if (!IsEmpty(keep)) CopyArea(FPixels, FHeld, FNext, want, keep);
    // What the kept part leaves: the full-width bands above and below it, the sides beside it.
    std::array<TPictureRect, 4> strips{};
    if (IsEmpty(keep)) {
        strips[0] = want;
    } else {
        const int keepRight = keep.Left + keep.Width, keepBottom = keep.Top + keep.Height;
        // With want {0, 0, 100, 80} and keep {0, 20, 100, 60}, only the top band {0, 0, 100, 20}
        // has pixels: 2000 are computed instead of 8000.
        strips[0] = {want.Left, want.Top, want.Width, keep.Top - want.Top};
        strips[1] = {want.Left, keepBottom, want.Width, want.Top + want.Height - keepBottom};
        strips[2] = {want.Left, keep.Top, keep.Left - want.Left, keep.Height};
        strips[3] = {keepRight, keep.Top, want.Left + want.Width - keepRight, keep.Height};
    }
    for (const TPictureRect& strip : strips) {
        if (IsEmpty(strip)) continue;
        FView.DrawInto(FNext, strip.Left - want.Left, strip.Top - want.Top, strip);
        FPixelsComputed += static_cast<std::uint64_t>(strip.Width) * static_cast<std::uint64_t>(strip.Height);
    }
    // Swapping after the last strip leaves FPixels and FHeld matching if a draw throws; the old
    // bitmap becomes the next call's FNext.
    std::swap(FPixels, FNext);
    FHeld = want;
    FOverlaid = FView.Overlay != nullptr;
    return FPixels;
}

} // namespace skarnel
