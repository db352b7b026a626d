// The export's three picture writers (PNG, BMP, JPEG) fed a band at a time: they ask for the bands
// in order and never beyond the band size, they are done with a band before they ask for the next
// (the same bitmap comes back scribbled over), their file does not depend on the band size, and it
// holds the picture: 8-bit indices past a short palette included, which read back as black. A BMP
// past the format's limit is refused before anything is written.
#include "GTestHelpers.h"

#include "platform/BmpCodec.h"
#include "platform/JpegCodec.h"
#include "platform/PngCodec.h"
#include "platform/Threads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

namespace skarnel {
namespace {

using Bytes = std::vector<std::uint8_t>;

enum class Writer { Png, Bmp, Jpeg };
// The picture: 24-bit; 8-bit of greys whose palette stops short of the indices used (236 entries,
// as a quantised level has); 8-bit of colours.
enum class Kind { Colour, ShortGreyPalette, ColourPalette };

constexpr int Width = 37, Height = 29; // odd: BMP rows padded, JPEG's last block row partial

std::vector<TPaletteEntry> PaletteOf(Kind kind) {
    std::vector<TPaletteEntry> palette;
    if (kind == Kind::ShortGreyPalette)
        for (std::uint32_t i = 0; i < 236; ++i)
            palette.push_back(0xFF000000u | i * 0x010101u);
    if (kind == Kind::ColourPalette)
        for (std::uint32_t i = 0; i < 256; ++i)
            palette.push_back(0xFF000000u | i << 16 | (255 - i) << 8 | 96u);
    return palette;
}

// Slow changes, so that a JPEG at quality 100 keeps close to them.
TBitmap Picture(Kind kind) {
    TBitmap picture(Width, Height, kind == Kind::Colour ? TPixelFormat::pf24bit : TPixelFormat::pf8bit);
    picture.SetPalette(PaletteOf(kind));
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            std::uint8_t* p = picture.ScanLine(y) + x * picture.BytesPerPixel();
            if (kind == Kind::Colour) {
                p[0] = static_cast<std::uint8_t>(60 + 2 * x);
                p[1] = static_cast<std::uint8_t>(200 - 3 * y);
                p[2] = static_cast<std::uint8_t>(40 + x + y);
            } else {
                // The right-hand columns use indices past a short palette.
                p[0] = static_cast<std::uint8_t>(std::min(180 + 2 * x, 255));
            }
        }
    return picture;
}

// What a viewer shows of the picture, red, green, blue a pixel: indices past the palette black.
Bytes ShownColours(const TBitmap& picture) {
    Bytes rgb;
    for (int y = 0; y < picture.Height(); ++y)
        for (int x = 0; x < picture.Width(); ++x) {
            const std::uint8_t* p = picture.ScanLine(y) + x * picture.BytesPerPixel();
            std::uint32_t c = 0;
            if (picture.PixelFormat() == TPixelFormat::pf24bit)
                c = std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
            else if (p[0] < picture.Palette().size())
                c = picture.Palette()[p[0]];
            rgb.insert(rgb.end(), {static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
                                   static_cast<std::uint8_t>(c)});
        }
    return rgb;
}

class MemorySink final : public TByteSink {
public:
    explicit MemorySink(std::size_t refuseAfter = SIZE_MAX) : FRefuseAfter(refuseAfter) {}
    bool Write(const std::uint8_t* data, std::size_t size, bool) override {
        if (Bytes.size() + size > FRefuseAfter) return false;
        Bytes.insert(Bytes.end(), data, data + size);
        return true;
    }
    std::vector<std::uint8_t> Bytes;

private:
    std::size_t FRefuseAfter;
};

std::optional<std::string> Write(Writer writer, const TBitmap& picture, int bandRows,
                                 const TBandSource& source, TByteSink& sink) {
    const auto write = writer == Writer::Png   ? WritePngInBands
                       : writer == Writer::Bmp ? WriteBmpInBands
                                               : nullptr;
    if (write)
        return write(picture.Width(), picture.Height(), picture.PixelFormat(), picture.Palette(), bandRows,
                     source, sink);
    return WriteJpegInBands(picture.Width(), picture.Height(), picture.PixelFormat(), picture.Palette(),
                            bandRows, source, sink);
}

struct TBandRequest {
    int Top, Rows;
    bool operator==(const TBandRequest&) const = default;
};

// Writes `picture` in bands of `bandRows`, handing out one bitmap, scribbled over and cut to the
// band's height before each band: a writer that kept a row of an earlier band would write rubbish,
// or read past the rows (AddressSanitizer). Returns the file; `requests` gets the bands asked for.
Bytes WriteInBands(Writer writer, const TBitmap& picture, int bandRows, std::vector<TBandRequest>& requests) {
    TBitmap band;
    const TBandSource source = [&](int top, int rows) -> const TBitmap& {
        requests.push_back({top, rows});
        band.Reshape(Width, std::max(rows, 0), picture.PixelFormat());
        band.SetPalette(picture.Palette());
        for (int row = 0; row < rows; ++row)
            if (top >= 0 && top + row < Height)
                std::memcpy(band.ScanLine(row), picture.ScanLine(top + row),
                            static_cast<std::size_t>(Width) * picture.BytesPerPixel());
        return band;
    };
    MemorySink sink;
    const std::optional<std::string> failure = Write(writer, picture, bandRows, source, sink);
    EXPECT_FALSE(failure) << *failure;
    // Scribbled over: nothing of the last band may be needed after the writer returns.
    for (int row = 0; row < band.Height(); ++row)
        std::memset(band.ScanLine(row), 0xA5, static_cast<std::size_t>(Width) * band.BytesPerPixel());
    return sink.Bytes;
}

// The bands that tile the picture in the writer's order: top down, or bottom up for BMP's rows.
std::vector<TBandRequest> ExpectedBands(Writer writer, int bandRows) {
    std::vector<TBandRequest> bands;
    if (writer == Writer::Bmp)
        for (int bottom = Height; bottom > 0; bottom -= bandRows)
            bands.push_back({std::max(bottom - bandRows, 0), bottom - std::max(bottom - bandRows, 0)});
    else
        for (int top = 0; top < Height; top += bandRows)
            bands.push_back({top, std::min(bandRows, Height - top)});
    return bands;
}

// ---- decoding the files ---------------------------------------------------------------------------

Bytes PngColours(const Bytes& file) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    EXPECT_TRUE(png_image_begin_read_from_memory(&image, file.data(), file.size()));
    EXPECT_EQ(image.width, static_cast<png_uint_32>(Width));
    EXPECT_EQ(image.height, static_cast<png_uint_32>(Height));
    image.format = PNG_FORMAT_RGB;
    Bytes rgb(PNG_IMAGE_SIZE(image));
    EXPECT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
    png_image_free(&image);
    return rgb;
}

struct TJpegRead {
    jpeg_error_mgr Error;
    std::jmp_buf Jump;
};

void JpegReadFailed(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<TJpegRead*>(cinfo->err)->Jump, 1);
}

struct TDecodedJpeg {
    int Components = 0;
    bool Progressive = true;
    int LumaSampling = 0; // horizontal × 10 + vertical
    bool QuantisationAllOnes = false;
    Bytes Rgb;
};

TDecodedJpeg DecodeJpeg(const Bytes& file) {
    TDecodedJpeg decoded;
    TJpegRead read{};
    jpeg_decompress_struct cinfo{};
    cinfo.err = jpeg_std_error(&read.Error);
    read.Error.error_exit = JpegReadFailed;
    if (setjmp(read.Jump)) {
        jpeg_destroy_decompress(&cinfo);
        ADD_FAILURE() << "the JPEG does not decode";
        return {};
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&cinfo, TRUE);
    decoded.Components = cinfo.num_components;
    decoded.Progressive = cinfo.progressive_mode != 0;
    decoded.LumaSampling = cinfo.comp_info[0].h_samp_factor * 10 + cinfo.comp_info[0].v_samp_factor;
    const JQUANT_TBL* table = cinfo.quant_tbl_ptrs[0];
    decoded.QuantisationAllOnes = table && std::all_of(std::begin(table->quantval), std::end(table->quantval),
                                                       [](UINT16 q) { return q == 1; });
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    decoded.Rgb.resize(static_cast<std::size_t>(Width) * Height * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = decoded.Rgb.data() + static_cast<std::size_t>(cinfo.output_scanline) * Width * 3;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return decoded;
}

double MeanDifference(const Bytes& a, const Bytes& b) {
    if (a.size() != b.size() || a.empty()) return 255;
    long long sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        sum += std::abs(int(a[i]) - int(b[i]));
    return double(sum) / double(a.size());
}

// ---- the table ------------------------------------------------------------------------------------

struct BandCase {
    const char* desc;
    Writer writer;
    Kind kind;
};

class BandWriters : public ::testing::TestWithParam<BandCase> {};

TEST_P(BandWriters, AskForEachBandOnceAndWriteTheSameFileWhateverTheBandSize) {
    const BandCase& c = GetParam();
    const TBitmap picture = Picture(c.kind);
    std::vector<TBandRequest> requests;
    const Bytes whole = WriteInBands(c.writer, picture, Height, requests);
    ASSERT_FALSE(whole.empty());
    for (const int bandRows : {1, 7, 16}) {
        SCOPED_TRACE("bands of " + std::to_string(bandRows) + " rows");
        requests.clear();
        EXPECT_EQ(WriteInBands(c.writer, picture, bandRows, requests), whole);
        EXPECT_EQ(requests, ExpectedBands(c.writer, bandRows));
    }
}

TEST_P(BandWriters, FileHoldsThePictureAsTheWindowShowsIt) {
    const BandCase& c = GetParam();
    const TBitmap picture = Picture(c.kind);
    std::vector<TBandRequest> requests;
    const Bytes file = WriteInBands(c.writer, picture, 7, requests);
    switch (c.writer) {
    case Writer::Png:
        EXPECT_EQ(PngColours(file), ShownColours(picture));
        break;
    case Writer::Bmp: {
        const TBitmap read = DecodeBmp(file);
        // Every index the file holds lies inside its table; the table's tail is black.
        if (picture.PixelFormat() == TPixelFormat::pf8bit) {
            EXPECT_EQ(read.Palette().size(), 256u);
        }
        EXPECT_EQ(ShownColours(read), ShownColours(picture));
        break;
    }
    case Writer::Jpeg: {
        const TDecodedJpeg decoded = DecodeJpeg(file);
        // As the export's JPEG files have always been: baseline, quality 100, 2×2 chroma.
        EXPECT_EQ(decoded.Components, c.kind == Kind::ShortGreyPalette ? 1 : 3);
        EXPECT_FALSE(decoded.Progressive);
        EXPECT_TRUE(decoded.QuantisationAllOnes);
        if (decoded.Components == 3) {
            EXPECT_EQ(decoded.LumaSampling, 22);
        }
        EXPECT_LT(MeanDifference(decoded.Rgb, ShownColours(picture)), 2.0);
        break;
    }
    }
}

TEST_P(BandWriters, ARefusingSinkOrAFailingBandEndsTheWrite) {
    const BandCase& c = GetParam();
    const TBitmap picture = Picture(c.kind);
    const TBandSource whole = [&picture](int, int) -> const TBitmap& { return picture; };
    // Refused at the first bytes and further on: the failure is said, and nothing is left held
    // (AddressSanitizer's leak check).
    for (const std::size_t refuseAfter : {std::size_t{0}, std::size_t{100}}) {
        MemorySink sink(refuseAfter);
        EXPECT_TRUE(Write(c.writer, picture, Height, whole, sink));
    }
    int asked = 0;
    const TBandSource failing = [&](int, int) -> const TBitmap& {
        if (++asked == 2) throw std::runtime_error("band refused");
        return picture;
    };
    MemorySink sink;
    EXPECT_THROW(Write(c.writer, picture, 5, failing, sink), std::runtime_error);
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, BandWriters,
    ::testing::Values(BandCase{"PNG in colour", Writer::Png, Kind::Colour},
                      BandCase{"PNG of a short grey palette", Writer::Png, Kind::ShortGreyPalette},
                      BandCase{"PNG of a colour palette", Writer::Png, Kind::ColourPalette},
                      BandCase{"BMP in colour", Writer::Bmp, Kind::Colour},
                      BandCase{"BMP of a short grey palette", Writer::Bmp, Kind::ShortGreyPalette},
                      BandCase{"BMP of a colour palette", Writer::Bmp, Kind::ColourPalette},
                      BandCase{"JPEG in colour", Writer::Jpeg, Kind::Colour},
                      BandCase{"JPEG of a short grey palette", Writer::Jpeg, Kind::ShortGreyPalette},
                      BandCase{"JPEG of a colour palette", Writer::Jpeg, Kind::ColourPalette}),
    test::CaseName);

// ---- PNG pieces on several threads -----------------------------------------------------------------

// Pieces of a row or two: the little picture becomes many of them, as a level does.
constexpr std::size_t SmallPieceBytes = 100;

struct TIdat {
    Bytes Stream; // the chunks' data joined
    int Chunks = 0;
    bool CrcsHold = true;
};

TIdat IdatOf(const Bytes& file) {
    TIdat idat;
    const auto get32 = [&file](std::size_t at) {
        return std::uint32_t{file[at]} << 24 | std::uint32_t{file[at + 1]} << 16 |
               std::uint32_t{file[at + 2]} << 8 | file[at + 3];
    };
    for (std::size_t at = 8; at + 12 <= file.size();) {
        const std::size_t size = get32(at);
        if (at + 12 + size > file.size()) return {};
        const uLong crc = crc32_z(0, file.data() + at + 4, size + 4);
        idat.CrcsHold = idat.CrcsHold && crc == get32(at + 8 + size);
        if (std::memcmp(file.data() + at + 4, "IDAT", 4) == 0) {
            idat.Stream.insert(idat.Stream.end(), file.begin() + at + 8, file.begin() + at + 8 + size);
            ++idat.Chunks;
        }
        at += 12 + size;
    }
    return idat;
}

// zlib's own reading of the stream, which checks its header and its Adler-32: how many bytes it
// holds, or -1 when it is not one whole valid stream.
long long InflatedBytes(Bytes stream) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return -1;
    Bytes out(std::size_t{1} << 20);
    z.next_in = stream.data();
    z.avail_in = static_cast<uInt>(stream.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int code = inflate(&z, Z_FINISH);
    const long long bytes =
        code == Z_STREAM_END && z.avail_in == 0 ? static_cast<long long>(z.total_out) : -1;
    inflateEnd(&z);
    return bytes;
}

class PngPieces : public ::testing::Test {
protected:
    void TearDown() override {
        RefuseThreadStarts(false);
        SetPngCompression(0);
    }
};

// Rows in runs of `run`, the first run black: a level drawn larger than the map, whose first row
// repeats the zeros above the picture.
TBitmap RepeatingRows(const TBitmap& picture, int run) {
    TBitmap repeating = picture;
    const std::size_t rowBytes = static_cast<std::size_t>(picture.Width()) * picture.BytesPerPixel();
    for (int y = 0; y < picture.Height(); ++y) {
        if (y < run)
            std::memset(repeating.ScanLine(y), 0, rowBytes);
        else
            std::memcpy(repeating.ScanLine(y), picture.ScanLine(y / run * run), rowBytes);
    }
    return repeating;
}

struct PieceCase {
    const char* desc;
    Kind kind;
    int run; // rows in runs of this many (1: none repeats)
    std::size_t pieceBytes;
};

class PngPieceFiles : public PngPieces, public ::testing::WithParamInterface<PieceCase> {};

// The file is made of its pieces alone: no thread (the calling thread compresses), one, several,
// one a processor, whatever the bands, give the same bytes, and they hold one valid zlib stream of
// the picture, read by libpng.
TEST_P(PngPieceFiles, EveryThreadCountWritesTheFileOfTheCallingThreadAlone) {
    const PieceCase& c = GetParam();
    const TBitmap picture = RepeatingRows(Picture(c.kind), c.run);
    std::vector<TBandRequest> requests;
    RefuseThreadStarts(true);
    SetPngCompression(4, c.pieceBytes);
    const Bytes alone = WriteInBands(Writer::Png, picture, 7, requests);
    RefuseThreadStarts(false);
    EXPECT_EQ(PngColours(alone), ShownColours(picture));
    const TIdat idat = IdatOf(alone);
    EXPECT_TRUE(idat.CrcsHold);
    EXPECT_GT(idat.Chunks, 3);
    const auto filteredRow = static_cast<long long>(Width) * picture.BytesPerPixel() + 1;
    EXPECT_EQ(InflatedBytes(idat.Stream), filteredRow * Height);
    for (const int threads : {1, 2, 4, 0})
        for (const int bandRows : {1, 7, Height}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, bands of " + std::to_string(bandRows));
            SetPngCompression(threads, c.pieceBytes);
            EXPECT_EQ(WriteInBands(Writer::Png, picture, bandRows, requests), alone);
        }
}

INSTANTIATE_TEST_SUITE_P(
    Pieces, PngPieceFiles,
    ::testing::Values(PieceCase{"colour, a row a piece", Kind::Colour, 1, SmallPieceBytes},
                      PieceCase{"colour palette, two rows a piece", Kind::ColourPalette, 1, SmallPieceBytes},
                      PieceCase{"grey palette repeated, two rows a piece", Kind::ShortGreyPalette, 3,
                                SmallPieceBytes},
                      PieceCase{"colour repeated, a row a piece", Kind::Colour, 3, SmallPieceBytes},
                      PieceCase{"colour repeated, eight rows a piece", Kind::Colour, 3, 900}),
    test::CaseName);

// A repeated row is written as copies of the byte before, up to 258 at a time: every width leaves
// its own remainder (none, one or two bytes, a shorter copy), and each reads back as it was.
TEST_F(PngPieces, RepeatedRowsOfEveryWidthReadBackAsTheyWere) {
    for (const int width : {1, 2, 86, 87, 88, 173, 400}) {
        SCOPED_TRACE("width " + std::to_string(width));
        constexpr int Rows = 11;
        TBitmap picture(width, Rows, TPixelFormat::pf24bit);
        for (int y = 0; y < Rows; ++y)
            for (int x = 0; x < width * 3; ++x)
                picture.ScanLine(y)[x] = static_cast<std::uint8_t>(y < 4 ? 0 : x * 7 + y / 4 * 50);
        // Three rows a piece: the runs of four cross the pieces' edges.
        SetPngCompression(2, 3 * (static_cast<std::size_t>(width) * 3 + 1));
        const TBandSource whole = [&picture](int, int) -> const TBitmap& { return picture; };
        MemorySink sink;
        ASSERT_FALSE(Write(Writer::Png, picture, Rows, whole, sink));
        EXPECT_EQ(InflatedBytes(IdatOf(sink.Bytes).Stream), (width * 3LL + 1) * Rows);
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_memory(&image, sink.Bytes.data(), sink.Bytes.size()));
        image.format = PNG_FORMAT_RGB;
        Bytes rgb(PNG_IMAGE_SIZE(image));
        EXPECT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
        png_image_free(&image);
        EXPECT_EQ(rgb, ShownColours(picture));
    }
}

// A file that takes no more part-way, on several threads as on none: the same words, after the same
// bytes; a band that fails part-way passes its exception through with every thread joined.
TEST_F(PngPieces, AFailureOnTheWayIsTheOneThreadFailure) {
    const TBitmap picture = Picture(Kind::Colour);
    const TBandSource whole = [&picture](int, int) -> const TBitmap& { return picture; };
    SetPngCompression(1, SmallPieceBytes);
    MemorySink complete;
    ASSERT_FALSE(Write(Writer::Png, picture, 5, whole, complete));
    const std::size_t size = complete.Bytes.size();
    for (const std::size_t refuseAfter : {std::size_t{0}, std::size_t{40}, size / 3, size / 2, size - 1}) {
        std::vector<Bytes> written;
        for (const int threads : {-1, 1, 4}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, refused after " + std::to_string(refuseAfter));
            RefuseThreadStarts(threads < 0);
            SetPngCompression(std::max(threads, 1), SmallPieceBytes);
            MemorySink sink(refuseAfter);
            EXPECT_EQ(Write(Writer::Png, picture, 5, whole, sink),
                      std::string("the file cannot take the data"));
            written.push_back(sink.Bytes);
            EXPECT_EQ(written.back(), written.front());
        }
    }
    RefuseThreadStarts(false);
    SetPngCompression(4, SmallPieceBytes);
    int asked = 0;
    const TBandSource failing = [&](int, int) -> const TBitmap& {
        if (++asked == 4) throw std::runtime_error("band refused");
        return picture;
    };
    MemorySink sink;
    EXPECT_THROW(Write(Writer::Png, picture, 5, failing, sink), std::runtime_error);
}

// ---- the BMP format's limit -----------------------------------------------------------------------

struct LimitCase {
    const char* desc;
    int width, height;
    TPixelFormat format;
    bool refused;
};

class BmpLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(BmpLimit, APictureWhoseFilePassesFourGiBIsRefusedBeforeAnything) {
    const LimitCase& c = GetParam();
    const std::optional<std::string> refusal = BmpSizeRefusal(c.width, c.height, c.format);
    EXPECT_EQ(refusal.has_value(), c.refused);
    if (!c.refused) {
        // Right at the limit: 54 header bytes, the table, the rows.
        EXPECT_LE(BmpFileBytes(c.width, c.height, c.format), MaxBmpFileBytes);
        return;
    }
    // The limit is named, and the way out.
    EXPECT_NE(refusal->find("4 GiB"), std::string::npos) << *refusal;
    EXPECT_NE(refusal->find("PNG"), std::string::npos) << *refusal;
    // The writer refuses the same way, before a byte is written or a band asked for.
    MemorySink sink;
    const TBandSource none = [](int, int) -> const TBitmap& {
        throw std::logic_error("a band was asked for");
    };
    EXPECT_EQ(WriteBmpInBands(c.width, c.height, c.format, {}, 64, none, sink), refusal);
    EXPECT_TRUE(sink.Bytes.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, BmpLimit,
    ::testing::Values(
        // 8 bits: 1078 bytes of headers and table, rows of 65536 bytes.
        LimitCase{"8 bits, the last row that fits", 65536, 65535, TPixelFormat::pf8bit, false},
        LimitCase{"8 bits, one row more", 65536, 65536, TPixelFormat::pf8bit, true},
        LimitCase{"24 bits, level 6 of an 8192 map", 32768, 32768, TPixelFormat::pf24bit, false},
        LimitCase{"24 bits, level 6 of a 16384 map", 65536, 65536, TPixelFormat::pf24bit, true},
        LimitCase{"24 bits, one pixel wide and very tall", 1, 1100000000, TPixelFormat::pf24bit, true}),
    test::CaseName);

TEST(BmpBandWriter, FileBytesAreWhatIsWritten) {
    for (const Kind kind : {Kind::Colour, Kind::ShortGreyPalette}) {
        const TBitmap picture = Picture(kind);
        std::vector<TBandRequest> requests;
        EXPECT_EQ(WriteInBands(Writer::Bmp, picture, 8, requests).size(),
                  BmpFileBytes(Width, Height, picture.PixelFormat()));
    }
}

} // namespace
} // namespace skarnel
