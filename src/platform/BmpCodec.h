// The uncompressed BMP codec: 24-bit, and 8-bit with a colour table. Written and read through a
// sink and a source a row block at a time, so a file-backed bitmap is never held whole in memory.
#pragma once

#include "platform/ByteSink.h"
#include "platform/TBitmap.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace skarnel {

// Rows are written and read in blocks of about this size.
inline constexpr std::size_t BmpBlockBytes = std::size_t{256} << 10;

// The format's size fields are 32 bits wide: no BMP file is larger.
inline constexpr std::uint64_t MaxBmpFileBytes = 0xFFFFFFFFu;

// Random access to encoded bytes. Read returns false when the range lies past the end.
class TBmpSource {
public:
    virtual ~TBmpSource() = default;
    virtual std::uint64_t Size() const = 0;
    virtual bool Read(std::uint64_t offset, std::uint8_t* dst, std::size_t size) const = 0;
    // `count` stored rows of `paddedRow` bytes from `offset`, the first `rowBytes` of stored row i
    // into rows[i]; the padding is read past. As Read, false past the end. This reads row by row; a
    // source that can scatter one read into many places does it at once.
    virtual bool ReadRows(std::uint64_t offset, std::size_t paddedRow, std::size_t rowBytes,
                          std::uint8_t* const* rows, int count) const;
};

// 14-byte file header, 40-byte information header, colour table for 8 bits a pixel, rows
// bottom-up padded to 4 bytes. Only pf24bit and pf8bit bitmaps can be encoded (EInvalidGraphic
// otherwise). Returns false when the sink refused bytes. The rows are given to the sink as lasting:
// `bitmap` must stay as it is until the sink is done.
// The colour table is the bitmap's own, so that the file reads back as the very bitmap written.
bool WriteBmp(const TBitmap& bitmap, TByteSink& sink);

// The size of the file WriteBmpInBands makes of a picture of width × height.
std::uint64_t BmpFileBytes(int width, int height, TPixelFormat format);
// Why a picture of width × height can have no BMP file (its file would pass MaxBmpFileBytes; the
// reason names the limit and the way out), or nothing when it can.
std::optional<std::string> BmpSizeRefusal(int width, int height, TPixelFormat format);
// The same file for a picture that is made a band of rows at a time, so that it is never held
// whole: `bandSource` is asked for the bands from the bottom up, each of at most `bandRows` rows.
// An 8-bit picture's colour table has all 256 entries, those past `palette` black, as they show in
// the window: every index a pixel holds lies inside the table. Returns nothing when the file is
// written, else what failed: the sink refused bytes, or the picture needs a file larger than
// MaxBmpFileBytes, which is refused before anything is written or a band asked for.
std::optional<std::string> WriteBmpInBands(int width, int height, TPixelFormat format,
                                           const std::vector<TPaletteEntry>& palette, int bandRows,
                                           const TBandSource& bandSource, TByteSink& sink);
std::vector<std::uint8_t> EncodeBmp(const TBitmap& bitmap);
// The bytes WriteBmp writes before the rows (the headers and the colour table); stored row i of a
// picture of that size lies at their end + (height - 1 - i) × its stride. Throws EInvalidGraphic as
// WriteBmp does.
std::vector<std::uint8_t> EncodeBmpHeaders(int width, int height, TPixelFormat format,
                                           const std::vector<TPaletteEntry>& palette);

// Reads what WriteBmp writes (and any uncompressed bottom-up or top-down 24-bit or 8-bit BMP).
// Every size is checked against the source's size before `bitmap` is touched; throws
// EInvalidGraphic when they do not fit. `bitmap`'s pixel store is reused when it has the size.
void ReadBmp(const TBmpSource& source, TBitmap& bitmap);
TBitmap DecodeBmp(std::span<const std::uint8_t> bytes);

} // namespace skarnel
