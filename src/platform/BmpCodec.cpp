// The BMP codec, in little-endian order.
#include "platform/BmpCodec.h"

#include "platform/Exceptions.h"

#include <algorithm>
#include <cstring>

namespace skarnel {

namespace {

constexpr std::size_t FileHeaderSize = 14;
constexpr std::size_t InfoHeaderSize = 40;
constexpr std::uint32_t BiRgb = 0;
constexpr std::size_t MaxColourTable = 256;

[[noreturn]] void ThrowInvalid() {
    throw EInvalidGraphic("Bitmap image is not valid");
}

void Put16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

void Put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint16_t Get16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

std::uint32_t Get32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

std::size_t ColourTableEntries(const TBitmap& bitmap) {
    return bitmap.PixelFormat() == TPixelFormat::pf8bit ? std::min(bitmap.Palette().size(), MaxColourTable)
                                                        : 0;
}

std::uint64_t EncodedSize(const TBitmap& bitmap) {
    return FileHeaderSize + InfoHeaderSize + 4 * ColourTableEntries(bitmap) +
           TBitmap::StrideFor(bitmap.Width(), bitmap.PixelFormat()) *
               static_cast<std::uint64_t>(bitmap.Height());
}

class VectorSink final : public TByteSink {
public:
    explicit VectorSink(std::vector<std::uint8_t>& out) : FOut(out) {}
    bool Write(const std::uint8_t* data, std::size_t size, bool /*lasting*/) override {
        FOut.insert(FOut.end(), data, data + size);
        return true;
    }

private:
    std::vector<std::uint8_t>& FOut;
};

class SpanSource final : public TBmpSource {
public:
    explicit SpanSource(std::span<const std::uint8_t> bytes) : FBytes(bytes) {}
    std::uint64_t Size() const override { return FBytes.size(); }
    bool Read(std::uint64_t offset, std::uint8_t* dst, std::size_t size) const override {
        if (offset > FBytes.size() || size > FBytes.size() - offset) return false;
        if (size != 0) std::memcpy(dst, FBytes.data() + offset, size);
        return true;
    }

private:
    std::span<const std::uint8_t> FBytes;
};

} // namespace

bool TBmpSource::ReadRows(std::uint64_t offset, std::size_t paddedRow, std::size_t rowBytes,
                          std::uint8_t* const* rows, int count) const {
    for (int i = 0; i < count; ++i)
        if (!Read(offset + static_cast<std::uint64_t>(i) * paddedRow, rows[i], rowBytes)) return false;
    return true;
}

namespace {

std::size_t TableEntries(TPixelFormat format, const std::vector<TPaletteEntry>& palette, bool fullTable) {
    if (format != TPixelFormat::pf8bit) return 0;
    return fullTable ? MaxColourTable : std::min(palette.size(), MaxColourTable);
}

std::uint64_t FileBytes(int width, int height, TPixelFormat format, std::size_t tableEntries) {
    return FileHeaderSize + InfoHeaderSize + 4 * tableEntries +
           TBitmap::StrideFor(width, format) * static_cast<std::uint64_t>(std::max(height, 0));
}

// The headers and the colour table: everything before the rows; nothing for a file past the
// format's limit.
std::vector<std::uint8_t> Headers(int width, int height, TPixelFormat format,
                                  const std::vector<TPaletteEntry>& palette, bool fullTable) {
    if (format != TPixelFormat::pf24bit && format != TPixelFormat::pf8bit) ThrowInvalid();
    const int bitsPerPixel = format == TPixelFormat::pf24bit ? 24 : 8;
    const std::size_t tableEntries = TableEntries(format, palette, fullTable);
    const std::size_t paddedRow = TBitmap::StrideFor(width, format);
    const std::uint64_t imageSize = paddedRow * static_cast<std::uint64_t>(height);
    const std::size_t pixelOffset = FileHeaderSize + InfoHeaderSize + 4 * tableEntries;
    const std::uint64_t fileSize = FileBytes(width, height, format, tableEntries);
    if (fileSize > MaxBmpFileBytes) return {};

    std::vector<std::uint8_t> header(pixelOffset);
    std::uint8_t* p = header.data();
    p[0] = 'B';
    p[1] = 'M';
    Put32(p + 2, static_cast<std::uint32_t>(fileSize));
    // p + 6 and p + 8: the two reserved words stay zero.
    Put32(p + 10, static_cast<std::uint32_t>(pixelOffset));

    std::uint8_t* info = p + FileHeaderSize;
    Put32(info + 0, InfoHeaderSize);
    Put32(info + 4, static_cast<std::uint32_t>(width));
    Put32(info + 8, static_cast<std::uint32_t>(height)); // positive: rows bottom-up
    Put16(info + 12, 1);
    Put16(info + 14, static_cast<std::uint16_t>(bitsPerPixel));
    Put32(info + 16, BiRgb);
    Put32(info + 20, static_cast<std::uint32_t>(imageSize));
    // info + 24, + 28: no resolution; info + 36: no important colours.
    Put32(info + 32, static_cast<std::uint32_t>(tableEntries));

    // Entries past the palette stay zero: black.
    std::uint8_t* table = info + InfoHeaderSize;
    for (std::size_t i = 0; i < std::min(tableEntries, palette.size()); ++i) {
        const TPaletteEntry c = palette[i];
        table[4 * i + 0] = static_cast<std::uint8_t>(c);
        table[4 * i + 1] = static_cast<std::uint8_t>(c >> 8);
        table[4 * i + 2] = static_cast<std::uint8_t>(c >> 16);
    }
    return header;
}

enum class TWritten { Done, Refused, TooLarge };

// The two ways a BMP is written: a bitmap held whole (the temporary file: its rows outlive the
// write, and its table is its palette, so the round trip is exact), or bands made for the write
// (an export: each band goes when the next is made, and an 8-bit table always has 256 entries so
// that every index lies inside it).
enum class TBmpWriting { WholeBitmap, Bands };

TWritten WriteBmpRows(int width, int height, TPixelFormat format, const std::vector<TPaletteEntry>& palette,
                      int bandRows, const TBandSource& band, TBmpWriting writing, TByteSink& sink) {
    const bool lasting = writing == TBmpWriting::WholeBitmap;
    const std::vector<std::uint8_t> header = Headers(width, height, format, palette, !lasting);
    if (header.empty()) return TWritten::TooLarge;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * TBitmap::BytesPerPixelOf(format);
    const std::size_t paddedRow = TBitmap::StrideFor(width, format);
    if (!sink.Write(header.data(), header.size(), false)) return TWritten::Refused;
    if (rowBytes == 0) return TWritten::Done;

    static constexpr std::uint8_t padding[4] = {};
    bandRows = std::max(bandRows, 1);
    for (int bottom = height; bottom > 0;) {
        const int top = std::max(bottom - bandRows, 0);
        const TBitmap& rows = band(top, bottom - top);
        for (int row = bottom - top - 1; row >= 0; --row)
            if (!sink.Write(rows.ScanLine(row), rowBytes, lasting) ||
                !sink.Write(padding, paddedRow - rowBytes, true))
                return TWritten::Refused;
        bottom = top;
    }
    return TWritten::Done;
}

} // namespace

bool WriteBmp(const TBitmap& bitmap, TByteSink& sink) {
    const TWritten written = WriteBmpRows(
        bitmap.Width(), bitmap.Height(), bitmap.PixelFormat(), bitmap.Palette(), bitmap.Height(),
        [&bitmap](int, int) -> const TBitmap& { return bitmap; }, TBmpWriting::WholeBitmap, sink);
    // A bitmap held whole is far from the format's limit; one past it is no bitmap of ours.
    if (written == TWritten::TooLarge) ThrowInvalid();
    return written == TWritten::Done;
}

std::uint64_t BmpFileBytes(int width, int height, TPixelFormat format) {
    return FileBytes(width, height, format, TableEntries(format, {}, true));
}

std::optional<std::string> BmpSizeRefusal(int width, int height, TPixelFormat format) {
    const std::uint64_t bytes = BmpFileBytes(width, height, format);
    if (bytes <= MaxBmpFileBytes) return std::nullopt;
    return "the picture needs a BMP file of " + std::to_string(bytes) +
           " bytes, past the format's limit of 4 GiB (" + std::to_string(MaxBmpFileBytes) +
           " bytes): write it as PNG (.png) instead";
}

std::optional<std::string> WriteBmpInBands(int width, int height, TPixelFormat format,
                                           const std::vector<TPaletteEntry>& palette, int bandRows,
                                           const TBandSource& bandSource, TByteSink& sink) {
    switch (WriteBmpRows(width, height, format, palette, bandRows, bandSource, TBmpWriting::Bands, sink)) {
    case TWritten::Done:
        return std::nullopt;
    case TWritten::Refused:
        return "the file cannot take the data";
    case TWritten::TooLarge:
        break;
    }
    return BmpSizeRefusal(width, height, format);
}

// Every size is checked against the source's size before the bitmap is touched.
// NOLINTNEXTLINE(readability-function-size): a parser, the header's fields checked in file order
void ReadBmp(const TBmpSource& source, TBitmap& bitmap) {
    const std::uint64_t size = source.Size();
    std::uint8_t p[FileHeaderSize + InfoHeaderSize];
    if (!source.Read(0, p, sizeof p) || p[0] != 'B' || p[1] != 'M') ThrowInvalid();
    const std::uint64_t pixelOffset = Get32(p + 10);

    const std::uint8_t* info = p + FileHeaderSize;
    const std::uint64_t infoSize = Get32(info + 0);
    // Larger (V4, V5) information headers start with the same 40 bytes.
    if (infoSize < InfoHeaderSize || FileHeaderSize + infoSize > size) ThrowInvalid();
    const auto width = static_cast<std::int32_t>(Get32(info + 4));
    const auto rawHeight = static_cast<std::int32_t>(Get32(info + 8));
    const std::uint16_t planes = Get16(info + 12);
    const std::uint16_t bitsPerPixel = Get16(info + 14);
    const std::uint32_t compression = Get32(info + 16);
    const std::uint32_t coloursUsed = Get32(info + 32);
    if (width < 0 || rawHeight == INT32_MIN || planes != 1 || compression != BiRgb) ThrowInvalid();
    if (bitsPerPixel != 24 && bitsPerPixel != 8) ThrowInvalid();
    const bool topDown = rawHeight < 0;
    const std::int32_t height = topDown ? -rawHeight : rawHeight;
    const TPixelFormat format = bitsPerPixel == 24 ? TPixelFormat::pf24bit : TPixelFormat::pf8bit;

    const std::uint64_t tableStart = FileHeaderSize + infoSize;
    if (pixelOffset < tableStart) ThrowInvalid();
    std::uint64_t tableEntries = 0;
    if (format == TPixelFormat::pf8bit) {
        // "0 colours used" means a full table by convention; a writer that had fewer colours and
        // said 0 still placed the pixels after them, so the offset bounds the table.
        tableEntries = coloursUsed != 0
                           ? coloursUsed
                           : std::min<std::uint64_t>(MaxColourTable, (pixelOffset - tableStart) / 4);
        if (tableEntries > MaxColourTable || tableStart + 4 * tableEntries > pixelOffset) ThrowInvalid();
    }

    const std::uint64_t paddedRow = TBitmap::StrideFor(width, format);
    const std::uint64_t imageSize = paddedRow * static_cast<std::uint64_t>(height);
    if (pixelOffset > size || imageSize > size - pixelOffset) ThrowInvalid();

    std::uint8_t table[4 * MaxColourTable];
    if (!source.Read(tableStart, table, 4 * tableEntries)) ThrowInvalid();
    std::vector<TPaletteEntry> palette;
    palette.reserve(tableEntries);
    for (std::uint64_t i = 0; i < tableEntries; ++i) {
        const std::uint8_t* e = table + 4 * i;
        palette.push_back(0xFF000000u | std::uint32_t{e[2]} << 16 | std::uint32_t{e[1]} << 8 | e[0]);
    }

    bitmap.SetPixelFormat(format);
    bitmap.SetSize(width, height);
    bitmap.SetPalette(std::move(palette));
    const std::size_t rowBytes = static_cast<std::size_t>(width) * bitmap.BytesPerPixel();
    // A zero width needs no pixel data, however many rows it claims: nothing to copy.
    if (rowBytes == 0) return;
    const auto storedRowOf = [&](int stored) { return topDown ? stored : height - 1 - stored; };
    if (paddedRow >= BmpBlockBytes) {
        for (int stored = 0; stored < height; ++stored)
            if (!source.Read(pixelOffset + stored * paddedRow, bitmap.ScanLine(storedRowOf(stored)),
                             rowBytes))
                ThrowInvalid();
        return;
    }
    // Straight into the rows, a block at a time: no block of our own to copy them out of.
    // A block of narrow rows holds up to 65536 of them: no more pointers than the picture has rows.
    const int rowsPerBlock = static_cast<int>(std::min<std::uint64_t>(BmpBlockBytes / paddedRow, height));
    std::vector<std::uint8_t*> rows(static_cast<std::size_t>(rowsPerBlock));
    for (int first = 0; first < height; first += rowsPerBlock) {
        const int count = std::min(rowsPerBlock, height - first);
        for (int i = 0; i < count; ++i)
            rows[static_cast<std::size_t>(i)] = bitmap.ScanLine(storedRowOf(first + i));
        if (!source.ReadRows(pixelOffset + first * paddedRow, paddedRow, rowBytes, rows.data(), count))
            ThrowInvalid();
    }
}

std::vector<std::uint8_t> EncodeBmpHeaders(int width, int height, TPixelFormat format,
                                           const std::vector<TPaletteEntry>& palette) {
    std::vector<std::uint8_t> headers = Headers(width, height, format, palette, false);
    // As WriteBmp: a bitmap held whole is far from the format's limit.
    if (headers.empty()) ThrowInvalid();
    return headers;
}

std::vector<std::uint8_t> EncodeBmp(const TBitmap& bitmap) {
    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(EncodedSize(bitmap), 0xFFFFFFFFu)));
    VectorSink sink(out);
    WriteBmp(bitmap, sink);
    return out;
}

TBitmap DecodeBmp(std::span<const std::uint8_t> bytes) {
    TBitmap bitmap;
    const SpanSource source(bytes);
    ReadBmp(source, bitmap);
    return bitmap;
}

} // namespace skarnel
