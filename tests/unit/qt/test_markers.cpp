// Place markers: which tiers show at which level, the box pixels, the label mask and clipping.
#include "PictureMarkers.h"
#include "locations/Tiers.h"

#include "GuiApp.h"

#include "GTestHelpers.h"
#include "MarkerColour.h"

#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace skarnel {
namespace {

using test::CaseName;
using test::HasMarkerColour;

// ---- Visibility and label size ----------------------------------------------------------------

struct TierCase {
    const char* desc;
    std::int32_t tier;
    const char* visible; // one digit per level 0..6
    const char* large;
};

class MarkerStyleByTier : public testing::TestWithParam<TierCase> {};

TEST_P(MarkerStyleByTier, PerLevel) {
    const auto& c = GetParam();
    for (int level = 0; level < 7; ++level) {
        EXPECT_EQ(TierVisibleAtLevel(c.tier, level), c.visible[level] == '1') << "level " << level;
        EXPECT_EQ(LargeLabel(c.tier, level), c.large[level] == '1') << "level " << level;
    }
    EXPECT_FALSE(TierVisibleAtLevel(c.tier, -1));
    EXPECT_FALSE(TierVisibleAtLevel(c.tier, 7));
}

INSTANTIATE_TEST_SUITE_P(
    Tiers, MarkerStyleByTier,
    testing::Values(TierCase{"tier 0", 0, "1111111", "0001111"}, TierCase{"tier 1", 1, "0111111", "0000000"},
                    TierCase{"tier 2", 2, "0001111", "0000000"}, TierCase{"tier 3", 3, "0000011", "0000000"},
                    TierCase{"tier 4", 4, "0000001", "0000000"}, TierCase{"tier 5", 5, "0000000", "0000000"},
                    TierCase{"tier minus 1", -1, "0111111", "0000000"},
                    TierCase{"smallest tier", INT32_MIN, "0111111", "0000000"},
                    TierCase{"largest tier", INT32_MAX, "0000000", "0000000"}),
    CaseName);

// ---- Drawing ----------------------------------------------------------------------------------

// A 24-bit picture with a pattern that never holds the pen colour (every byte below 128).
TBitmap Picture24(int width, int height) {
    TBitmap p(width, height, TPixelFormat::pf24bit);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = p.ScanLine(y);
        for (int x = 0; x < width; ++x) {
            row[3 * x] = static_cast<std::uint8_t>((x * 7 + y) & 0x7F);
            row[3 * x + 1] = static_cast<std::uint8_t>((y * 5 + x) & 0x7F);
            row[3 * x + 2] = static_cast<std::uint8_t>((x + y) & 0x7F);
        }
    }
    return p;
}

bool Same(const TBitmap& a, const TBitmap& b, int x, int y) {
    const int n = a.BytesPerPixel();
    for (int i = 0; i < n; ++i)
        if (a.ScanLine(y)[n * x + i] != b.ScanLine(y)[n * x + i]) return false;
    return true;
}

bool OnBoxOutline(long long x, long long y, long long bx, long long by) {
    if (x < bx || x > bx + 4 || y < by || y > by + 4) return false;
    return x == bx || x == bx + 4 || y == by || y == by + 4;
}

// Draws `rounds` times `labels` random markers (names from `name`, places from `left` and `top` to
// 5 pixels past the picture's far edges, either size) with the shaped-once path and with the
// painter's own text path, each round on a fresh picture of both formats, and expects the same
// pixels everywhere.
void ExpectShapedOnceDrawsAsThePainterText(std::uint32_t seed, int width, int height, int rounds, int labels,
                                           int left, int top,
                                           const std::function<std::string(std::mt19937&)>& name) {
    std::mt19937 rng(seed);
    for (const TPixelFormat format : {TPixelFormat::pf24bit, TPixelFormat::pf8bit}) {
        SCOPED_TRACE(format == TPixelFormat::pf24bit ? "24-bit" : "8-bit");
        TBitmap reference(width, height, format);
        if (format == TPixelFormat::pf8bit) reference.SetPalette({0xFF000000, 0xFFFAF096, 0xFF808080});
        for (int round = 0; round < rounds; ++round) {
            TBitmap painted = reference;
            TBitmap shaped = reference;
            {
                TMarkerPainter byPainter(painted, TMarkerPainter::TLabelPath::PainterText);
                TMarkerPainter byGlyphs(shaped, TMarkerPainter::TLabelPath::ShapedOnce);
                for (int label = 0; label < labels; ++label) {
                    const std::string text = name(rng);
                    const int x = std::uniform_int_distribution<int>(left, width + 5)(rng);
                    const int y = std::uniform_int_distribution<int>(top, height + 5)(rng);
                    const bool large = std::uniform_int_distribution<int>(0, 1)(rng) == 1;
                    byPainter.Draw(x, y, text, large);
                    byGlyphs.Draw(x, y, text, large);
                }
            }
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    ASSERT_TRUE(Same(painted, shaped, x, y))
                        << "round " << round << ", first difference at " << x << "," << y;
        }
    }
}

// The extent of the pixels changed outside the box, as found by comparing with the original.
struct LabelPixels {
    int count = 0;
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
};

LabelPixels ChangedOutsideBox(const TBitmap& before, const TBitmap& after, int bx, int by) {
    LabelPixels l;
    for (int y = 0; y < after.Height(); ++y)
        for (int x = 0; x < after.Width(); ++x)
            if (!OnBoxOutline(x, y, bx, by) && !Same(before, after, x, y)) {
                ++l.count;
                l.left = std::min(l.left, x);
                l.top = std::min(l.top, y);
                l.right = std::max(l.right, x);
                l.bottom = std::max(l.bottom, y);
            }
    return l;
}

class MarkerDrawing : public testing::Test {
protected:
    static void SetUpTestSuite() { test::EnsureGuiApp(); }
};

TEST_F(MarkerDrawing, BoxIsTheOutlineOfFiveByFive) {
    const TBitmap before = Picture24(20, 16);
    TBitmap p = before;
    DrawMarker(p, 3, 4, "", false);
    for (int y = 0; y < p.Height(); ++y)
        for (int x = 0; x < p.Width(); ++x) {
            if (OnBoxOutline(x, y, 3, 4))
                EXPECT_TRUE(HasMarkerColour(p, x, y)) << x << "," << y;
            else
                EXPECT_TRUE(Same(before, p, x, y)) << x << "," << y;
        }
}

TEST_F(MarkerDrawing, LabelStartsRightOfAndBelowTheBoxInThePenColour) {
    const TBitmap before = Picture24(120, 50);
    TBitmap p = before;
    DrawMarker(p, 10, 8, "Tansy Town", false);
    for (int y = 0; y < p.Height(); ++y)
        for (int x = 0; x < p.Width(); ++x)
            if (!Same(before, p, x, y)) {
                EXPECT_TRUE(HasMarkerColour(p, x, y)) << "not the pen colour at " << x << "," << y;
            }
    for (int y = 8; y <= 12; ++y) // box interior and outline as drawn alone
        for (int x = 10; x <= 14; ++x)
            EXPECT_EQ(HasMarkerColour(p, x, y), OnBoxOutline(x, y, 10, 8)) << x << "," << y;

    const LabelPixels label = ChangedOutsideBox(before, p, 10, 8);
    EXPECT_GT(label.count, 20);
    EXPECT_GE(label.left, 15);
    EXPECT_GE(label.top, 13);
    EXPECT_LT(label.bottom, 13 + 14); // within one line of 11-pixel text
    EXPECT_GT(label.right, 15 + 30);  // ten characters are wider than 30 pixels
}

TEST_F(MarkerDrawing, LargeLabelIsTallerAndWider) {
    const TBitmap before = Picture24(200, 60);
    TBitmap regular = before, large = before;
    DrawMarker(regular, 2, 2, "Emberholt", false);
    DrawMarker(large, 2, 2, "Emberholt", true);
    const LabelPixels r = ChangedOutsideBox(before, regular, 2, 2);
    const LabelPixels l = ChangedOutsideBox(before, large, 2, 2);
    ASSERT_GT(r.count, 0);
    EXPECT_GT(l.bottom - l.top, r.bottom - r.top);
    EXPECT_GT(l.right - l.left, r.right - r.left);
    EXPECT_GT(l.count, r.count);
}

TEST_F(MarkerDrawing, NameIsShownDecoded) {
    // The same text as UTF-8 and as Windows-1252 bytes draws the same pixels.
    const TBitmap before = Picture24(150, 40);
    TBitmap utf8 = before, cp1252 = before;
    DrawMarker(utf8, 1, 1,
               "\xE2\x80\x9C"
               "Caf\xC3\xA9\xE2\x80\x9D",
               false);
    DrawMarker(cp1252, 1, 1,
               "\x93"
               "Caf\xE9\x94",
               false);
    EXPECT_TRUE(utf8 == cp1252);
    EXPECT_FALSE(utf8 == before);
}

TEST_F(MarkerDrawing, EightBitPictureGetsTheNearestPaletteIndex) {
    TBitmap p(60, 30, TPixelFormat::pf8bit);
    // Entries 2 and 3 are equally near the pen colour: the first of them wins.
    p.SetPalette({0xFF000000, 0xFFFFFFFF, 0xFFFAF096, 0xFFFAF096, 0xFF808080});
    for (int y = 0; y < p.Height(); ++y)
        for (int x = 0; x < p.Width(); ++x)
            p.ScanLine(y)[x] = 4;
    DrawMarker(p, 0, 0, "Fennow", false);
    int changed = 0;
    for (int y = 0; y < p.Height(); ++y)
        for (int x = 0; x < p.Width(); ++x) {
            const std::uint8_t v = p.ScanLine(y)[x];
            if (OnBoxOutline(x, y, 0, 0)) {
                EXPECT_EQ(v, 2) << x << "," << y;
            }
            if (v != 4) {
                EXPECT_EQ(v, 2) << x << "," << y;
                ++changed;
            }
        }
    EXPECT_GT(changed, 16 + 10); // the box and some of the label
}

TEST_F(MarkerDrawing, OtherPixelFormatsAreLeftAlone) {
    TBitmap p(20, 20, TPixelFormat::pf32bit);
    const TBitmap before = p;
    DrawMarker(p, 1, 1, "Wyk", false);
    EXPECT_TRUE(p == before);
}

// ---- Clipping ---------------------------------------------------------------------------------

constexpr int ClipW = 48, ClipH = 32;
constexpr int Margin = 200; // wider than any label below

struct ClipCase {
    const char* desc;
    int x, y;
    bool large;
};

class MarkerClipping : public MarkerDrawing, public testing::WithParamInterface<ClipCase> {};

// A clipped marker shows exactly the window of the same marker drawn unclipped.
TEST_P(MarkerClipping, ShowsTheWindowOfTheUnclippedMarker) {
    const auto& c = GetParam();
    const TBitmap before = Picture24(ClipW, ClipH);
    TBitmap clipped = before;
    DrawMarker(clipped, c.x, c.y, "Brindle Cove", c.large);

    TBitmap whole = Picture24(ClipW + 2 * Margin, ClipH + 2 * Margin);
    DrawMarker(whole, c.x + Margin, c.y + Margin, "Brindle Cove", c.large);
    for (int y = 0; y < ClipH; ++y)
        for (int x = 0; x < ClipW; ++x)
            EXPECT_EQ(HasMarkerColour(clipped, x, y), HasMarkerColour(whole, x + Margin, y + Margin))
                << x << "," << y;
    for (int y = 0; y < ClipH; ++y)
        for (int x = 0; x < ClipW; ++x)
            if (!HasMarkerColour(clipped, x, y)) {
                EXPECT_TRUE(Same(before, clipped, x, y)) << x << "," << y;
            }
}

INSTANTIATE_TEST_SUITE_P(Edges, MarkerClipping,
                         testing::Values(ClipCase{"box across the left edge", -2, 3, false},
                                         ClipCase{"box across the top edge", 6, -3, false},
                                         ClipCase{"box across the right edge", ClipW - 3, 4, false},
                                         ClipCase{"box across the bottom edge", 4, ClipH - 2, false},
                                         ClipCase{"only the label from the left", -40, 2, false},
                                         ClipCase{"only the label from above", 3, -12, true},
                                         ClipCase{"label cut by the right edge", ClipW - 20, 5, true},
                                         ClipCase{"label cut by the bottom edge", 5, ClipH - 12, true},
                                         ClipCase{"inside", 5, 5, false}),
                         CaseName);

class MarkerFarOutside : public MarkerDrawing, public testing::WithParamInterface<ClipCase> {};

TEST_P(MarkerFarOutside, LeavesThePictureUntouched) {
    const TBitmap before = Picture24(ClipW, ClipH);
    TBitmap p = before;
    DrawMarker(p, GetParam().x, GetParam().y, "Brindle Cove", GetParam().large);
    EXPECT_TRUE(p == before);
}

INSTANTIATE_TEST_SUITE_P(Positions, MarkerFarOutside,
                         testing::Values(ClipCase{"left", -100000, 5, true},
                                         ClipCase{"above", 5, -100000, true},
                                         ClipCase{"right", ClipW, 0, false},
                                         ClipCase{"below", 0, ClipH, false},
                                         ClipCase{"largest coordinates", INT_MAX, INT_MAX, true},
                                         ClipCase{"near largest coordinates", INT_MAX - 4, INT_MAX - 5, true},
                                         ClipCase{"smallest coordinates", INT_MIN, INT_MIN, true},
                                         ClipCase{"smallest x, inside y", INT_MIN, 3, false}),
                         CaseName);

// One painter keeps its fonts and its mask from label to label: nothing of a label may leak into
// the next (the bold font, the pixels or the size of a larger mask, its clipping).
TEST_F(MarkerDrawing, OnePainterDrawsWhatSeparateCallsDraw) {
    struct Mark {
        int x, y;
        const char* name;
        bool large;
    };
    constexpr int W = 128, H = 82;
    const Mark marks[] = {
        {2, 2, "Gallowmere Reach of the Long Shore", true}, // a large mask, first
        {4, 30, "Ivy", false},                              // small and regular after bold
        {W + 2, 3, "Saltmarrow", true},                     // far right: nothing drawn
        {W - 20, 44, "Wendle", false},                      // cut by the right edge
        {70, H - 12, "Hollin Dyke", true},                  // cut by the bottom edge
        {-30, 20, "Copperfen", false},                      // cut by the left edge
        {60, 12, "Brask", true},
        {61, 13, "Brask", false}, // over the previous one
    };
    for (const TPixelFormat format : {TPixelFormat::pf24bit, TPixelFormat::pf8bit}) {
        SCOPED_TRACE(format == TPixelFormat::pf24bit ? "24-bit" : "8-bit");
        TBitmap separate(W, H, format);
        if (format == TPixelFormat::pf8bit) separate.SetPalette({0xFF000000, 0xFFFAF096, 0xFF808080});
        const TBitmap blank = separate;
        TBitmap together = separate;
        {
            TMarkerPainter painter(together);
            for (const Mark& m : marks) {
                DrawMarker(separate, m.x, m.y, m.name, m.large);
                painter.Draw(m.x, m.y, m.name, m.large);
            }
        }
        ASSERT_FALSE(separate == blank);
        for (int y = 0; y < separate.Height(); ++y)
            for (int x = 0; x < separate.Width(); ++x)
                ASSERT_TRUE(Same(separate, together, x, y)) << "first difference at " << x << "," << y;
    }
}

// Labels shaped once and drawn from their glyphs must set exactly the pixels that the painter's
// own text path sets: random names (plain, accented, with characters that take the other path),
// both sizes, both formats, anywhere on and around the picture, one painter for them all.
TEST_F(MarkerDrawing, ShapedOnceEqualsThePainterTextPath) {
    static const char* const pieces[] = {"Ash",
                                         "ford",
                                         " ",
                                         "Mere",
                                         "\xC3\x89",
                                         "\xC3\xB8",
                                         "\xC3\x9F",
                                         "-",
                                         "'",
                                         "St.",
                                         "Wy",
                                         "AV",
                                         "fi",
                                         "Tj",
                                         "0",
                                         "9",
                                         "\xE2\x80\x94",
                                         "\t",
                                         "\xCC\x81",
                                         "\xD7\x90",
                                         "\xE0\xA4\x95",
                                         "(",
                                         "]",
                                         "\xC2\xA0",
                                         "W",
                                         "j",
                                         "g",
                                         "Q"};
    ExpectShapedOnceDrawsAsThePainterText(23, 200, 120, 40, 12, -60, -20, [](std::mt19937& rng) {
        std::string name;
        const int count = std::uniform_int_distribution<int>(0, 6)(rng);
        for (int i = 0; i < count; ++i)
            name += pieces[std::uniform_int_distribution<std::size_t>(0, std::size(pieces) - 1)(rng)];
        return name;
    });
}

// The GUI thread keeps each name's pixels and copies them at later steps: a name drawn again, at any
// place, cut by any edge of the picture, in either size and format, must give what the painter's own
// text path draws there.
TEST_F(MarkerDrawing, KeptLabelsEqualThePainterTextPathWhereverTheyStand) {
    static const char* const names[] = {"Harbour", "Mere Ashford", "\xC3\x89lan",         "Wyk Tj",
                                        "fi-AV 9", "Tab\there",    "Caf\xC3\xA9\xCC\x81", "\xD7\x90\xD7\x91"};
    ExpectShapedOnceDrawsAsThePainterText(5, 160, 90, 30, 10, -90, -25, [](std::mt19937& rng) {
        return std::string(names[std::uniform_int_distribution<std::size_t>(0, std::size(names) - 1)(rng)]);
    });
}

TEST_F(MarkerDrawing, EmptyPictureIsNoProblem) {
    TBitmap p;
    DrawMarker(p, 0, 0, "Quill", false);
    EXPECT_TRUE(p.Empty());
}

} // namespace
} // namespace skarnel
