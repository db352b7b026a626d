// Tests of TBitmap: the in-place resize with its all-bits-set fill, the memory limit, Assign and
// the reuse of the pixel store.
#include "platform/Exceptions.h"
#include "platform/TBitmap.h"

#include "GTestHelpers.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <utility>

namespace skarnel {
namespace {

using u8 = std::uint8_t;

// A byte per pixel and channel that is never 255, so that the fill cannot be mistaken for it.
u8 Pattern(int x, int y, int channel) {
    // The remainder lies in 0 to 250: Pattern(4, 2, 1) is 28 + 26 + 3 = 57, and Pattern(20, 10, 0)
    // is 270 − 251 = 19. One step in x, y or channel shifts the value by 7, 13 or 3 modulo 251, so
    // a picture displaced by a single column, row or byte does not match. Coordinates must not be
    // negative.
    return static_cast<u8>((7 * x + 13 * y + 3 * channel) % 251);
}

TBitmap Patterned(int w, int h, TPixelFormat format) {
    TBitmap b(w, h, format);
    // Only the pixel bytes are written, not the padding at the end of a row. With a zero width or
    // height the innermost body never runs, so ScanLine is not called on a bitmap without pixels.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < b.BytesPerPixel(); ++c)
                b.ScanLine(y)[x * b.BytesPerPixel() + c] = Pattern(x, y, c);
    return b;
}

using test::SamePicture;

// Every pixel inside keptW × keptH holds the pattern, every other one all bits set.
void ExpectPatternThenFill(const TBitmap& b, int keptW, int keptH) {
    int wrong = 0;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            for (int c = 0; c < b.BytesPerPixel(); ++c) {
                // Passing 0 for either kept extent makes the condition false everywhere, so the
                // whole bitmap is then expected to be fill.
                const u8 expected = x < keptW && y < keptH ? Pattern(x, y, c) : 0xFF;
                const u8 actual = b.ScanLine(y)[x * b.BytesPerPixel() + c];
                // The counter moves only on a mismatch, because && stops early when the bytes
                // agree. It caps the output at five messages for a badly wrong bitmap; one is
                // enough to fail the test.
                if (actual != expected && wrong++ < 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << " byte " << c << ": " << int(actual)
                                  << " not " << int(expected);
            }
}

TEST(TBitmap, RowsAreFourByteAligned) {
    const struct {
        TPixelFormat format;
        int width;
        // The expected stride is width times bytes per pixel, rounded up to a multiple of 4: 5
        // pixels of 3 bytes are 15, hence 16, and 3 pixels of 2 bytes are 6, hence 8.
        std::size_t stride;
    } rows[] = {{TPixelFormat::pf24bit, 1, 4}, {TPixelFormat::pf24bit, 4, 12}, {TPixelFormat::pf24bit, 5, 16},
                {TPixelFormat::pf8bit, 0, 0},  {TPixelFormat::pf8bit, 5, 8},   {TPixelFormat::pf16bit, 3, 8},
                {TPixelFormat::pf32bit, 3, 12}};
    for (const auto& row : rows) {
        const TBitmap b(row.width, 2, row.format);
        EXPECT_EQ(b.Stride(), row.stride) << "width " << row.width << ", " << b.BytesPerPixel() << " bytes";
        if (row.width > 0) {
            // The signed difference also fixes the row order: row 1 lies after row 0 in memory,
            // exactly one stride on.
            EXPECT_EQ(b.ScanLine(1) - b.ScanLine(0), static_cast<std::ptrdiff_t>(row.stride));
        }
    }
}

TEST(TBitmap, NewBitmapIsAllBitsSet) {
    for (TPixelFormat format : {TPixelFormat::pf24bit, TPixelFormat::pf8bit})
        ExpectPatternThenFill(TBitmap(5, 3, format), 0, 0);
}

// Start size w0 × h0 and final size w1 × h1. The description becomes the test's name suffix, so it
// must be unique and hold only letters, digits and underscores.
struct TResizeCase {
    const char* desc;
    int w0, h0, w1, h1;
};

class TBitmapResize : public testing::TestWithParam<TResizeCase> {};

TEST_P(TBitmapResize, OverlapKeepsItsPixelsAndNewAreaIsFilled) {
    const TResizeCase& c = GetParam();
    for (TPixelFormat format : {TPixelFormat::pf24bit, TPixelFormat::pf8bit, TPixelFormat::pf16bit}) {
        SCOPED_TRACE(std::to_string(TBitmap::BytesPerPixelOf(format)) + " bytes a pixel");
        TBitmap once = Patterned(c.w0, c.h0, format);
        once.SetSize(c.w1, c.h1);
        // The sizes are asserted first because ExpectPatternThenFill walks the bitmap's own
        // extents and would accept a wrong size whose pixels happen to fit.
        ASSERT_EQ(once.Width(), c.w1);
        ASSERT_EQ(once.Height(), c.h1);
        // What survives is the smaller of each pair of extents. For 4 × 9 to 11 × 2 that is 4 × 2,
        // so columns 4 to 10 of both rows must be fill.
        ExpectPatternThenFill(once, std::min(c.w0, c.w1), std::min(c.h0, c.h1));

        // Width, then height, as the zoom step sets them, gives the same picture.
        TBitmap stepwise = Patterned(c.w0, c.h0, format);
        // This passes through a mixed size, such as 11 × 9 on the way from 4 × 9 to 11 × 2.
        // Starting from 0 × 0, the new width has to be remembered while the height is still 0, or
        // the second step would not reach 6 × 5.
        stepwise.SetWidth(c.w1);
        stepwise.SetHeight(c.h1);
        EXPECT_TRUE(SamePicture(stepwise, once));
    }
}

// In same_stride_narrower, widths 4 and 3 give equal strides in all three formats (12, 4 and 8
// bytes), so the dropped column turns into padding while the stride stays put.
INSTANTIATE_TEST_SUITE_P(
    Extents, TBitmapResize,
    testing::Values(TResizeCase{"wider", 5, 4, 9, 4}, TResizeCase{"narrower", 9, 4, 5, 4},
                    TResizeCase{"taller", 5, 4, 5, 8}, TResizeCase{"shorter", 5, 8, 5, 3},
                    TResizeCase{"larger", 3, 3, 13, 12}, TResizeCase{"smaller", 13, 12, 2, 3},
                    TResizeCase{"wider_and_shorter", 4, 9, 11, 2},
                    TResizeCase{"narrower_and_taller", 11, 2, 3, 7},
                    TResizeCase{"same_stride_narrower", 4, 3, 3, 3}, TResizeCase{"unchanged", 6, 5, 6, 5},
                    TResizeCase{"to_empty", 6, 5, 0, 0}, TResizeCase{"from_empty", 0, 0, 6, 5},
                    TResizeCase{"zero_width_rows", 0, 4, 0, 7},
                    TResizeCase{"zero_width_to_pixels", 0, 4, 3, 2}),
    [](const testing::TestParamInfo<TResizeCase>& row) { return std::string(row.param.desc); });

TEST(TBitmap, GrowingAfterShrinkingShowsTheFillNotTheOldPixels) {
    // The store never shrinks, so the old pixels are still in it when the bitmap grows again.
    for (TPixelFormat format : {TPixelFormat::pf24bit, TPixelFormat::pf8bit}) {
        TBitmap b = Patterned(12, 10, format);
        b.SetSize(2, 3);
        b.SetSize(12, 10);
        // Only the 2 × 3 corner outlived the middle step; in 24 bits the stride went from 36 to 8
        // and back to 36.
        ExpectPatternThenFill(b, 2, 3);
    }
}

TEST(TBitmap, NegativeExtentsBecomeZero) {
    TBitmap b = Patterned(4, 4, TPixelFormat::pf24bit);
    // Each extent is clamped by itself: the height of 2 stays although the bitmap has no pixels.
    b.SetSize(-3, 2);
    EXPECT_EQ(b.Width(), 0);
    EXPECT_EQ(b.Height(), 2);
    EXPECT_TRUE(b.Empty());
}

TEST(TBitmap, PictureOverTheLimitFailsWithItsSizeAndLeavesTheBitmap) {
    // The first row needs 32768 × 32769 bytes, which is 1 GiB plus 32768. The second needs 60000 ×
    // 20000, or 1.2 billion. The third comes to nearly 2^64 bytes, more than a signed 64-bit
    // product can hold.
    const struct {
        const char* desc;
        TPixelFormat format;
        int width, height;
        const char* message;
    } rows[] = {
        {"one row over 1 GiB", TPixelFormat::pf8bit, 32768, 32769,
         "Not enough memory for a picture of 32768 \u00D7 32769 pixels"},
        // The limit is on bytes, not pixels: 400 million pixels of 3 bytes.
        {"bytes over, pixels under", TPixelFormat::pf24bit, 20000, 20000,
         "Not enough memory for a picture of 20000 \u00D7 20000 pixels"},
        {"largest extents", TPixelFormat::pf32bit, INT_MAX, INT_MAX,
         "Not enough memory for a picture of 2147483647 \u00D7 2147483647 pixels"},
    };
    // The resize that keeps pixels and the one that takes a new size for pixels written afresh.
    const auto resize = [](TBitmap& b, int w, int h, TPixelFormat f) {
        // The bitmap already has this format, so the call keeps its pixels. A real change of
        // format would empty it before SetSize throws, and the comparison with the earlier picture
        // would fail.
        b.SetPixelFormat(f);
        b.SetSize(w, h);
    };
    // Neither lambda captures anything, so the unary plus below can turn both into the same
    // function pointer type, which the braced list of pairs requires.
    const auto reshape = [](TBitmap& b, int w, int h, TPixelFormat f) { b.Reshape(w, h, f); };
    for (const auto& row : rows)
        for (const auto& [how, operation] : {std::pair{"SetSize", +resize}, std::pair{"Reshape", +reshape}}) {
            const TBitmap before = Patterned(7, 5, row.format);
            TBitmap b(before);
            SCOPED_TRACE(std::string(row.desc) + ", " + how);
            test::ExpectThrowMessage<EOutOfMemory>([&] { operation(b, row.width, row.height, row.format); },
                                                   row.message);
            EXPECT_TRUE(SamePicture(b, before)) << row.desc << ", " << how;
        }
}

TEST(TBitmap, AssignCopiesSizeFormatPaletteAndPixels) {
    TBitmap source = Patterned(7, 5, TPixelFormat::pf8bit);
    source.SetPalette({0xFF000000u, 0xFF123456u, 0xFFFFFFFFu});
    const struct {
        const char* desc;
        TBitmap target;
    } rows[] = {
        {"into an empty bitmap", TBitmap()},
        {"into a larger 24-bit one", Patterned(30, 20, TPixelFormat::pf24bit)},
        {"into a smaller one", Patterned(2, 2, TPixelFormat::pf8bit)},
    };
    // Each row is taken by value because the table is const and Assign has to modify the target.
    for (auto row : rows) {
        row.target.Assign(source);
        EXPECT_TRUE(SamePicture(row.target, source)) << row.desc;
        EXPECT_EQ(row.target.PixelFormat(), TPixelFormat::pf8bit) << row.desc;
        EXPECT_EQ(row.target.Palette(), source.Palette()) << row.desc;
    }
}

TEST(TBitmap, AssignedSmallerThenGrownShowsTheFillNotTheOldPixels) {
    // The pixels of the larger picture the bitmap held before are still in its store, which never
    // shrinks: growing again must fill the new area, not uncover them.
    const TBitmap map = Patterned(6, 4, TPixelFormat::pf24bit);
    TBitmap view = Patterned(24, 16, TPixelFormat::pf24bit);
    view.Assign(map);
    EXPECT_TRUE(SamePicture(view, map));
    view.SetSize(24, 16);
    ExpectPatternThenFill(view, 6, 4);
}

TEST(TBitmap, SelfAssignAndCopiesKeepThePixels) {
    TBitmap b = Patterned(5, 3, TPixelFormat::pf24bit);
    const TBitmap copy(b);
    // The copy made beforehand is the reference here; comparing the bitmap with itself afterwards
    // could not reveal lost pixels.
    b.Assign(b);
    EXPECT_TRUE(SamePicture(b, copy));
    TBitmap assigned;
    assigned = copy;
    EXPECT_TRUE(SamePicture(assigned, copy));
}

TEST(TBitmap, ComparisonSeesPixelsPaletteAndSize) {
    const TBitmap a = Patterned(5, 3, TPixelFormat::pf8bit);
    TBitmap pixel(a);
    // This flips one bit of the last pixel in the last row, so a comparison that stops a byte or a
    // row early is caught.
    pixel.ScanLine(2)[4] ^= 1;
    TBitmap palette(a);
    palette.SetPalette({0xFF000000u});
    TBitmap size(a);
    // Width, format, palette and the remaining two rows still agree, so only the height tells the
    // bitmaps apart.
    size.SetSize(5, 2);
    EXPECT_FALSE(pixel == a);
    EXPECT_FALSE(palette == a);
    EXPECT_FALSE(size == a);
    // Zero-width rows compare equal.
    EXPECT_TRUE(TBitmap(0, 3, TPixelFormat::pf8bit) == TBitmap(0, 3, TPixelFormat::pf8bit));
}

TEST(TBitmap, ChangingTheFormatDropsThePixels) {
    TBitmap b = Patterned(5, 3, TPixelFormat::pf24bit);
    // Setting the format it already has must change nothing; only the switch to 8 bits below
    // empties the bitmap.
    b.SetPixelFormat(TPixelFormat::pf24bit);
    EXPECT_EQ(b.Width(), 5);
    b.SetPixelFormat(TPixelFormat::pf8bit);
    EXPECT_TRUE(b.Empty());
    EXPECT_EQ(b.Width(), 0);
    EXPECT_EQ(b.Height(), 0);
    b.SetSize(4, 2);
    ExpectPatternThenFill(b, 0, 0);
    // Four pixels of one byte need 4 bytes; a stride still computed for 24 bits would be 12.
    EXPECT_EQ(b.Stride(), 4u);
}

} // namespace
} // namespace skarnel
