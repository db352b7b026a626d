// TJPEGImage: the bitmap each kind of file decodes to (format, palette, colours), libjpeg's errors
// as "JPEG error #" messages, files cut short, and the guards against pictures too large to hold.
#include "GTestHelpers.h"
#include "JpegFixtures.h"
#include "TempDir.h"

#include "platform/Exceptions.h"
#include "platform/Memory.h"
#include "platform/TBitmap.h"
#include "platform/TJPEGImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <jpeglib.h>
// jerror.h turns its message list into the J_MESSAGE_CODE enum: the codes differ between library
// versions, so the tests name them.
#include <jerror.h>

namespace skarnel {
namespace {

using test::EncodeJpeg;
using test::JpegKind;
using test::JpegOptions;
using test::Rgb;

std::string JpegError(int code) {
    return "JPEG error #" + std::to_string(code);
}

// The colour a pixel shows: its own bytes (blue, green, red) or its palette entry.
Rgb Shown(const TBitmap& bitmap, int x, int y) {
    const std::uint8_t* row = bitmap.ScanLine(y);
    if (bitmap.PixelFormat() == TPixelFormat::pf24bit) return {row[3 * x + 2], row[3 * x + 1], row[3 * x]};
    const TPaletteEntry c = bitmap.Palette().at(row[x]);
    return {static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
            static_cast<std::uint8_t>(c)};
}

// Dithering scatters quantised pixels around the true colour; their mean over a small patch keeps it.
Rgb MeanShown(const TBitmap& bitmap, int cx, int cy) {
    int r = 0, g = 0, b = 0, n = 0;
    for (int y = cy - 2; y <= cy + 2; ++y)
        for (int x = cx - 2; x <= cx + 2; ++x, ++n) {
            const Rgb c = Shown(bitmap, x, y);
            r += c.r;
            g += c.g;
            b += c.b;
        }
    return {static_cast<std::uint8_t>(r / n), static_cast<std::uint8_t>(g / n),
            static_cast<std::uint8_t>(b / n)};
}

Rgb Grey(Rgb c) {
    const auto v = static_cast<std::uint8_t>((c.r + c.g + c.b + 1) / 3);
    return {v, v, v};
}

::testing::AssertionResult Near(Rgb actual, Rgb expected, int tolerance) {
    if (std::abs(actual.r - expected.r) <= tolerance && std::abs(actual.g - expected.g) <= tolerance &&
        std::abs(actual.b - expected.b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "shows (" << int(actual.r) << "," << int(actual.g) << ","
                                         << int(actual.b) << "), expected about (" << int(expected.r) << ","
                                         << int(expected.g) << "," << int(expected.b) << ")";
}

// Checks what a decoded palette must be: at most 236 opaque entries, grey when asked, and every
// pixel an index into it.
void ExpectValidPalette(const TBitmap& bitmap, bool grey) {
    const auto& palette = bitmap.Palette();
    ASSERT_GT(palette.size(), 0u);
    EXPECT_LE(palette.size(), 236u);
    for (TPaletteEntry c : palette) {
        EXPECT_EQ(c >> 24, 0xFFu);
        if (grey) {
            EXPECT_EQ(c >> 16 & 0xFF, c & 0xFF);
            EXPECT_EQ(c >> 8 & 0xFF, c & 0xFF);
        }
    }
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x)
            ASSERT_LT(bitmap.ScanLine(y)[x], palette.size()) << x << "," << y;
}

// Two bands of 16-pixel stripes, different colours above and below row 16, so that a swapped
// channel, a flipped picture or a misplaced row shows; the stripes repeat every 64 columns for
// wider pictures. Width and height are not multiples of 4 or 8, to exercise row padding and
// partial blocks.
constexpr int PictureWidth = 53;
constexpr int PictureHeight = 29;
const Rgb TopBand[] = {{200, 30, 60}, {40, 160, 90}, {20, 60, 210}, {230, 230, 230}};
const Rgb BottomBand[] = {{250, 240, 100}, {90, 30, 120}, {128, 128, 128}, {10, 10, 10}};

Rgb PictureColour(int x, int y) {
    const Rgb* band = y < 16 ? TopBand : BottomBand;
    return band[(x / 16) % std::size(TopBand)];
}

struct DecodeCase {
    const char* desc;
    JpegKind kind;
    JpegOptions options;
    int screenBits;
    TPixelFormat format;
};

class JpegDecode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(JpegDecode, GivesTheFormatAndColoursOfTheFile) {
    const DecodeCase& c = GetParam();
    TJPEGImage jpeg(c.screenBits);
    jpeg.LoadFromBytes(EncodeJpeg(PictureWidth, PictureHeight, c.kind, PictureColour, c.options));
    EXPECT_EQ(jpeg.Width(), PictureWidth);
    EXPECT_EQ(jpeg.Height(), PictureHeight);
    EXPECT_EQ(jpeg.Components(), c.kind == JpegKind::Greyscale ? 1 : c.kind == JpegKind::Cmyk ? 4 : 3);
    EXPECT_EQ(jpeg.ProgressiveEncoding(), c.options.progressive);
    EXPECT_EQ(jpeg.OutputFormat(), c.format);

    TBitmap bitmap(3, 3, TPixelFormat::pf8bit); // a stale size and format are replaced
    bitmap.SetPalette({0xFF123456});
    jpeg.Decode(bitmap);
    ASSERT_EQ(bitmap.PixelFormat(), c.format);
    ASSERT_EQ(bitmap.Width(), PictureWidth);
    ASSERT_EQ(bitmap.Height(), PictureHeight);
    if (c.format == TPixelFormat::pf8bit)
        ExpectValidPalette(bitmap, c.kind == JpegKind::Greyscale);
    else
        EXPECT_TRUE(bitmap.Palette().empty());

    // Patches inside the stripes, away from the blurred edges; the last stripe is cut to 5 pixels.
    for (int y : {2, 8, 13, 20, 26})
        for (int x : {8, 24, 40, 50}) {
            const Rgb expected =
                c.kind == JpegKind::Greyscale ? Grey(PictureColour(x, y)) : PictureColour(x, y);
            EXPECT_TRUE(Near(MeanShown(bitmap, x, y), expected, 10)) << "patch around " << x << "," << y;
        }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, JpegDecode,
    ::testing::Values(
        DecodeCase{"colour", JpegKind::Colour, {}, 32, TPixelFormat::pf24bit},
        DecodeCase{
            "colour_subsampled_16bit_screen", JpegKind::Colour, {95, false, true}, 16, TPixelFormat::pf24bit},
        DecodeCase{"colour_progressive", JpegKind::Colour, {95, true, true}, 32, TPixelFormat::pf24bit},
        DecodeCase{"colour_8bit_screen", JpegKind::Colour, {}, 8, TPixelFormat::pf8bit},
        DecodeCase{
            "colour_progressive_4bit_screen", JpegKind::Colour, {95, true, true}, 4, TPixelFormat::pf8bit},
        DecodeCase{"greyscale", JpegKind::Greyscale, {}, 32, TPixelFormat::pf8bit},
        DecodeCase{
            "greyscale_progressive_8bit_screen", JpegKind::Greyscale, {95, true}, 8, TPixelFormat::pf8bit},
        DecodeCase{"adobe_cmyk", JpegKind::Cmyk, {}, 32, TPixelFormat::pf24bit},
        DecodeCase{"adobe_cmyk_8bit_screen", JpegKind::Cmyk, {}, 8, TPixelFormat::pf24bit}),
    test::CaseName);

// Every pixel of a flat picture, at sizes where rows are shorter than a block, a single pixel, or
// padded: a row written to the wrong place or with the wrong stride shows at once.
struct SizeCase {
    const char* desc;
    int width, height;
    JpegKind kind;
    int screenBits;
};

class JpegSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(JpegSizes, EveryPixelHasTheColour) {
    const SizeCase& c = GetParam();
    const Rgb colour{180, 90, 30};
    TJPEGImage jpeg(c.screenBits);
    jpeg.LoadFromBytes(EncodeJpeg(c.width, c.height, c.kind, [&](int, int) { return colour; }));
    TBitmap bitmap;
    jpeg.Decode(bitmap);
    ASSERT_EQ(bitmap.Width(), c.width);
    ASSERT_EQ(bitmap.Height(), c.height);
    const Rgb expected = c.kind == JpegKind::Greyscale ? Grey(colour) : colour;
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
            ASSERT_TRUE(Near(Shown(bitmap, x, y), expected, 8)) << "pixel " << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(Sizes, JpegSizes,
                         ::testing::Values(SizeCase{"one_pixel", 1, 1, JpegKind::Colour, 32},
                                           SizeCase{"one_column", 1, 21, JpegKind::Colour, 32},
                                           SizeCase{"one_row_grey", 37, 1, JpegKind::Greyscale, 32},
                                           SizeCase{"odd_quantised", 7, 5, JpegKind::Colour, 8},
                                           SizeCase{"odd_cmyk", 9, 3, JpegKind::Cmyk, 32},
                                           SizeCase{"wide", 661, 9, JpegKind::Colour, 32}),
                         test::CaseName);

TEST(JpegErrors, NotAJpegFailsAtLoadWithLibjpegsCode) {
    const std::string text = "BM this is not a picture";
    TJPEGImage jpeg(32);
    test::ExpectThrowMessage<EJPEG>(
        [&] { jpeg.LoadFromBytes(std::vector<std::uint8_t>(text.begin(), text.end())); },
        JpegError(JERR_NO_SOI));
}

TEST(JpegErrors, DamagedHeaderFailsAtLoad) {
    // The start of a real file: tables, but no frame before the data runs out.
    std::vector<std::uint8_t> bytes = EncodeJpeg(8, 8, JpegKind::Colour, PictureColour);
    bytes.resize(30);
    TJPEGImage jpeg(32);
    try {
        jpeg.LoadFromBytes(bytes);
        FAIL() << "no error";
    } catch (const EJPEG& e) {
        EXPECT_EQ(std::string(e.what()).rfind("JPEG error #", 0), 0u) << e.what();
    }
}

TEST(JpegErrors, EmptyFileLoadsAndFailsWhenDecoded) {
    test::TempDir dir;
    test::WriteFileBytes(dir.File("bigmap.jpg"), {});
    TJPEGImage jpeg(32);
    jpeg.LoadFromFile(dir.File("bigmap.jpg"));
    EXPECT_EQ(jpeg.Width(), 0);
    TBitmap bitmap;
    test::ExpectThrowMessage<EJPEG>([&] { jpeg.Decode(bitmap); }, JpegError(JERR_INPUT_EMPTY));
}

// A progressive file whose second scan asks for coefficients 63 down to 1: libjpeg stops in the
// middle of decoding, and the bitmap handed in must not be left half made.
TEST(JpegErrors, BrokenScanFailsWhenDecodedAndLeavesTheBitmapEmpty) {
    std::vector<std::uint8_t> bytes = EncodeJpeg(16, 16, JpegKind::Colour, PictureColour, {95, true});
    std::size_t sos = 0;
    for (int seen = 0, i = 2; i + 1 < static_cast<int>(bytes.size()); ++i)
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xDA && ++seen == 2) {
            sos = i;
            break;
        }
    ASSERT_NE(sos, 0u);
    const std::size_t components = bytes[sos + 4];
    bytes[sos + 5 + 2 * components] = 63; // Ss
    bytes[sos + 6 + 2 * components] = 1;  // Se

    TJPEGImage jpeg(32);
    jpeg.LoadFromBytes(bytes);
    TBitmap bitmap(4, 4, TPixelFormat::pf24bit);
    test::ExpectThrowMessage<EJPEG>([&] { jpeg.Decode(bitmap); }, JpegError(JERR_BAD_PROGRESSION));
    EXPECT_TRUE(bitmap.Empty());
}

// The decode modes, each of which calls libjpeg's progress monitor from a different part of it: one
// pass, the passes of a progressive file, two-pass quantisation.
struct DecodeMode {
    const char* Desc;
    bool Progressive;
    int ScreenBits;
};
constexpr DecodeMode DecodeModes[] = {
    {"baseline", false, 32}, {"progressive", true, 32}, {"quantised", false, 8}};

// The progress a decode reports is full once the picture is complete, in every decode mode (one
// pass, the passes of a progressive file, two-pass quantisation), and never for a decode that fails.
TEST(JpegProgress, FullOnlyOnceThePictureIsComplete) {
    for (const DecodeMode& c : DecodeModes) {
        TJPEGImage jpeg(c.ScreenBits);
        jpeg.LoadFromBytes(EncodeJpeg(64, 48, JpegKind::Colour, PictureColour, {95, c.Progressive}));
        std::atomic<int> permille{-1};
        TBitmap bitmap;
        jpeg.Decode(bitmap, &permille);
        EXPECT_EQ(permille.load(), 1000) << c.Desc;
    }
    std::vector<std::uint8_t> cut = EncodeJpeg(64, 48, JpegKind::Colour, PictureColour, {95, true});
    cut.resize(cut.size() / 3);
    cut[2] = 0; // no longer a marker: the decoder gives up at once
    TJPEGImage broken(32);
    std::atomic<int> permille{0};
    TBitmap bitmap;
    try {
        broken.LoadFromBytes(cut);
        broken.Decode(bitmap, &permille);
    } catch (const std::exception&) {
    }
    EXPECT_LT(permille.load(), 1000);
}

// A decode asked to stop ends where it is asked, in every decode mode (the monitor is called from
// a different part of libjpeg in each), with EAborted and nothing of the picture kept.
TEST(JpegProgress, StopEndsTheDecodeWhereItIsAsked) {
    for (const DecodeMode& c : DecodeModes) {
        SCOPED_TRACE(c.Desc);
        TJPEGImage jpeg(c.ScreenBits);
        jpeg.LoadFromBytes(EncodeJpeg(256, 192, JpegKind::Colour, PictureColour, {95, c.Progressive}));
        std::atomic<int> permille{0};
        int stoppedAt = -1;
        TBitmap bitmap;
        bitmap.SetSize(4, 4);
        test::ExpectThrowMessage<EAborted>(
            [&] {
                jpeg.Decode(bitmap, &permille, [&] {
                    if (permille.load() < 300) return false;
                    stoppedAt = permille.load();
                    return true;
                });
            },
            "Decode stopped");
        EXPECT_GE(stoppedAt, 300);
        EXPECT_LT(stoppedAt, 1000);
        EXPECT_EQ(permille.load(), stoppedAt);
        EXPECT_EQ(bitmap.Width(), 0);
        EXPECT_EQ(bitmap.Height(), 0);
        // A stop that is never asked for changes nothing.
        TBitmap whole, plain;
        jpeg.Decode(whole, nullptr, [] { return false; });
        jpeg.Decode(plain);
        EXPECT_TRUE(whole == plain);
    }
}

// libjpeg fills in what is missing and only warns; the picture is used as decoded. The picture is
// busy below its first rows so that the cut falls well inside the compressed data.
TEST(JpegErrors, TruncatedFileDecodesWithoutError) {
    const auto picture = [](int x, int y) {
        if (y < 16) return Rgb{200, 30, 60};
        return Rgb{static_cast<std::uint8_t>(x * 7 ^ y * 3), static_cast<std::uint8_t>(y * 5),
                   static_cast<std::uint8_t>(x + y)};
    };
    for (bool progressive : {false, true}) {
        SCOPED_TRACE(progressive ? "progressive" : "baseline");
        std::vector<std::uint8_t> bytes = EncodeJpeg(256, 256, JpegKind::Colour, picture, {95, progressive});
        bytes.resize(bytes.size() * 6 / 10);
        TJPEGImage jpeg(32);
        jpeg.LoadFromBytes(bytes);
        TBitmap bitmap;
        ASSERT_NO_THROW(jpeg.Decode(bitmap));
        EXPECT_EQ(bitmap.Width(), 256);
        EXPECT_EQ(bitmap.Height(), 256);
        if (!progressive) {
            EXPECT_TRUE(Near(Shown(bitmap, 8, 4), {200, 30, 60}, 10)); // before the cut
        }
    }
}

// The header's size decides before anything large is allocated: a map of more than 16384 × 16384
// pixels (or the limit set) is refused whatever its format, with the map's own message naming the
// limit.
struct SizeGuardCase {
    const char* desc;
    JpegKind kind;
    int screenBits;
    int width, height;
    bool tooLarge;
};

class JpegSizeGuard : public ::testing::TestWithParam<SizeGuardCase> {};

TEST_P(JpegSizeGuard, RefusesAtLoadMapsOverTheirPixelCap) {
    const SizeGuardCase& c = GetParam();
    std::vector<std::uint8_t> bytes = EncodeJpeg(16, 16, c.kind, PictureColour);
    ASSERT_TRUE(test::PatchFrameSize(bytes, c.width, c.height));
    TJPEGImage jpeg(c.screenBits);
    if (!c.tooLarge) {
        jpeg.LoadFromBytes(bytes);
        EXPECT_EQ(jpeg.Width(), c.width);
        EXPECT_EQ(jpeg.Height(), c.height);
        return;
    }
    test::ExpectThrowMessage<EOutOfMemory>([&] { jpeg.LoadFromBytes(bytes); },
                                           "The map of " + std::to_string(c.width) + " \u00D7 " +
                                               std::to_string(c.height) +
                                               " pixels is too large: the limit is 268435456 pixels, which "
                                               "--max-pixels raises");
}

TEST(JpegMapLimit, ASetLimitDecidesAndRaisesTheBitmapsOwn) {
    std::vector<std::uint8_t> bytes = EncodeJpeg(16, 16, JpegKind::Colour, PictureColour);
    const struct {
        const char* desc;
        long long limit;
        int width, height;
        bool taken;
    } rows[] = {
        {"lowered: exactly the limit", 1000, 40, 25, true},
        {"lowered: one row over", 1000, 40, 26, false},
        {"raised: 20000 squared", 400'000'000, 20000, 20000, true},
        {"raised: over it", 400'000'000, 20000, 20001, false},
        {"the bound: 32768 squared", TJPEGImage::MaxMapPixelsBound, 32768, 32767, true},
        {"beyond the bound is clamped to it", TJPEGImage::MaxMapPixelsBound + 1, 32768, 32768, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.desc);
        TJPEGImage::SetMaxMapPixels(row.limit);
        ASSERT_TRUE(test::PatchFrameSize(bytes, row.width, row.height));
        TJPEGImage jpeg(32);
        if (row.taken) {
            EXPECT_NO_THROW(jpeg.LoadFromBytes(bytes));
            EXPECT_GE(MaxBitmapBytes(), TBitmap::StrideFor(row.width, TPixelFormat::pf24bit) *
                                            static_cast<std::size_t>(row.height));
        } else {
            test::ExpectThrowMessage<EOutOfMemory>(
                [&] { jpeg.LoadFromBytes(bytes); },
                "The map of " + std::to_string(row.width) + " \u00D7 " + std::to_string(row.height) +
                    " pixels is too large: the limit is " + std::to_string(TJPEGImage::MaxMapPixels()) +
                    " pixels, which --max-pixels raises");
        }
    }
    TJPEGImage::SetMaxMapPixels(TJPEGImage::DefaultMaxMapPixels);
    EXPECT_EQ(MaxBitmapBytes(), MaxPixelBytes);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, JpegSizeGuard,
    ::testing::Values(SizeGuardCase{"huge_colour", JpegKind::Colour, 32, 65000, 65000, true},
                      SizeGuardCase{"grey_claiming_30000_squared", JpegKind::Greyscale, 32, 30000, 30000,
                                    true},
                      SizeGuardCase{"colour_exactly_the_cap", JpegKind::Colour, 32, 16384, 16384, false},
                      SizeGuardCase{"colour_one_row_over", JpegKind::Colour, 32, 16384, 16385, true},
                      SizeGuardCase{"grey_wide_under_the_cap", JpegKind::Greyscale, 32, 65500, 4098, false},
                      SizeGuardCase{"grey_wide_one_row_over", JpegKind::Greyscale, 32, 65500, 4099, true},
                      SizeGuardCase{"quantised_colour_over", JpegKind::Colour, 8, 16384, 16385, true},
                      SizeGuardCase{"cmyk_exactly_the_cap", JpegKind::Cmyk, 8, 8192, 32768, false},
                      SizeGuardCase{"cmyk_over", JpegKind::Cmyk, 32, 8193, 32768, true}),
    test::CaseName);

// Every coding and sampling a real encoder writes, at the map limit set to exactly its size, on both
// screens: the same pixels (and palette) as libjpeg decoding it with the same settings and no cap on
// its memory. The pictures are large enough that the decoder's memory for the coefficients or the
// quantiser's copy is most of what it takes: an estimate that left either out would stop the decode.
struct CodingCase {
    std::string desc;
    JpegKind kind;
    JpegOptions options;
    int screenBits;
};

// libjpeg alone, as the viewer sets it up, into rows of `width × components` bytes (CMYK converted
// to blue, green, red as Adobe's inverted ink) and a palette of 0xFFRRGGBB entries.
struct PlainPicture {
    std::vector<std::vector<std::uint8_t>> rows;
    std::vector<TPaletteEntry> palette;
};

struct PlainDecoder {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr err{};
    std::jmp_buf jump{};
    ~PlainDecoder() { jpeg_destroy_decompress(&cinfo); }
};

bool PlainDecodeGuarded(PlainDecoder& d, const std::vector<std::uint8_t>& bytes, int screenBits,
                        PlainPicture& out) {
    if (setjmp(d.jump)) return false;
    d.cinfo.err = jpeg_std_error(&d.err);
    d.err.error_exit = [](j_common_ptr cinfo) {
        std::longjmp(reinterpret_cast<PlainDecoder*>(cinfo)->jump, 1); // cinfo is the first member
    };
    d.err.emit_message = [](j_common_ptr, int) {};
    jpeg_create_decompress(&d.cinfo);
    jpeg_mem_src(&d.cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&d.cinfo, TRUE);
    jpeg_decompress_struct& c = d.cinfo;
    c.dct_method = JDCT_ISLOW;
    c.do_fancy_upsampling = TRUE;
    c.do_block_smoothing = TRUE;
    const bool cmyk = c.jpeg_color_space == JCS_CMYK || c.jpeg_color_space == JCS_YCCK;
    const bool grey = c.jpeg_color_space == JCS_GRAYSCALE;
    c.out_color_space = cmyk ? JCS_CMYK : grey ? JCS_GRAYSCALE : screenBits <= 8 ? JCS_RGB : JCS_EXT_BGR;
    if (grey || (!cmyk && screenBits <= 8)) {
        c.quantize_colors = TRUE;
        c.desired_number_of_colors = 236;
        c.two_pass_quantize = TRUE;
        c.dither_mode = JDITHER_FS;
    }
    jpeg_start_decompress(&c);
    for (int i = 0; c.quantize_colors && i < c.actual_number_of_colors; ++i) {
        const unsigned r = c.colormap[0][i];
        const unsigned g = grey ? r : c.colormap[1][i], b = grey ? r : c.colormap[2][i];
        out.palette.push_back(0xFF000000u | r << 16 | g << 8 | b);
    }
    out.rows.resize(c.output_height);
    for (auto& row : out.rows) {
        row.resize(static_cast<std::size_t>(c.output_width) * c.output_components);
        JSAMPROW rows[1] = {row.data()};
        jpeg_read_scanlines(&c, rows, 1);
        if (!cmyk) continue;
        for (std::size_t x = 0; x < c.output_width; ++x) {
            const unsigned k = row[4 * x + 3];
            const std::uint8_t bgr[3] = {static_cast<std::uint8_t>((row[4 * x + 2] * k + 127) / 255),
                                         static_cast<std::uint8_t>((row[4 * x + 1] * k + 127) / 255),
                                         static_cast<std::uint8_t>((row[4 * x] * k + 127) / 255)};
            std::copy(bgr, bgr + 3, row.begin() + static_cast<std::ptrdiff_t>(3 * x));
        }
    }
    if (cmyk)
        for (auto& row : out.rows)
            row.resize(static_cast<std::size_t>(c.output_width) * 3);
    jpeg_finish_decompress(&c);
    return true;
}

PlainPicture PlainDecode(const std::vector<std::uint8_t>& bytes, int screenBits) {
    PlainDecoder d;
    PlainPicture picture;
    if (!PlainDecodeGuarded(d, bytes, screenBits, picture))
        throw std::runtime_error("libjpeg refused the file: " + std::to_string(d.err.msg_code));
    return picture;
}

// Gradients crossed by stripes: detail in every block, so no coding shrinks it to nothing.
Rgb Detailed(int x, int y) {
    return {static_cast<std::uint8_t>(x / 4 % 256), static_cast<std::uint8_t>((x / 7 + y / 5) % 2 ? 200 : 40),
            static_cast<std::uint8_t>(y / 3 % 256)};
}

// Sets the map limit for one test and puts the default back.
struct MapLimitFor {
    explicit MapLimitFor(long long pixels) { TJPEGImage::SetMaxMapPixels(pixels); }
    ~MapLimitFor() { TJPEGImage::SetMaxMapPixels(TJPEGImage::DefaultMaxMapPixels); }
    MapLimitFor(const MapLimitFor&) = delete;
    MapLimitFor& operator=(const MapLimitFor&) = delete;
};

void PrintTo(const CodingCase& c, std::ostream* os) {
    *os << c.desc;
}

class JpegCodings : public ::testing::TestWithParam<CodingCase> {};

TEST_P(JpegCodings, OpenAtTheMapLimitWithThePixelsOfAPlainDecode) {
    const CodingCase& c = GetParam();
    constexpr int Width = 1000, Height = 700; // not whole blocks either way
    const std::vector<std::uint8_t> bytes = EncodeJpeg(Width, Height, c.kind, Detailed, c.options);
    const PlainPicture expected = PlainDecode(bytes, c.screenBits);
    const MapLimitFor limit(static_cast<long long>(Width) * Height);
    TJPEGImage jpeg(c.screenBits);
    jpeg.LoadFromBytes(bytes);
    EXPECT_EQ(jpeg.ArithmeticCoding(), c.options.arithmetic);
    TBitmap bitmap;
    jpeg.Decode(bitmap);
    ASSERT_EQ(bitmap.Width(), Width);
    ASSERT_EQ(bitmap.Height(), Height);
    EXPECT_EQ(bitmap.Palette(), expected.palette);
    for (int y = 0; y < Height; ++y) {
        const std::uint8_t* row = bitmap.ScanLine(y);
        const auto& want = expected.rows[static_cast<std::size_t>(y)];
        const auto differs = std::mismatch(want.begin(), want.end(), row);
        ASSERT_TRUE(differs.first == want.end())
            << "row " << y << " differs at byte " << (differs.first - want.begin());
    }
}

std::vector<CodingCase> CodingCases() {
    struct Coding {
        const char* name;
        bool progressive, arithmetic, scanPerComponent;
    };
    const Coding codings[] = {{"baseline", false, false, false},
                              {"progressive", true, false, false},
                              {"arithmetic", false, true, false},
                              {"arithmetic_progressive", true, true, false},
                              {"scan_per_component", false, false, true}};
    struct Sampling {
        const char* name;
        JpegKind kind;
        bool subsample, halfAcrossOnly;
    };
    const Sampling samplings[] = {{"grey", JpegKind::Greyscale, false, false},
                                  {"420", JpegKind::Colour, true, false},
                                  {"422", JpegKind::Colour, true, true},
                                  {"444", JpegKind::Colour, false, false},
                                  {"cmyk", JpegKind::Cmyk, false, false}};
    std::vector<CodingCase> cases;
    for (const Coding& coding : codings)
        for (const Sampling& sampling : samplings)
            for (int screenBits : {24, 8}) {
                // Only colour files decode differently for an 8-bit screen.
                if (screenBits == 8 && sampling.kind != JpegKind::Colour) continue;
                JpegOptions options;
                options.progressive = coding.progressive;
                options.arithmetic = coding.arithmetic;
                options.scanPerComponent = coding.scanPerComponent;
                options.subsampleChroma = sampling.subsample;
                options.halfAcrossOnly = sampling.halfAcrossOnly;
                cases.push_back({std::string(coding.name) + "_" + sampling.name + "_" +
                                     std::to_string(screenBits) + "bit",
                                 sampling.kind, options, screenBits});
            }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Codings, JpegCodings, ::testing::ValuesIn(CodingCases()), test::CaseName);

// Sets the memory the system reports for one test and puts the real answer back.
struct AvailableMemoryFor {
    explicit AvailableMemoryFor(long long bytes) { SetAvailableMemoryForTests(bytes); }
    ~AvailableMemoryFor() { SetAvailableMemoryForTests(-1); }
    AvailableMemoryFor(const AvailableMemoryFor&) = delete;
    AvailableMemoryFor& operator=(const AvailableMemoryFor&) = delete;
};

// A map whose picture and decoder together need more than the memory available is refused from its
// header, saying what takes the memory and what would need less; the same map in a coding that needs
// less opens.
TEST(JpegMemory, AMapTheMemoryCannotHoldIsRefusedFromItsHeader) {
    constexpr int Side = 1024;
    constexpr long long MiB = 1LL << 20;
    const struct {
        const char* desc;
        JpegKind kind;
        JpegOptions options;
        int screenBits;
        long long available;
        long long leastNeeded; // what the picture and the named buffers alone take
        const char* why;       // "" for a map that opens
    } rows[] = {
        {"progressive 4:4:4: picture 3 MiB, coefficients 6 MiB",
         JpegKind::Colour,
         {.progressive = true},
         24,
         6 * MiB,
         9 * MiB,
         ": a progressive file keeps all its coefficients while it decodes. Close other programs, or save "
         "the map as a baseline JPEG"},
        {"scan per component: the same coefficients",
         JpegKind::Colour,
         {.scanPerComponent = true},
         24,
         6 * MiB,
         9 * MiB,
         ": a file in several scans keeps all its coefficients while it decodes. Close other programs, or "
         "save the map as a baseline JPEG"},
        {"baseline 4:4:4: the picture and rows only", JpegKind::Colour, {}, 24, 6 * MiB, 0, ""},
        {"8-bit screen: picture 1 MiB, the quantiser's copy 3 MiB",
         JpegKind::Colour,
         {},
         8,
         4 * MiB,
         4 * MiB,
         ": an 8-bit screen's colours are chosen from a copy of the whole picture. Close other programs"},
        {"8-bit screen, progressive 4:2:0: both",
         JpegKind::Colour,
         {.progressive = true, .subsampleChroma = true},
         8,
         6 * MiB,
         7 * MiB,
         ": a progressive file keeps all its coefficients while it decodes, and an 8-bit screen's colours "
         "are "
         "chosen from a copy of the whole picture. Close other programs, or save the map as a baseline JPEG"},
        {"greyscale on an 8-bit screen: one pass, no copy", JpegKind::Greyscale, {}, 8, 3 * MiB, 0, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.desc);
        const std::vector<std::uint8_t> bytes = EncodeJpeg(Side, Side, row.kind, Detailed, row.options);
        const AvailableMemoryFor memory(row.available);
        TJPEGImage jpeg(row.screenBits);
        if (!*row.why) {
            jpeg.LoadFromBytes(bytes);
            TBitmap bitmap;
            jpeg.Decode(bitmap);
            EXPECT_EQ(bitmap.Width(), Side);
            continue;
        }
        try {
            jpeg.LoadFromBytes(bytes);
            ADD_FAILURE() << "loaded";
        } catch (const EOutOfMemory& e) {
            const std::string message = e.what();
            const std::string head = "The map of 1024 \u00D7 1024 pixels needs ";
            const std::string tail = " MB of memory to decode, more than the " +
                                     std::to_string(row.available / MiB) + " MB available" + row.why;
            ASSERT_EQ(message.substr(0, head.size()), head) << message;
            ASSERT_GT(message.size(), head.size() + tail.size()) << message;
            EXPECT_EQ(message.substr(message.size() - tail.size()), tail) << message;
            const long long needed = std::stoll(message.substr(head.size()));
            EXPECT_GE(needed * MiB, row.leastNeeded) << message;
            EXPECT_LT(needed * MiB, row.leastNeeded + 3 * MiB) << message; // rows and tables are small
        }
    }
}

TEST(JpegFiles, LoadsFromFile) {
    test::TempDir dir;
    test::WriteFileBytes(dir.File("bigmap.jpg"),
                         EncodeJpeg(PictureWidth, PictureHeight, JpegKind::Colour, PictureColour));
    TJPEGImage jpeg(32);
    jpeg.LoadFromFile(dir.File("bigmap.jpg"));
    TBitmap bitmap;
    jpeg.Decode(bitmap);
    EXPECT_EQ(bitmap.Width(), PictureWidth);
    EXPECT_TRUE(Near(Shown(bitmap, 24, 20), PictureColour(24, 20), 10));
}

// The file is read again when decoded: contents rewritten in between still meet the map cap, and
// the decode follows the file as it is then.
TEST(JpegFiles, FileRewrittenAfterLoadingStillMeetsTheCap) {
    test::TempDir dir;
    const std::string path = dir.File("bigmap.jpg");
    test::WriteFileBytes(path, EncodeJpeg(PictureWidth, PictureHeight, JpegKind::Colour, PictureColour));
    TJPEGImage jpeg(32);
    jpeg.LoadFromFile(path);
    std::vector<std::uint8_t> bomb = EncodeJpeg(16, 16, JpegKind::Greyscale, PictureColour);
    ASSERT_TRUE(test::PatchFrameSize(bomb, 30000, 30000));
    test::WriteFileBytes(path, bomb); // same file, new contents
    TBitmap bitmap;
    test::ExpectThrowMessage<EOutOfMemory>([&] { jpeg.Decode(bitmap); },
                                           "Not enough memory for a picture of 30000 \u00D7 30000 pixels");
    EXPECT_TRUE(bitmap.Empty());
}

TEST(JpegFiles, HuffmanBombUnderTheLimitIsRefusedBeforeDecoding) {
    // A few hundred bytes claiming 16384 x 16384 grey: libjpeg would invent all of it, seconds of
    // work; a Huffman-coded file of a real map of that size is thousands of times larger, baseline
    // or progressive. Arithmetic coding shrinks a flat map to a few hundred bytes whatever its size:
    // such a file is no bomb.
    const struct {
        const char* desc;
        JpegOptions options;
        int width, height; // a height of 0: just past (or within) 4096 pixels a byte
        bool refused;
    } rows[] = {
        {"16384 squared", {}, 16384, 16384, true},
        {"just over a byte for 4096 pixels", {}, 2048, 0, true},
        {"within a byte for 4096 pixels", {}, 1024, 0, false},
        {"progressive claiming 8192 squared", {.progressive = true}, 8192, 8192, true},
        {"progressive just over a byte for 4096 pixels", {.progressive = true}, 2048, 0, true},
        {"arithmetic-coded, as flat as libjpeg makes it", {.arithmetic = true}, 0, 0, false},
        {"arithmetic-coded progressive, flat", {.progressive = true, .arithmetic = true}, 0, 0, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.desc);
        std::vector<std::uint8_t> bomb;
        int width = row.width, height = row.height;
        if (row.width == 0) {
            // A real file: 2048² of one grey in a few hundred bytes.
            width = height = 2048;
            bomb = EncodeJpeg(
                width, height, JpegKind::Greyscale,
                [](int, int) {
                    return Rgb{97, 97, 97};
                },
                row.options);
            ASSERT_LT(bomb.size() * 4096, static_cast<std::size_t>(width) * height);
        } else {
            bomb = EncodeJpeg(16, 16, JpegKind::Greyscale, PictureColour, row.options);
            // A claimed height that puts the pixels just past, or within, 4096 a byte.
            if (height == 0)
                height = static_cast<int>(static_cast<long long>(bomb.size()) * 4096 / width) +
                         (row.refused ? 4 : 0);
            ASSERT_TRUE(test::PatchFrameSize(bomb, width, height));
        }
        TJPEGImage jpeg(32);
        jpeg.LoadFromBytes(bomb);
        TBitmap bitmap;
        if (row.refused) {
            test::ExpectThrowMessage<EOutOfMemory>(
                [&] { jpeg.Decode(bitmap); },
                "The map of " + std::to_string(width) + " \u00D7 " + std::to_string(height) +
                    " pixels cannot come from a file of " + std::to_string(bomb.size()) + " bytes");
            EXPECT_TRUE(bitmap.Empty());
        } else {
            jpeg.Decode(bitmap); // what is missing is filled in
            EXPECT_EQ(bitmap.Height(), height);
        }
    }
}

// A crafted file repeats its last scan: each repeat is a pass over the whole picture, minutes of
// work for a file of a few hundred kilobytes. A file of MaxScans scans decodes; one more is refused
// at that scan, in both codings, whether the decode is followed or not.
TEST(JpegFiles, AFileOfMoreScansThanAnEncoderWritesIsRefused) {
    // libjpeg's standard progression of a colour file: 10 scans.
    constexpr int StandardScans = 10;
    for (const bool arithmetic : {false, true})
        for (const int scans : {TJPEGImage::MaxScans, TJPEGImage::MaxScans + 1, 4 * TJPEGImage::MaxScans}) {
            SCOPED_TRACE((arithmetic ? "arithmetic, " : "Huffman, ") + std::to_string(scans) + " scans");
            const std::vector<std::uint8_t> bytes =
                test::RepeatLastScan(EncodeJpeg(PictureWidth, PictureHeight, JpegKind::Colour, PictureColour,
                                                {.progressive = true, .arithmetic = arithmetic}),
                                     scans - StandardScans);
            for (const bool followed : {false, true}) {
                TJPEGImage jpeg(32);
                jpeg.LoadFromBytes(bytes);
                TBitmap bitmap;
                std::atomic<int> permille{0};
                const auto decode = [&] {
                    if (followed)
                        jpeg.Decode(bitmap, &permille, [] { return false; });
                    else
                        jpeg.Decode(bitmap);
                };
                if (scans <= TJPEGImage::MaxScans) {
                    decode();
                    EXPECT_EQ(bitmap.Width(), PictureWidth);
                    continue;
                }
                test::ExpectThrowMessage<EOutOfMemory>(
                    decode, "The map of " + std::to_string(PictureWidth) + " \u00D7 " +
                                std::to_string(PictureHeight) +
                                " pixels is coded in more than 100 scans, which no encoder writes");
                EXPECT_TRUE(bitmap.Empty());
            }
        }
}

TEST(JpegFiles, UnreadableFileNamesTheFile) {
    test::TempDir dir;
    std::filesystem::create_directory(dir.File("folder.jpg"));
    for (const char* name : {"missing.jpg", "folder.jpg"}) {
        TJPEGImage jpeg(32);
        SCOPED_TRACE(name);
        test::ExpectThrowMessage<EFOpenError>([&] { jpeg.LoadFromFile(dir.File(name)); },
                                              "Cannot open file " + dir.File(name));
    }
}

// A read that fails (EIO from a failing disk or network mount) is not the end of the file: the map
// would go on in grey below it. The file's descriptor is swapped, after the header was read, for one
// that refuses reads, so the decode's reads fail as a failing device fails them.
TEST(JpegFiles, ReadErrorWhenDecodingNamesTheFile) {
    test::TempDir dir;
    const std::string path = dir.File("bigmap.jpg");
    test::WriteFileBytes(path, EncodeJpeg(PictureWidth, PictureHeight, JpegKind::Colour, PictureColour));
    TJPEGImage jpeg(32);
    jpeg.LoadFromFile(path);
    int descriptor = -1;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path(), error) == path)
            descriptor = std::stoi(entry.path().filename().string());
    }
    ASSERT_GE(descriptor, 0);
    const int refusing = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(refusing, 0);
    ASSERT_EQ(::dup2(refusing, descriptor), descriptor);
    ::close(refusing);
    TBitmap bitmap;
    test::ExpectThrowMessage<EFOpenError>([&] { jpeg.Decode(bitmap); }, "Cannot open file " + path);
}

} // namespace
} // namespace skarnel
