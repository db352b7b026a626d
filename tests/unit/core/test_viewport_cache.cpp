// The viewport cache without a window: what it holds always equals the level view drawn whole,
// and it computes only the pixels it did not hold.
#include "view/LevelView.h"
#include "view/ViewportCache.h"

#include "GTestHelpers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace skarnel {
namespace {

using test::CaseName;
using test::SamePicture;

// A stand-in for the markers: marks every picture pixel on a diagonal pattern with one value, so
// any rectangle cut wrongly, drawn twice at another offset or left out shows.
class TStripes final : public TLevelOverlay {
public:
    explicit TStripes(std::uint8_t value, int period = 7) : FValue(value), FPeriod(period) {}
    void Draw(TBitmap& target, int left, int top, const TPictureRect& clip) const override {
        const int bpp = target.BytesPerPixel();
        for (int y = clip.Top; y < clip.Top + clip.Height; ++y)
            for (int x = clip.Left; x < clip.Left + clip.Width; ++x)
                if ((x + 2 * y) % FPeriod == 0)
                    for (int b = 0; b < bpp; ++b)
                        target.ScanLine(y - top)[static_cast<std::size_t>(x - left) * bpp + b] = FValue;
    }

private:
    std::uint8_t FValue;
    int FPeriod;
};

TBitmap RandomMap(int w, int h, TPixelFormat format, std::uint32_t seed) {
    std::mt19937 rng(seed);
    TBitmap map(w, h, format);
    if (format == TPixelFormat::pf8bit) {
        std::vector<TPaletteEntry> palette(256);
        for (std::size_t i = 0; i < palette.size(); ++i)
            palette[i] = 0xFF000000u | static_cast<TPaletteEntry>(i * 0x010203u);
        map.SetPalette(palette);
    }
    for (int y = 0; y < h; ++y)
        for (std::size_t i = 0; i < map.Stride(); ++i)
            map.ScanLine(y)[i] = static_cast<std::uint8_t>(rng());
    return map;
}

TBitmap Cut(const TBitmap& picture, const TPictureRect& r) {
    TBitmap part(r.Width, r.Height, picture.PixelFormat());
    part.SetPalette(picture.Palette());
    const int bpp = picture.BytesPerPixel();
    for (int y = 0; y < r.Height; ++y)
        for (int x = 0; x < r.Width * bpp; ++x)
            part.ScanLine(y)[x] = picture.ScanLine(r.Top + y)[static_cast<std::size_t>(r.Left) * bpp + x];
    return part;
}

// What the cache holds equals the view's whole picture there.
testing::AssertionResult HoldsTheView(TViewportCache& cache, TBitmap& held) {
    const TBitmap whole = cache.View().Picture();
    const TBitmap expected = Cut(whole, cache.Held());
    return SamePicture(Cut(held, {0, 0, cache.Held().Width, cache.Held().Height}), expected);
}

// Level 4 (2×) of a 40 × 30 map: an 80 × 60 picture with a 20 × 15 viewport.
constexpr int MapWidth = 40, MapHeight = 30, ViewW = 20, ViewH = 15;

TLevelView ViewOf(const TBitmap& map, int level = 4) {
    TLevelView view = TLevelView::Of(map, map.PixelFormat(), level);
    view.Overlay = std::make_shared<TStripes>(0x5A);
    return view;
}

struct MoveCase {
    std::string desc;
    TPictureRect first;     // the visible part painted first
    TPictureRect second;    // the visible part painted next, all of it exposed
    TPictureRect held;      // what the cache then holds
    std::uint64_t computed; // pixels the second paint computes
};

class ViewportCacheMoves : public testing::TestWithParam<MoveCase> {};

TEST_P(ViewportCacheMoves, ComputesOnlyWhatItDidNotHold) {
    const MoveCase& c = GetParam();
    for (const TPixelFormat format : {TPixelFormat::pf24bit, TPixelFormat::pf8bit}) {
        const TBitmap map = RandomMap(MapWidth, MapHeight, format, 11);
        TViewportCache cache;
        cache.Show(ViewOf(map));
        cache.Hold(c.first, c.first);
        const std::uint64_t before = cache.PixelsComputed();
        TBitmap& held = cache.Hold(c.second, c.second);
        EXPECT_EQ(cache.PixelsComputed() - before, c.computed) << int(format);
        EXPECT_EQ(cache.Held(), c.held) << int(format);
        EXPECT_TRUE(HoldsTheView(cache, held)) << int(format);
    }
}

constexpr TPictureRect Middle{30, 20, ViewW, ViewH};

INSTANTIATE_TEST_SUITE_P(
    Table, ViewportCacheMoves,
    testing::Values(
        MoveCase{"repaint without movement", Middle, Middle, Middle, 0},
        MoveCase{"one line down", Middle, {30, 21, ViewW, ViewH}, {30, 21, ViewW, ViewH}, ViewW},
        MoveCase{"one line up", Middle, {30, 19, ViewW, ViewH}, {30, 19, ViewW, ViewH}, ViewW},
        MoveCase{"one column left", Middle, {29, 20, ViewW, ViewH}, {29, 20, ViewW, ViewH}, ViewH},
        MoveCase{"one column right", Middle, {31, 20, ViewW, ViewH}, {31, 20, ViewW, ViewH}, ViewH},
        MoveCase{"diagonal", Middle, {33, 22, ViewW, ViewH}, {33, 22, ViewW, ViewH}, ViewW* ViewH - 17 * 13},
        MoveCase{"strips on every side", Middle, {27, 18, 26, 19}, {27, 18, 26, 19}, 26 * 19 - ViewW* ViewH},
        MoveCase{"a part of what is held", Middle, {35, 25, 5, 5}, Middle, 0},
        MoveCase{"a move larger than the viewport",
                 {0, 0, ViewW, ViewH},
                 {55, 40, ViewW, ViewH},
                 {55, 40, ViewW, ViewH},
                 ViewW* ViewH},
        MoveCase{"cut at the picture's corner", Middle, {70, 50, ViewW, ViewH}, {70, 50, 10, 10}, 100},
        MoveCase{"wholly off the picture", Middle, {90, 70, ViewW, ViewH}, Middle, 0}),
    CaseName);

// A paint of a small exposed area keeps the rest of the visible part too: the next paint of it
// computes nothing.
TEST(ViewportCache, HoldsTheVisiblePartAroundAnExposedArea) {
    const TBitmap map = RandomMap(MapWidth, MapHeight, TPixelFormat::pf24bit, 3);
    TViewportCache cache;
    cache.Show(ViewOf(map));
    cache.Hold({32, 22, 4, 4}, Middle);
    EXPECT_EQ(cache.Held(), Middle);
    const std::uint64_t before = cache.PixelsComputed();
    TBitmap& held = cache.Hold(Middle, Middle);
    EXPECT_EQ(cache.PixelsComputed(), before);
    EXPECT_TRUE(HoldsTheView(cache, held));
}

// A new level (or map) drops what was held: nothing of the old level may show.
TEST(ViewportCache, ALevelChangeComputesTheViewportAnew) {
    const TBitmap map = RandomMap(MapWidth, MapHeight, TPixelFormat::pf24bit, 5);
    for (const int level : {0, 2, 3, 5}) {
        TViewportCache cache;
        cache.Show(ViewOf(map, 4));
        cache.Hold({0, 0, ViewW, ViewH}, {0, 0, ViewW, ViewH});
        cache.Show(ViewOf(map, level));
        const std::uint64_t before = cache.PixelsComputed();
        TBitmap& held = cache.Hold({0, 0, ViewW, ViewH}, {0, 0, ViewW, ViewH});
        EXPECT_EQ(cache.PixelsComputed() - before, std::uint64_t{ViewW * ViewH}) << level;
        EXPECT_EQ(cache.View().Level, level);
        EXPECT_TRUE(HoldsTheView(cache, held)) << level;
    }
}

// Pixels held without an overlay take the one that arrives (the places come after level 0 at
// start-up) without being computed again; pixels held with an overlay are not drawn over by
// another, they are computed anew.
TEST(ViewportCache, AnOverlayChangeKeepsOnlyPixelsDrawnWithout) {
    const TBitmap map = RandomMap(MapWidth, MapHeight, TPixelFormat::pf24bit, 7);
    TViewportCache cache;
    cache.Show(TLevelView::Of(map, map.PixelFormat(), 4));
    cache.Hold(Middle, Middle);
    std::uint64_t before = cache.PixelsComputed();
    cache.SetOverlay(std::make_shared<TStripes>(0x11));
    TBitmap* held = &cache.Hold(Middle, Middle);
    EXPECT_EQ(cache.PixelsComputed(), before);
    EXPECT_TRUE(HoldsTheView(cache, *held));

    cache.SetOverlay(std::make_shared<TStripes>(0x22, 5));
    held = &cache.Hold(Middle, Middle);
    EXPECT_EQ(cache.PixelsComputed() - before, std::uint64_t{ViewW * ViewH});
    EXPECT_TRUE(HoldsTheView(cache, *held));

    before = cache.PixelsComputed();
    cache.SetOverlay(nullptr);
    held = &cache.Hold(Middle, Middle);
    EXPECT_EQ(cache.PixelsComputed() - before, std::uint64_t{ViewW * ViewH});
    EXPECT_TRUE(HoldsTheView(cache, *held));
}

// The start-up's seed is the level's top-left without overlay: painted at once, overlay and all.
TEST(ViewportCache, ASeedIsHeldAndTakesTheOverlay) {
    const TBitmap map = RandomMap(MapWidth, MapHeight, TPixelFormat::pf8bit, 9);
    TBitmap seed;
    ResampleRect(map, seed, 0, map.PixelFormat(), {0, 0, 12, 9});
    TViewportCache cache;
    cache.Show(ViewOf(map, 0), std::move(seed));
    const TPictureRect corner{0, 0, 12, 9};
    TBitmap& held = cache.Hold(corner, corner);
    EXPECT_EQ(cache.PixelsComputed(), 0u);
    EXPECT_EQ(cache.Held(), corner);
    EXPECT_TRUE(HoldsTheView(cache, held));
}

// The map at its own size (start-up without level 0) is the map, whatever its format.
TEST(ViewportCache, TheFullSizeViewIsTheMap) {
    for (const TPixelFormat format : {TPixelFormat::pf24bit, TPixelFormat::pf8bit, TPixelFormat::pf32bit}) {
        const TBitmap map = RandomMap(13, 7, format, 13);
        TViewportCache cache;
        cache.Show(TLevelView::FullSize(map));
        const TPictureRect all{0, 0, 13, 7};
        TBitmap& held = cache.Hold(all, all);
        EXPECT_TRUE(SamePicture(held, map)) << int(format);
    }
}

TEST(ViewportCache, AnEmptyViewHoldsNothing) {
    TViewportCache cache;
    cache.Hold(Middle, Middle);
    EXPECT_EQ(cache.Held(), TPictureRect{});
    EXPECT_EQ(cache.PixelsComputed(), 0u);
}

} // namespace
} // namespace skarnel
