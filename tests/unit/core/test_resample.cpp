// Tests of the resampler: level sizes, every block of every level in both pixel formats on
// hand-made fixtures, which destination pixels each level writes, and the fast kernels against the
// reference on random rows and maps.
#include "PictureResampler.h"
#include "platform/Exceptions.h"
#include "view/Color.h"
#include "view/ColorKernels.h"

#include "GTestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace skarnel {
namespace {

using u8 = std::uint8_t;
using Px = std::array<u8, 3>; // blue, green, red

constexpr auto pf24 = TPixelFormat::pf24bit;
constexpr auto pf8 = TPixelFormat::pf8bit;

// Fills the map from a function of the coordinates. Each pixel is three bytes, and each row is
// reached through ScanLine, so nothing here depends on how far apart rows lie in memory.
TBitmap Bitmap24(int w, int h, const std::function<Px(int, int)>& pixel) {
    TBitmap b(w, h, pf24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Px p = pixel(x, y);
            std::copy(p.begin(), p.end(), b.ScanLine(y) + 3 * x);
        }
    return b;
}

TBitmap Bitmap8(int w, int h, const std::function<u8(int, int)>& index) {
    TBitmap b(w, h, pf8);
    // Two entries are enough although the tests store indices such as 22: they compare the index
    // bytes and look up no colour.
    b.SetPalette({0xFF000000u, 0xFFFFFFFFu});
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.ScanLine(y)[x] = index(x, y);
    return b;
}

using test::SamePicture;

Px At24(const TBitmap& b, int x, int y) {
    const u8* p = b.ScanLine(y) + 3 * x;
    return {p[0], p[1], p[2]};
}

u8 At8(const TBitmap& b, int x, int y) {
    return b.ScanLine(y)[x];
}

// Random pixels that never hold 255, so that any 255 in a picture is the resize fill.
TBitmap RandomMap(int w, int h, TPixelFormat format, std::mt19937& rng, int top = 254) {
    // Callers pass 255 as the top where two pictures are compared with each other, so that source
    // bytes equal to the fill are met as well. Where IsFill decides, the default of 254 has to
    // stay.
    std::uniform_int_distribution<int> byte(0, top);
    TBitmap b(w, h, format);
    if (format == pf8) b.SetPalette(std::vector<TPaletteEntry>(256, 0xFF808080u));
    // Only the pixels' own bytes are filled, 3 * w for 24-bit and w for 8-bit; anything a row may
    // hold beyond them is left alone.
    const int rowBytes = w * b.BytesPerPixel();
    for (int y = 0; y < h; ++y)
        for (int i = 0; i < rowBytes; ++i)
            b.ScanLine(y)[i] = static_cast<u8>(byte(rng));
    return b;
}

// In 24-bit all three bytes must be 255. A pixel with one or two such bytes, as in the hand-made
// blocks with a full red channel, is not fill.
bool IsFill(const TBitmap& b, int x, int y) {
    const int bpp = b.BytesPerPixel();
    for (int i = 0; i < bpp; ++i)
        if (b.ScanLine(y)[x * bpp + i] != 0xFF) return false;
    return true;
}

// The zoom road: the view starts as a fresh full-size copy of the map.
TBitmap Resampled(const TResampleKernels& kernels, const TBitmap& source, int level,
                  const TZoomFactors& factors = DefaultZoomFactors) {
    TBitmap view(source);
    // EXPECT rather than ASSERT, because googletest's ASSERT macros return without a value and so
    // cannot be used in a function that returns a bitmap.
    EXPECT_TRUE(ResampleBitmapWith(kernels, source, view, level, source.PixelFormat(), factors));
    return view;
}

// Goes through ResampleBitmap, which is given neither a kernel set nor factors, so tests using
// this overload cover the default choice of both.
TBitmap Resampled(const TBitmap& source, int level) {
    TBitmap view(source);
    EXPECT_TRUE(ResampleBitmap(source, view, level, source.PixelFormat()));
    return view;
}

// The two SIMD getters may return null, and such a set is left out. The reference must stay first,
// because FastSetsUnderTest removes the first entry to get the others.
std::vector<const TResampleKernels*> KernelSetsUnderTest() {
    std::vector<const TResampleKernels*> sets{&ReferenceKernels(), &PortableKernels()};
    if (const TResampleKernels* simd = Ssse3Kernels()) sets.push_back(simd);
    if (const TResampleKernels* simd = Avx2Kernels()) sets.push_back(simd);
    return sets;
}

std::vector<const TResampleKernels*> FastSetsUnderTest() {
    std::vector<const TResampleKernels*> sets = KernelSetsUnderTest();
    // Drops the reference, which would otherwise be compared with itself and could not fail.
    sets.erase(sets.begin());
    return sets;
}

// The set's name becomes part of the test's name, so googletest needs it to be unique among the
// sets and free of spaces and punctuation.
std::string KernelSetName(const testing::TestParamInfo<const TResampleKernels*>& info) {
    return info.param->Name;
}

// --- Sizes --------------------------------------------------------------------------------------

TEST(ResampleSizes, LevelsOfTheExpectedMap) {
    const struct {
        int level, width, height;
    } rows[] = {{0, 330, 380},   {1, 660, 760},   {2, 880, 1013}, {3, 990, 1140},
                {4, 1320, 1520}, {5, 1980, 2280}, {6, 2640, 3040}};
    // Every test seeds a generator of its own, so its maps do not depend on which tests ran before
    // it, and a failure can be repeated alone.
    std::mt19937 rng(1);
    const TBitmap map = RandomMap(660, 760, pf8, rng);
    for (const auto& row : rows) {
        SCOPED_TRACE("level " + std::to_string(row.level));
        // The extents are checked twice, from ScaledExtent alone and from the finished picture, so
        // a failure shows whether the arithmetic or the resizing is off. On level 2, 760 rows give
        // 1013.33 and so 1013.
        EXPECT_EQ(ScaledExtent(660, DefaultZoomFactors[row.level]), row.width);
        EXPECT_EQ(ScaledExtent(760, DefaultZoomFactors[row.level]), row.height);
        const TBitmap view = Resampled(map, row.level);
        EXPECT_EQ(view.Width(), row.width);
        EXPECT_EQ(view.Height(), row.height);
        EXPECT_EQ(view.PixelFormat(), pf8);
        EXPECT_EQ(view.Palette(), map.Palette());
    }
}

// The single-precision 4/3 lies above the true value by 1/(3 * 2^23). The product for n is
// therefore too large by n/(3 * 2^23), which stays under 1/3 while n is below 2^23. As 4n/3 has a
// fraction of at most 2/3, truncation still gives floor(4n/3): 7000001 gives about 9333334.94 and
// so 9333334. For -3 halved, -1.5 becomes -1, where rounding down would give -2.
TEST(ResampleSizes, ScaledExtentTruncatesTheExactProduct) {
    const struct {
        const char* desc;
        int n;
        float factor;
        int expected;
    } rows[] = {
        {"odd extent halved", 761, 0.5f, 380},
        {"level 2 of a multiple of three", 3, DefaultZoomFactors[2], 4},
        {"level 2 of one more", 4, DefaultZoomFactors[2], 5},
        {"level 2 of 2", 2, DefaultZoomFactors[2], 2},
        // In single precision the product rounds up to 9333335.
        {"level 2 below 2^23 is floor(4n/3)", 7000001, DefaultZoomFactors[2], 9333334},
        {"odd extent times 1.5", 7, 1.5f, 10},
        {"zero", 0, 4.0f, 0},
        {"negative truncates toward zero", -3, 0.5f, -1},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ScaledExtent(row.n, row.factor), row.expected) << row.desc;
}

// --- Blocks, on every kernel set ----------------------------------------------------------------

class ResampleBlocks : public testing::TestWithParam<const TResampleKernels*> {
protected:
    // Never null: KernelSetsUnderTest adds a SIMD set only after testing its pointer, and the
    // other two are addresses of references.
    const TResampleKernels& Kernels() const { return *GetParam(); }
};

TEST_P(ResampleBlocks, Level0MeanIsOneDivisionOfTheFourSum) {
    // Blue 3, 0, 0, 1 gives 1 (a mean of pair means would give 0); green four 255s stay 255;
    // red 1..4 gives 2. A 4 × 2 map makes two blocks, the second with the channels rotated.
    const Px block[2][2] = {{{3, 255, 1}, {0, 255, 2}}, {{0, 255, 3}, {1, 255, 4}}};
    const TBitmap source = Bitmap24(4, 2, [&](int x, int y) {
        Px p = block[y][x % 2];
        // Rotating the channels moves every mean to another byte of the pixel: the second block
        // must give 255, 2, 1 where the first gives 1, 255, 2. A kernel that adds bytes of
        // neighbouring channels fails on one of them.
        if (x >= 2) p = {p[1], p[2], p[0]};
        return p;
    });
    // The sum has to be held in more than eight bits: four samples of 255 add up to 1020, and only
    // then does dividing by four give 255 again.
    const TBitmap view = Resampled(Kernels(), source, 0);
    // The sizes are asserted, not just expected, since the pixel reads below would leave the
    // bitmap if it were smaller.
    ASSERT_EQ(view.Width(), 2);
    ASSERT_EQ(view.Height(), 1);
    EXPECT_EQ(At24(view, 0, 0), (Px{1, 255, 2}));
    EXPECT_EQ(At24(view, 1, 0), (Px{255, 2, 1}));
}

TEST_P(ResampleBlocks, Level0DropsAnOddLastRowAndColumn) {
    // The last row and column would pull the means down if they were used.
    const TBitmap source = Bitmap24(5, 3, [](int x, int y) {
        return x == 4 || y == 2 ? Px{0, 0, 0} : Px{200, 100, static_cast<u8>(10 * x + y)};
    });
    const TBitmap view = Resampled(Kernels(), source, 0);
    ASSERT_EQ(view.Width(), 2);
    ASSERT_EQ(view.Height(), 1);
    // The red sums are 22 and 102, so the truncated means are 5 and 25. Using the black last
    // column or row would also lower blue and green from their constant 200 and 100.
    EXPECT_EQ(At24(view, 0, 0), (Px{200, 100, (0 + 1 + 10 + 11) / 4}));
    EXPECT_EQ(At24(view, 1, 0), (Px{200, 100, (20 + 21 + 30 + 31) / 4}));
}

TEST_P(ResampleBlocks, Level0IndexTakesTheTopLeftOfEachBlock) {
    // Each index spells its own position, row in the tens and column in the units, so a wrong pick
    // shows where it came from. Indices are picked and not averaged, because the mean of two
    // palette indices names an unrelated colour.
    const TBitmap source = Bitmap8(5, 5, [](int x, int y) { return static_cast<u8>(10 * y + x); });
    const TBitmap view = Resampled(Kernels(), source, 0);
    ASSERT_EQ(view.Width(), 2);
    ASSERT_EQ(view.Height(), 2);
    EXPECT_EQ(At8(view, 0, 0), 0);
    EXPECT_EQ(At8(view, 1, 0), 2);
    EXPECT_EQ(At8(view, 0, 1), 20);
    EXPECT_EQ(At8(view, 1, 1), 22);
}

// A 3 × 3 source block: blue samples with rounding in most means, green 3, 0, 0, 1 in the top-left
// four, red all 255. Tiled 2 × 2 into a 6 × 6 map, whose level-2 picture is 8 × 8.
constexpr u8 Blue3x3[3][3] = {{0, 10, 40}, {100, 130, 200}, {250, 251, 7}};
// Only the top-left four are not all zero, and their sum of 4 gives 1 when divided once. Averaging
// the pair means 1 and 0 would give 0, so green catches a mean taken in two steps.
constexpr u8 Green3x3[3][3] = {{3, 0, 0}, {0, 1, 0}, {0, 0, 0}};

// Three source samples become four: the outer ones are kept and the two between are means of
// neighbours. In blue's first row 0, 10, 40 gives 0, 5, 25, 40. Inside the block four samples are
// averaged: (100 + 130 + 250 + 251) / 4 = 182.75 gives 182, and on the right edge (200 + 7) / 2
// gives 103. All means truncate.
TEST_P(ResampleBlocks, Level2MeanBlock) {
    const TBitmap source = Bitmap24(6, 6, [](int x, int y) {
        return Px{Blue3x3[y % 3][x % 3], Green3x3[y % 3][x % 3], 255};
    });
    // Corners are the source corners; the centre sample 130 never stands alone.
    constexpr u8 blue[4][4] = {{0, 5, 25, 40}, {50, 60, 95, 120}, {175, 182, 147, 103}, {250, 250, 129, 7}};
    constexpr u8 green[4][4] = {{3, 1, 0, 0}, {1, 1, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
    const TBitmap view = Resampled(Kernels(), source, 2);
    ASSERT_EQ(view.Width(), 8);
    ASSERT_EQ(view.Height(), 8);
    // The source block is repeated two by two, so the remainders by 4 compare all four destination
    // blocks with the same table and also show a wrong step from one block to the next.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(At24(view, x, y), (Px{blue[y % 4][x % 4], green[y % 4][x % 4], 255}))
                << "at " << x << "," << y;
}

// Destination columns 0 to 3 of a block read source columns 0, 1, 1, 2, and the rows do the same.
// The second block starts again at source column 3, hence 4, 5, 5, 6 after 1, 2, 2, 3 in the first
// row.
TEST_P(ResampleBlocks, Level2IndexBlockDoublesTheMiddleRowAndColumn) {
    const TBitmap source = Bitmap8(6, 3, [](int x, int y) { return static_cast<u8>(10 * y + x + 1); });
    constexpr u8 expected[4][8] = {{1, 2, 2, 3, 4, 5, 5, 6},
                                   {11, 12, 12, 13, 14, 15, 15, 16},
                                   {11, 12, 12, 13, 14, 15, 15, 16},
                                   {21, 22, 22, 23, 24, 25, 25, 26}};
    const TBitmap view = Resampled(Kernels(), source, 2);
    ASSERT_EQ(view.Width(), 8);
    ASSERT_EQ(view.Height(), 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(At8(view, x, y), expected[y][x]) << "at " << x << "," << y;
}

// Two samples become three, with the truncated mean between them. Blue's edges give (0 + 9) / 2 =
// 4, (0 + 100) / 2 = 50, (9 + 255) / 2 = 132 and (100 + 255) / 2 = 177. The centre is one division
// of all four, 364 / 4 = 91, and green's centre, 4 / 4 = 1, again tells that from a mean of means.
TEST_P(ResampleBlocks, Level3MeanBlock) {
    // Blue 0 9 / 100 255; green 3 0 / 0 1; red all 255. Two pairs across, the second mirrored.
    const Px block[2][2] = {{{0, 3, 255}, {9, 0, 255}}, {{100, 0, 255}, {255, 1, 255}}};
    // Source columns 0 to 3 take block columns 0, 1, 1, 0, so the second pair is the mirror image
    // of the first and yields different bytes from the same table.
    const TBitmap source = Bitmap24(4, 2, [&](int x, int y) { return block[y][x < 2 ? x : 3 - x]; });
    constexpr u8 blue[3][3] = {{0, 4, 9}, {50, 91, 132}, {100, 177, 255}};
    constexpr u8 green[3][3] = {{3, 1, 0}, {1, 1, 0}, {0, 0, 1}};
    const TBitmap view = Resampled(Kernels(), source, 3);
    ASSERT_EQ(view.Width(), 6);
    ASSERT_EQ(view.Height(), 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 6; ++x) {
            // Undoes the mirroring: destination columns 3, 4, 5 are compared with table columns 2,
            // 1, 0.
            const int bx = x < 3 ? x : 5 - x;
            EXPECT_EQ(At24(view, x, y), (Px{blue[y][bx], green[y][bx], 255})) << "at " << x << "," << y;
        }
}

// On the block's edges the added pixel repeats its left or upper neighbour, but the centre takes
// the bottom-right sample t. The second pair holds the same indices plus 10, so a pixel taken from
// the wrong pair is off by ten.
TEST_P(ResampleBlocks, Level3IndexBlockReadsPPQ_PTQ_RRT) {
    constexpr u8 p = 1, q = 2, r = 3, t = 4;
    const u8 source2x2[2][2] = {{p, q}, {r, t}};
    const TBitmap source =
        Bitmap8(4, 2, [&](int x, int y) { return static_cast<u8>(source2x2[y][x % 2] + 10 * (x / 2)); });
    constexpr u8 expected[3][3] = {{p, p, q}, {p, t, q}, {r, r, t}};
    const TBitmap view = Resampled(Kernels(), source, 3);
    ASSERT_EQ(view.Width(), 6);
    ASSERT_EQ(view.Height(), 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(At8(view, x, y), expected[y][x % 3] + 10 * (x / 3)) << "at " << x << "," << y;
}

// Three columns scale to 4.5, so the picture has 4: three from the pair and one left for the lone
// column. It is copied in the first and last row and averaged downwards only in the middle one,
// where 120 and 131 give 125 and red 0 and 255 give 127. In 8-bit the middle row repeats the upper
// index.
TEST_P(ResampleBlocks, Level3LoneLastColumnIsColumn0OfABlock) {
    // 3 × 2 maps: one pair and a lone column, which fills destination column 3 of 4.
    const TBitmap map24 = Bitmap24(3, 2, [](int x, int y) {
        return Px{static_cast<u8>(60 * x + 11 * y), 7, static_cast<u8>(y ? 255 : 0)};
    });
    const TBitmap view24 = Resampled(Kernels(), map24, 3);
    ASSERT_EQ(view24.Width(), 4);
    EXPECT_EQ(At24(view24, 3, 0), (Px{120, 7, 0}));
    EXPECT_EQ(At24(view24, 3, 1), (Px{(120 + 131) / 2, 7, 127}));
    EXPECT_EQ(At24(view24, 3, 2), (Px{131, 7, 255}));

    const TBitmap map8 = Bitmap8(3, 2, [](int x, int y) { return static_cast<u8>(10 * y + x); });
    const TBitmap view8 = Resampled(Kernels(), map8, 3);
    ASSERT_EQ(view8.Width(), 4);
    EXPECT_EQ(At8(view8, 3, 0), 2);
    EXPECT_EQ(At8(view8, 3, 1), 2);
    EXPECT_EQ(At8(view8, 3, 2), 12);
}

TEST_P(ResampleBlocks, Levels4To6CopyThePixelAtTheScaledDownCoordinates) {
    const TBitmap map24 = Bitmap24(5, 3, [](int x, int y) {
        return Px{static_cast<u8>(x), static_cast<u8>(y), static_cast<u8>(50 + 10 * x + y)};
    });
    const TBitmap map8 = Bitmap8(5, 3, [](int x, int y) { return static_cast<u8>(10 * y + x); });
    for (int level = 4; level <= 6; ++level) {
        // The replication factor: levels 4, 5 and 6 repeat each pixel 2, 3 and 4 times in both
        // directions.
        const int n = level - 2;
        SCOPED_TRACE("level " + std::to_string(level));
        const TBitmap view24 = Resampled(Kernels(), map24, level);
        const TBitmap view8 = Resampled(Kernels(), map8, level);
        ASSERT_EQ(view24.Width(), 5 * n);
        ASSERT_EQ(view24.Height(), 3 * n);
        ASSERT_EQ(view8.Width(), 5 * n);
        ASSERT_EQ(view8.Height(), 3 * n);
        for (int y = 0; y < 3 * n; ++y)
            for (int x = 0; x < 5 * n; ++x) {
                // Integer division maps a destination pixel back to its source. On level 6 the 20
                // columns come from 5, and column 19 reads source column 19 / 4 = 4, the last one.
                EXPECT_EQ(At24(view24, x, y), At24(map24, x / n, y / n)) << "at " << x << "," << y;
                EXPECT_EQ(At8(view8, x, y), At8(map8, x / n, y / n)) << "at " << x << "," << y;
            }
    }
}

// The sets are collected when the tests are registered, so a SIMD set whose getter returns null
// has no tests in the list at all, rather than skipped ones.
INSTANTIATE_TEST_SUITE_P(KernelSets, ResampleBlocks, testing::ValuesIn(KernelSetsUnderTest()), KernelSetName);

// --- Which destination pixels each level writes -------------------------------------------------

struct TCoverageCase {
    // Also the test's name, so it may hold only letters, digits and underscores and must not occur
    // twice.
    const char* desc;
    int level, width, height;
    // Counts of destination rows and columns that no block reaches. They overlap in the corner,
    // where a pixel counts as unwritten if either applies.
    int fillRows, fillCols; // at the bottom and the right
};

class ResampleCoverage : public testing::TestWithParam<TCoverageCase> {};

TEST_P(ResampleCoverage, UnwrittenPixelsHoldTheFillAndNoOthers) {
    const TCoverageCase& c = GetParam();
    // Seeded from the size, so each case has its own map and keeps it when cases are added or
    // moved.
    std::mt19937 rng(c.width * 1000 + c.height);
    for (TPixelFormat format : {pf24, pf8}) {
        SCOPED_TRACE(format == pf24 ? "24-bit" : "8-bit");
        // The map's bytes stop at 254, so a pixel of nothing but 255 can only be fill. Truncated
        // means cannot reach 255 from such samples either.
        const TBitmap view = Resampled(RandomMap(c.width, c.height, format, rng), c.level);
        ASSERT_EQ(view.Width(), ScaledExtent(c.width, DefaultZoomFactors[c.level]));
        ASSERT_EQ(view.Height(), ScaledExtent(c.height, DefaultZoomFactors[c.level]));
        int wrong = 0;
        for (int y = 0; y < view.Height(); ++y)
            for (int x = 0; x < view.Width(); ++x) {
                const bool unwritten = y >= view.Height() - c.fillRows || x >= view.Width() - c.fillCols;
                // The counter moves only on a mismatch, because && evaluates its right side only
                // then. The first five wrong pixels are reported, which already fails the test
                // without flooding the log.
                if (IsFill(view, x, y) != unwritten && wrong++ < 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << (unwritten ? " written" : " not written");
            }
    }
}

// The expected margins are the scaled extent less what whole blocks cover. On level 2, 760 rows
// scale to 1013 while 253 blocks of four cover 1012, leaving one row; 11 columns scale to 14 with
// 12 covered, leaving two. On level 3 a lone last column is still written, so width 9 leaves
// nothing, but a lone last row is not, so height 9 leaves one of 13 rows.
INSTANTIATE_TEST_SUITE_P(Levels, ResampleCoverage,
                         testing::Values(TCoverageCase{"level0_expected_map", 0, 660, 760, 0, 0},
                                         TCoverageCase{"level0_odd_sizes", 0, 5, 7, 0, 0},
                                         TCoverageCase{"level2_expected_map_last_row", 2, 660, 760, 1, 0},
                                         TCoverageCase{"level2_width_mod3_is_2", 2, 11, 9, 0, 2},
                                         TCoverageCase{"level2_both_mod3_is_1", 2, 10, 10, 1, 1},
                                         TCoverageCase{"level3_expected_map", 3, 660, 760, 0, 0},
                                         TCoverageCase{"level3_odd_height_last_row", 3, 8, 9, 1, 0},
                                         TCoverageCase{"level3_odd_width_lone_column", 3, 9, 8, 0, 0},
                                         TCoverageCase{"level4", 4, 7, 5, 0, 0},
                                         TCoverageCase{"level5", 5, 7, 5, 0, 0},
                                         TCoverageCase{"level6", 6, 7, 5, 0, 0}),
                         [](const testing::TestParamInfo<TCoverageCase>& row) {
                             return std::string(row.param.desc);
                         });

// --- What the resampler leaves alone ------------------------------------------------------------

TEST(ResampleBitmap, LevelOutsideTheTableChangesNothing) {
    std::mt19937 rng(2);
    const TBitmap source = RandomMap(9, 7, pf24, rng);
    for (int level : {-1, 7, 100, INT_MIN, INT_MAX}) {
        TBitmap view(source);
        EXPECT_FALSE(ResampleBitmap(source, view, level, pf24)) << level;
        EXPECT_TRUE(SamePicture(view, source)) << level;
    }
}

// Level 1 is a valid level, so the call returns true, unlike one outside the table, although the
// picture stays equal to the map.
TEST(ResampleBitmap, Level1LeavesTheFreshCopy) {
    std::mt19937 rng(3);
    for (TPixelFormat format : {pf24, pf8}) {
        const TBitmap source = RandomMap(9, 7, format, rng, 255);
        EXPECT_TRUE(SamePicture(Resampled(source, 1), source));
    }
}

TEST(ResampleBitmap, OtherFormatsAreResizedButNotConverted) {
    // The view shows the top-left of the map: cropped when reducing, extended with the fill when
    // enlarging.
    std::mt19937 rng(4);
    const struct {
        const char* desc;
        TPixelFormat bitmaps, mapFormat;
    } rows[] = {
        {"32-bit map", TPixelFormat::pf32bit, TPixelFormat::pf32bit},
        {"16-bit map", TPixelFormat::pf16bit, TPixelFormat::pf16bit},
        {"map format names no kernel", pf24, TPixelFormat::pfDevice},
        // The kernels would walk the rows at the wrong stride.
        {"map format disagrees with the bitmaps", pf8, pf24},
    };
    for (const auto& row : rows)
        for (int level = 0; level < ZoomLevelCount; ++level) {
            SCOPED_TRACE(std::string(row.desc) + ", level " + std::to_string(level));
            const TBitmap source = RandomMap(7, 5, row.bitmaps, rng);
            TBitmap view(source);
            // Still true: the level is valid and the view takes its size, even though no kernel
            // runs.
            EXPECT_TRUE(ResampleBitmap(source, view, level, row.mapFormat));
            TBitmap expected(source);
            // The expected picture comes from SetSize on a copy of the map, so cropping and fill
            // are defined by TBitmap itself. The 7 × 5 map becomes 3 × 2 on level 0 and 28 × 20 on
            // level 6.
            expected.SetSize(ScaledExtent(7, DefaultZoomFactors[level]),
                             ScaledExtent(5, DefaultZoomFactors[level]));
            EXPECT_TRUE(SamePicture(view, expected));
        }
}

TEST(ResampleBitmap, ReusedViewGivesTheSamePictureAsAFreshOne) {
    // One view bitmap reused from level to level: a larger earlier picture must not show through
    // the fill of a later one.
    std::mt19937 rng(5);
    for (TPixelFormat format : {pf24, pf8}) {
        const TBitmap source = RandomMap(13, 11, format, rng);
        TBitmap view;
        // The order alternates between large and small pictures. Level 6 leaves 52 × 44 pixels,
        // level 0 shrinks to 6 × 5, and level 2 then grows to 17 × 14, of which blocks cover only
        // 16 × 12; old pixels would appear in that margin.
        for (int level : {6, 0, 2, 5, 3, 1, 4, 2}) {
            view.Assign(source);
            ASSERT_TRUE(ResampleBitmap(source, view, level, format));
            EXPECT_TRUE(SamePicture(view, Resampled(source, level))) << "level " << level;
        }
    }
}

TEST(ResampleBitmap, BuildsFromTheMapWhateverTheViewHeld) {
    // The picture is built straight from the map into the view's store: neither an earlier, larger
    // picture nor bytes that look like the fill may show through, in any format.
    std::mt19937 rng(9);
    // Includes maps smaller than a block. 1 × 5 has no width left on level 0, and 12 × 1 on level
    // 2 scales to 16 × 1 without one whole block of three rows, so that picture is nothing but
    // fill.
    const struct { int w, h; } sizes[] = {{13, 11}, {2, 2}, {1, 5}, {8, 3}, {12, 1}};
    for (TPixelFormat format : {pf24, pf8, TPixelFormat::pf32bit})
        for (const auto& size : sizes) {
            const TBitmap source = RandomMap(size.w, size.h, format, rng);
            for (int level = 0; level < ZoomLevelCount; ++level) {
                // The view is not assigned the map first, unlike in Resampled. It holds a foreign
                // 60 × 50 picture in which 255 occurs, and the result must still equal the one
                // built from a fresh copy.
                TBitmap view = RandomMap(60, 50, format, rng, 255);
                ASSERT_TRUE(ResampleBitmap(source, view, level, format));
                EXPECT_TRUE(SamePicture(view, Resampled(source, level)))
                    << size.w << " x " << size.h << ", level " << level << ", format " << int(format);
            }
        }
}

TEST(ResampleBitmap, PictureTooLargeFailsWithTheSizeAndLeavesTheView) {
    std::mt19937 rng(6);
    // 100 × 20 pixels keep the sizes in the messages easy to check: times 1000 they are 100000 ×
    // 20000, and times 1e9 both extents exceed what an int holds, yet the message must still give
    // them in full.
    const TBitmap source = RandomMap(100, 20, pf8, rng);
    const struct {
        const char* desc;
        float factor;
        const char* message;
    } rows[] = {
        {"over the pixel limit", 1000.0f, "Not enough memory for a picture of 100000 \u00D7 20000 pixels"},
        {"beyond an int", 1e9f, "Not enough memory for a picture of 100000000000 \u00D7 20000000000 pixels"},
    };
    for (const auto& row : rows) {
        TZoomFactors factors = DefaultZoomFactors;
        // Only the last level's factor is replaced, in a copy, so the default table stays as it is
        // for the other tests.
        factors[6] = row.factor;
        TBitmap view(source);
        SCOPED_TRACE(row.desc);
        test::ExpectThrowMessage<EOutOfMemory>([&] { ResampleBitmap(source, view, 6, pf8, factors); },
                                               row.message);
        // The size has to be refused before the view is touched: after the exception it must still
        // hold its old size and pixels.
        EXPECT_TRUE(SamePicture(view, source)) << row.desc;
    }
}

TEST(ResampleBitmap, KernelsStayInsideADestinationSmallerThanTheirBlocksNeed) {
    // Factors other than the table's must not make a kernel write past the view.
    std::mt19937 rng(7);
    // With one factor on every level, the blocks and the destination size no longer fit together.
    // At 0.25 the 11 columns leave 2, while level 2 has three whole blocks and so 12 columns to
    // write; at 8 there are 88 and a wide margin remains as fill. The reference, run with the same
    // factors, defines where each block is clipped.
    for (float factor : {0.25f, 0.75f, 1.0f, 1.25f, 8.0f}) {
        TZoomFactors factors;
        factors.fill(factor);
        for (TPixelFormat format : {pf24, pf8}) {
            const TBitmap source = RandomMap(11, 11, format, rng); // remainders in both directions
            for (int level = 0; level < ZoomLevelCount; ++level)
                for (const TResampleKernels* set : FastSetsUnderTest())
                    EXPECT_TRUE(SamePicture(Resampled(*set, source, level, factors),
                                            Resampled(ReferenceKernels(), source, level, factors)))
                        << "factor " << factor << ", level " << level << ", " << set->Name;
        }
    }
}

// --- Fast kernels against the reference ---------------------------------------------------------

class FastVsReference : public testing::TestWithParam<const TResampleKernels*> {};

// Extents from zero are included, so a map without rows or columns must go through every kernel
// set too. Together these are 64 sizes on seven levels in two formats.
TEST_P(FastVsReference, MatchTheReferenceOnEveryTinyMap) {
    // Every size up to 7 × 7 at every level, so each blocks' remainder is met at both edges.
    std::mt19937 rng(8);
    for (TPixelFormat format : {pf24, pf8})
        for (int h = 0; h <= 7; ++h)
            for (int w = 0; w <= 7; ++w) {
                const TBitmap source = RandomMap(w, h, format, rng, 255);
                for (int level = 0; level < ZoomLevelCount; ++level)
                    ASSERT_TRUE(SamePicture(Resampled(*GetParam(), source, level),
                                            Resampled(ReferenceKernels(), source, level)))
                        << w << " x " << h << ", level " << level
                        << (format == pf24 ? ", 24-bit" : ", 8-bit");
            }
}

TEST_P(FastVsReference, MatchTheReferenceOnRandomMaps) {
    std::mt19937 rng(9);
    std::uniform_int_distribution<int> extent(0, 90), coin(0, 1), level(0, ZoomLevelCount - 1);
    for (int i = 0; i < 300; ++i) {
        // Separate declarators are evaluated in order, so width, height and level are always drawn
        // in the same sequence. As arguments of one call their order would be up to the compiler,
        // and a failing map could not be found again.
        const int w = extent(rng), h = extent(rng), l = level(rng);
        const TPixelFormat format = coin(rng) ? pf24 : pf8;
        const TBitmap source = RandomMap(w, h, format, rng, 255);
        ASSERT_TRUE(SamePicture(Resampled(*GetParam(), source, l), Resampled(ReferenceKernels(), source, l)))
            << w << " x " << h << ", level " << l << (format == pf24 ? ", 24-bit" : ", 8-bit");
    }
}

// Rows allocated to their exact length, so that the sanitizer sees any read past a source row,
// and destination rows between guard bytes that must come back untouched.
class TGuardedRows {
public:
    // An overrun of up to 32 bytes at either end still falls into the row's own vector, where
    // GuardsIntact finds it by comparing bytes.
    static constexpr int Guard = 32;

    TGuardedRows(int count, std::size_t bytes, std::mt19937& rng) : FBytes(bytes) {
        std::uniform_int_distribution<int> byte(0, 255);
        for (int i = 0; i < count; ++i) {
            FRows.emplace_back(bytes + 2 * Guard);
            for (u8& b : FRows.back())
                b = static_cast<u8>(byte(rng));
            // Points at the first byte after the front guard. The pointer survives later growth of
            // FRows, because moving a vector keeps its buffer. A copy of the whole object would
            // still point into the rows of the original.
            FPtrs.push_back(FRows.back().data() + Guard);
        }
        // Taken once every row is filled. The kernels write through FPtrs into FRows only, so this
        // copy keeps the guards' first values.
        FOriginal = FRows;
    }
    const TRowPtr* Ptrs() { return FPtrs.data(); }
    const std::vector<std::vector<u8>>& Rows() const { return FRows; }
    bool GuardsIntact() const {
        // Skips the bytes a kernel may write, from Guard up to Guard + FBytes. With 12 such bytes
        // the row has 76, and bytes 0 to 31 and 44 to 75 are compared.
        for (std::size_t r = 0; r < FRows.size(); ++r)
            for (std::size_t i = 0; i < FRows[r].size(); ++i)
                if ((i < Guard || i >= Guard + FBytes) && FRows[r][i] != FOriginal[r][i]) return false;
        return true;
    }

private:
    // Length of the writable part alone, without the two guards.
    std::size_t FBytes;
    std::vector<std::vector<u8>> FRows, FOriginal;
    std::vector<TRowPtr> FPtrs;
};

class TTightRows {
public:
    TTightRows(int count, std::size_t bytes, std::mt19937& rng) {
        std::uniform_int_distribution<int> byte(0, 255);
        for (int i = 0; i < count; ++i) {
            // One allocation per row of exactly the bytes asked for. For width zero it is an array
            // of no elements, whose pointer must not be read through.
            FRows.push_back(std::make_unique<u8[]>(bytes));
            for (std::size_t k = 0; k < bytes; ++k)
                FRows.back()[k] = static_cast<u8>(byte(rng));
            // The pointer stays good when FRows grows, since only the owning unique_ptr moves, not
            // the array.
            FPtrs.push_back(FRows.back().get());
        }
    }
    const TConstRowPtr* Ptrs() const { return FPtrs.data(); }

private:
    std::vector<std::unique_ptr<u8[]>> FRows;
    std::vector<TConstRowPtr> FPtrs;
};

TEST_P(FastVsReference, RowKernelsStayInsideTheirRowsAndMatchTheReference) {
    const TResampleKernels& fast = *GetParam();
    const TResampleKernels& ref = ReferenceKernels();
    // Puts the kernels' different signatures into one shape, so a single loop can run each at
    // every width and take the buffer sizes from the row counts and dstPixels.
    struct TKernelCase {
        const char* desc;
        int bpp, srcRows, dstRows;
        // Destination pixels per row for a source width, just what the kernel may write; anything
        // more meets the guard. For "3 to 4" a width of 11 gives 4 * 3 = 12, and for "2 to 3" a
        // width of 5 gives 3 * 2 + 1 = 7 with the lone column.
        std::function<std::size_t(int)> dstPixels;
        std::function<void(const TResampleKernels&, const TConstRowPtr*, const TRowPtr*, int)> run;
    };
    const TKernelCase cases[] = {
        {"halve 24", 3, 2, 1, [](int w) { return w / 2; },
         [](const TResampleKernels& k, const TConstRowPtr* s, const TRowPtr* d, int w) {
             k.Halve24(s[0], s[1], d[0], w);
         }},
        {"halve 8", 1, 2, 1, [](int w) { return w / 2; },
         [](const TResampleKernels& k, const TConstRowPtr* s, const TRowPtr* d, int w) {
             k.Halve8(s[0], s[1], d[0], w);
         }},
        {"3 to 4, 24", 3, 3, 4, [](int w) { return 4 * (w / 3); },
         [](const TResampleKernels& k, const TConstRowPtr* s, const TRowPtr* d, int w) {
             k.ThreeToFour24(s, d, w);
         }},
        {"3 to 4, 8", 1, 3, 4, [](int w) { return 4 * (w / 3); },
         [](const TResampleKernels& k, const TConstRowPtr* s, const TRowPtr* d, int w) {
             k.ThreeToFour8(s, d, w);
         }},
        {"2 to 3, 24", 3, 2, 3, [](int w) { return 3 * (w / 2) + w % 2; },
         [](const TResampleKernels& k, const TConstRowPtr* s, const TRowPtr* d, int w) {
             k.TwoToThree24(s, d, w);
         }},
        {"2 to 3, 8", 1, 2, 3, [](int w) { return 3 * (w / 2) + w % 2; },
         [](const TResampleKernels& k, const TConstRowPtr* s, const TRowPtr* d, int w) {
             k.TwoToThree8(s, d, w);
         }},
    };
    std::vector<TKernelCase> all(std::begin(cases), std::end(cases));
    // The three factors of levels 4 to 6, each filling n destination rows from one source row. The
    // lambdas capture n by value because they run only after this loop has ended.
    for (int n = 2; n <= 4; ++n) {
        all.push_back({"replicate 24", 3, 1, n, [n](int w) { return n * w; },
                       [n](const TResampleKernels& k, const TConstRowPtr* s, const TRowPtr* d, int w) {
                           k.Replicate24(s[0], d, n, w);
                       }});
        all.push_back({"replicate 8", 1, 1, n, [n](int w) { return n * w; },
                       [n](const TResampleKernels& k, const TConstRowPtr* s, const TRowPtr* d, int w) {
                           k.Replicate8(s[0], d, n, w);
                       }});
    }

    std::mt19937 rng(10);
    for (const TKernelCase& c : all)
        for (int width = 0; width <= 100; ++width) {
            const std::size_t dstBytes = c.dstPixels(width) * c.bpp;
            const TTightRows source(c.srcRows, static_cast<std::size_t>(width) * c.bpp, rng);
            // A copy of the generator's state, so both destinations start with the same random
            // bytes, guards included. Drawing both from rng would make them differ wherever a
            // kernel writes nothing. The second one then advances rng for the next width.
            std::mt19937 same = rng;
            TGuardedRows expected(c.dstRows, dstBytes, same);
            TGuardedRows actual(c.dstRows, dstBytes, rng);
            c.run(ref, source.Ptrs(), expected.Ptrs(), width);
            c.run(fast, source.Ptrs(), actual.Ptrs(), width);
            // Checked first, so that a write outside the row is named as such. As the comparison
            // below covers whole rows with their guards, it then also shows that the reference
            // left its own guards alone.
            ASSERT_TRUE(actual.GuardsIntact()) << c.desc << " x" << c.dstRows << ", width " << width;
            ASSERT_EQ(actual.Rows(), expected.Rows()) << c.desc << " x" << c.dstRows << ", width " << width;
        }
}

// The reference is left out here, since it is the other side of each comparison.
INSTANTIATE_TEST_SUITE_P(KernelSets, FastVsReference, testing::ValuesIn(FastSetsUnderTest()), KernelSetName);

TEST(ResampleBitmap, PictureSplitBetweenThreadsEqualsOneBuiltAlone) {
    // A large picture is built by several threads, each on its own rows: every split, uneven ones
    // and more threads than row groups included, must give the picture of one thread, fill and
    // all, with every kernel set.
    std::mt19937 rng(11);
    const struct { int w, h; } sizes[] = {{97, 61}, {5, 3}, {2, 2}};
    const TResampleKernels* sets[] = {&ReferenceKernels(), &PortableKernels(), &FastKernels()};
    for (TPixelFormat format : {pf24, pf8})
        for (const auto& size : sizes) {
            const TBitmap source = RandomMap(size.w, size.h, format, rng);
            for (int level = 0; level < ZoomLevelCount; ++level)
                for (const TResampleKernels* set : sets) {
                    // Has to be set again for each picture, because the loop below leaves the
                    // setting at 64 threads. The picture built here is the one the splits are
                    // measured against.
                    SetResampleThreads(1);
                    TBitmap alone;
                    ASSERT_TRUE(ResampleBitmapWith(*set, source, alone, level, format));
                    // With 64 threads some must go without work: the 2 × 2 map has only 8 rows
                    // even on level 6.
                    for (int threads : {2, 3, 64}) {
                        SetResampleThreads(threads, 0);
                        // The target begins with unrelated pixels, while the single-thread one
                        // begins empty, so rows that no thread takes over, and fill that is left
                        // out, show as a difference.
                        TBitmap split = RandomMap(40, 30, format, rng, 255);
                        ASSERT_TRUE(ResampleBitmapWith(*set, source, split, level, format));
                        EXPECT_TRUE(SamePicture(split, alone))
                            << set->Name << ", " << size.w << " x " << size.h << ", level " << level
                            << ", format " << int(format) << ", " << threads << " threads";
                    }
                }
        }
    // The thread count outlives the call that sets it; without this the following tests would run
    // with 64 threads.
    SetResampleThreads(0);
}

// --- Rectangles of a level's picture ------------------------------------------------------------

// The rectangle `r` cut from a whole picture.
TBitmap Cut(const TBitmap& picture, TPictureRect r) {
    // The rectangle must lie inside the picture, since rows and bytes are addressed without a
    // check. The palette goes along because RectWith gives its tile one too, and the two are
    // compared.
    TBitmap part(r.Width, r.Height, picture.PixelFormat());
    part.SetPalette(picture.Palette());
    const int bpp = picture.BytesPerPixel();
    for (int y = 0; y < r.Height; ++y)
        std::copy_n(picture.ScanLine(r.Top + y) + r.Left * bpp, r.Width * bpp, part.ScanLine(y));
    return part;
}

TBitmap RectWith(const TResampleKernels& kernels, const TBitmap& source, int level, TPixelFormat mapFormat,
                 TPictureRect r, const TZoomFactors& factors = DefaultZoomFactors) {
    // Made at least one pixel in each direction and only then set to the real size. An empty
    // rectangle of 0 × 5 is thus created as 1 × 5 and brought to 0 × 5 by SetSize.
    TBitmap tile(std::max(r.Width, 1), std::max(r.Height, 1), source.PixelFormat());
    tile.SetSize(r.Width, r.Height);
    tile.SetPalette(source.Palette());
    // The tile has the rectangle's size and offset 0, 0, so the call has to supply every pixel of
    // it, the picture's fill included.
    ResampleRectIntoWith(kernels, source, level, mapFormat, r, tile, 0, 0, factors);
    return tile;
}

std::string RectName(TPictureRect r) {
    return "(" + std::to_string(r.Left) + ", " + std::to_string(r.Top) + ") " + std::to_string(r.Width) +
           " x " + std::to_string(r.Height);
}

// The size has to be known without building the picture, and must agree even where it vanishes: 1
// × 1 gives 0 × 0 on level 0. For 7 × 5 on level 2 it is 9 × 6, from 9.33 and 6.67.
TEST(ResampleRect, LevelPictureSizeIsTheSizeOfTheWholePicture) {
    std::mt19937 rng(20);
    for (const auto& size : {std::pair{66, 76}, std::pair{7, 5}, std::pair{1, 1}, std::pair{0, 3}})
        for (int level = 0; level < ZoomLevelCount; ++level) {
            const TBitmap source = RandomMap(size.first, size.second, pf24, rng);
            const TBitmap whole = Resampled(ReferenceKernels(), source, level);
            EXPECT_EQ(LevelPictureSize(source, level), (TPictureSize{whole.Width(), whole.Height()}))
                << size.first << " x " << size.second << ", level " << level;
        }
}

TEST(ResampleRect, FixedEdgeCasesEqualTheWholePicture) {
    // Each row names a map, a level and a rectangle whose edges fall where a block or the covered
    // part ends; every kernel set must give the same pixels as the cut of the whole picture.
    const struct {
        const char* desc;
        int w, h, level;
        // Left, top, width and height in pixels of the level's picture, not of the map. On level 2
        // the 11 × 10 map gives 14 × 13 pixels with 12 × 12 covered, so {10, 10, 4, 3} takes the
        // last two covered columns and rows and the fill beyond. On level 3 a width of 7 gives 10
        // columns, and column 9 is the lone one.
        TPictureRect rect;
    } rows[] = {
        {"level 0 whole picture", 9, 7, 0, {0, 0, 4, 3}},
        {"level 0 single pixel at the end", 9, 7, 0, {3, 2, 1, 1}},
        {"level 2 inside one block", 12, 9, 2, {5, 5, 2, 2}},
        {"level 2 one column of each block edge", 12, 9, 2, {3, 0, 2, 12}},
        {"level 2 the uncovered last row and column", 11, 10, 2, {10, 10, 4, 3}},
        {"level 2 last partial blocks", 11, 10, 2, {9, 9, 5, 4}},
        {"level 3 odd width: the lone column alone", 7, 5, 3, {9, 0, 1, 7}},
        {"level 3 odd width: the lone column and the block before", 7, 5, 3, {7, 2, 3, 3}},
        {"level 3 odd width: from inside a block to the end", 9, 9, 3, {2, 1, 11, 12}},
        {"level 3 odd height: the lone uncovered row", 8, 9, 3, {0, 12, 12, 1}},
        {"level 4 odd offsets", 7, 5, 4, {1, 3, 11, 5}},
        {"level 5 one pixel inside a block", 7, 5, 5, {4, 4, 1, 1}},
        {"level 5 cut at both ends of a block", 7, 5, 5, {2, 1, 2, 7}},
        {"level 6 last block's last pixel", 7, 5, 6, {27, 19, 1, 1}},
        {"level 6 whole picture", 7, 5, 6, {0, 0, 28, 20}},
        {"level 1 is the map", 7, 5, 1, {2, 1, 4, 4}},
        {"empty rectangle", 7, 5, 4, {3, 3, 0, 5}},
        {"one-pixel map at level 0", 1, 1, 0, {0, 0, 0, 0}},
        {"one-pixel map at level 6", 1, 1, 6, {1, 2, 3, 2}},
        {"one-row map at level 2", 8, 1, 2, {0, 0, 10, 1}},
    };
    std::mt19937 rng(21);
    for (TPixelFormat format : {pf24, pf8})
        for (const auto& row : rows) {
            const TBitmap source = RandomMap(row.w, row.h, format, rng);
            // The whole picture always comes from the reference, so each kernel set is tested both
            // for its pixels and for starting and ending in the middle of a block.
            const TBitmap expected = Cut(Resampled(ReferenceKernels(), source, row.level), row.rect);
            for (const TResampleKernels* set : KernelSetsUnderTest())
                EXPECT_TRUE(SamePicture(RectWith(*set, source, row.level, format, row.rect), expected))
                    << row.desc << ", format " << int(format) << ", " << set->Name;
        }
}

TEST(ResampleRect, RandomRectanglesOfEveryLevelEqualTheWholePicture) {
    // Seeded: the same rectangles every run. Sizes with every remainder against the blocks of 2 and
    // 3, and wide enough for the fast kernels' vector paths.
    std::mt19937 rng(22);
    const struct {
        int w, h;
    } sizes[] = {{1, 2}, {2, 1}, {5, 7}, {7, 5}, {13, 11}, {33, 17}, {70, 9}, {101, 31}};
    for (TPixelFormat format : {pf24, pf8})
        for (const auto& size : sizes) {
            const TBitmap source = RandomMap(size.w, size.h, format, rng);
            for (int level = 0; level < ZoomLevelCount; ++level) {
                const TBitmap whole = Resampled(ReferenceKernels(), source, level);
                // Maps one pixel wide or high have no picture on level 0. The distributions below
                // would then get an upper bound of -1 under a lower bound of 0, which the standard
                // library does not allow.
                if (whole.Empty()) continue;
                for (int i = 0; i < 25; ++i) {
                    std::uniform_int_distribution<int> left(0, whole.Width() - 1), top(0, whole.Height() - 1);
                    // Braces evaluate their items from left to right, so left is drawn before top
                    // on every compiler. Size comes afterwards because its range depends on the
                    // position.
                    TPictureRect r{left(rng), top(rng), 0, 0};
                    // At least one pixel and at most up to the right edge: in a picture 9 wide, a
                    // left edge of 6 allows widths 1 to 3. No rectangle is empty or reaches
                    // outside.
                    r.Width = std::uniform_int_distribution<int>(1, whole.Width() - r.Left)(rng);
                    r.Height = std::uniform_int_distribution<int>(1, whole.Height() - r.Top)(rng);
                    const TBitmap expected = Cut(whole, r);
                    for (const TResampleKernels* set : KernelSetsUnderTest())
                        ASSERT_TRUE(SamePicture(RectWith(*set, source, level, format, r), expected))
                            << size.w << " x " << size.h << ", level " << level << ", format " << int(format)
                            << ", " << RectName(r) << ", " << set->Name;
                }
            }
        }
}

TEST(ResampleRect, OtherFactorsAndFormatsEqualTheWholePicture) {
    // Factors whose destination bounds bite, and maps the kernels do not convert.
    std::mt19937 rng(23);
    const struct {
        const char* desc;
        TPixelFormat bitmaps, mapFormat;
        // Zero keeps the default table; any other value replaces the factor of every level.
        float factor;
    } rows[] = {
        {"factor 0.75", pf24, pf24, 0.75f},
        {"factor 1.25", pf8, pf8, 1.25f},
        {"factor 8", pf24, pf24, 8.0f},
        {"32-bit map", TPixelFormat::pf32bit, TPixelFormat::pf32bit, 0.0f},
        {"map format disagrees", pf8, pf24, 0.0f},
    };
    for (const auto& row : rows) {
        TZoomFactors factors = DefaultZoomFactors;
        if (row.factor > 0) factors.fill(row.factor);
        const TBitmap source = RandomMap(11, 11, row.bitmaps, rng);
        for (int level = 0; level < ZoomLevelCount; ++level) {
            TBitmap whole(source);
            ASSERT_TRUE(ResampleBitmapWith(ReferenceKernels(), source, whole, level, row.mapFormat, factors));
            // The emptiness test guards the distributions in the body, which need at least one
            // column and one row to draw from.
            for (int i = 0; i < 10 && !whole.Empty(); ++i) {
                TPictureRect r{std::uniform_int_distribution<int>(0, whole.Width() - 1)(rng),
                               std::uniform_int_distribution<int>(0, whole.Height() - 1)(rng), 0, 0};
                r.Width = std::uniform_int_distribution<int>(1, whole.Width() - r.Left)(rng);
                r.Height = std::uniform_int_distribution<int>(1, whole.Height() - r.Top)(rng);
                // The row's own format and factors go into both sides. Where the formats disagree,
                // the whole picture is the map's top-left corner with fill around it, and a
                // rectangle must cut through that in the same way.
                EXPECT_TRUE(SamePicture(RectWith(FastKernels(), source, level, row.mapFormat, r, factors),
                                        Cut(whole, r)))
                    << row.desc << ", level " << level << ", " << RectName(r);
            }
        }
    }
}

TEST(ResampleRect, WritesItsRectangleOfTheTargetAndNothingElse) {
    std::mt19937 rng(24);
    for (TPixelFormat format : {pf24, pf8}) {
        const TBitmap source = RandomMap(13, 11, format, rng);
        for (int level = 0; level < ZoomLevelCount; ++level) {
            const TBitmap whole = Resampled(source, level);
            // Starts and ends inside the picture on every level. On level 6 the 52 × 44 picture
            // gives left 17, top 11 and 26 × 22 pixels, so the left edge falls within a block of
            // four.
            const TPictureRect r{whole.Width() / 3, whole.Height() / 4, whole.Width() / 2,
                                 whole.Height() / 2};
            // Larger than the picture, so that the rectangle placed at column 2, row 3 has foreign
            // pixels on all four sides. These are random up to 255, and each must come back
            // unchanged.
            TBitmap target = RandomMap(whole.Width() + 5, whole.Height() + 4, format, rng, 255);
            TBitmap expected(target);
            for (int y = 0; y < r.Height; ++y)
                std::copy_n(whole.ScanLine(r.Top + y) + r.Left * target.BytesPerPixel(),
                            r.Width * target.BytesPerPixel(),
                            expected.ScanLine(3 + y) + 2 * target.BytesPerPixel());
            ResampleRectInto(source, level, format, r, target, 2, 3);
            EXPECT_TRUE(SamePicture(target, expected)) << "level " << level << ", format " << int(format);

            // ResampleRect takes a tile of any earlier size and contents and must leave it with
            // exactly the rectangle's size, unlike ResampleRectInto, which keeps the target's
            // size.
            TBitmap tile = RandomMap(50, 40, format, rng, 255);
            ResampleRect(source, tile, level, format, r);
            EXPECT_TRUE(SamePicture(tile, Cut(whole, r))) << "tile, level " << level;
        }
    }
}

// Each row breaks one bound by a small step. Left 10 plus width 5 is 15 in a picture of 14
// columns, top 9 plus height 2 is 11 of 10 rows, and a 10 × 10 rectangle at target column 1 needs
// 11 columns. The rectangle is refused, not clipped.
TEST(ResampleRect, RectangleOutsideThePictureOrTheTargetIsRefused) {
    std::mt19937 rng(25);
    const TBitmap source = RandomMap(7, 5, pf24, rng); // level 4: 14 x 10
    const struct {
        const char* desc;
        TPictureRect rect;
        int x, y;
    } rows[] = {
        {"past the right edge", {10, 0, 5, 1}, 0, 0}, {"past the bottom", {0, 9, 1, 2}, 0, 0},
        {"negative left", {-1, 0, 1, 1}, 0, 0},       {"negative size", {2, 2, -1, 1}, 0, 0},
        {"past the target", {0, 0, 10, 10}, 1, 0},    {"negative target offset", {0, 0, 1, 1}, 0, -1},
    };
    for (const auto& row : rows) {
        TBitmap target(10, 10, pf24);
        EXPECT_THROW(ResampleRectInto(source, 4, pf24, row.rect, target, row.x, row.y), std::out_of_range)
            << row.desc;
    }
    TBitmap other(10, 10, pf8);
    EXPECT_THROW(ResampleRectInto(source, 4, pf24, {0, 0, 1, 1}, other, 0, 0), std::out_of_range) << "format";
    TBitmap target(10, 10, pf24);
    // A level outside the table is an exception here, whereas ResampleBitmap returns false for it.
    // Callers that move from one to the other have to handle both.
    EXPECT_THROW(ResampleRectInto(source, 7, pf24, {0, 0, 1, 1}, target, 0, 0), std::out_of_range) << "level";
}

TEST(ResampleRect, RectangleSplitBetweenThreadsEqualsOneBuiltAlone) {
    std::mt19937 rng(26);
    for (TPixelFormat format : {pf24, pf8}) {
        const TBitmap source = RandomMap(97, 61, format, rng);
        for (int level = 0; level < ZoomLevelCount; ++level) {
            // From the second level on, this picture too is built under the 64 threads left by the
            // inner loop. The test therefore relies on a split whole picture being equal to an
            // unsplit one, which PictureSplitBetweenThreadsEqualsOneBuiltAlone checks.
            const TBitmap whole = Resampled(ReferenceKernels(), source, level);
            // Leaves out one column on each side, two rows at the top and one at the bottom, so
            // threads must share out rows that begin within a block. On level 0 the 48 × 30
            // picture gives a rectangle of 46 × 27.
            const TPictureRect r{1, 2, whole.Width() - 2, whole.Height() - 3};
            for (int threads : {2, 3, 64}) {
                SetResampleThreads(threads, 0);
                EXPECT_TRUE(SamePicture(RectWith(FastKernels(), source, level, format, r), Cut(whole, r)))
                    << "level " << level << ", format " << int(format) << ", " << threads << " threads";
            }
        }
    }
    // Ends the 64-thread setting, which would otherwise stay in force for whatever runs next in
    // this process.
    SetResampleThreads(0);
}

} // namespace
} // namespace skarnel
