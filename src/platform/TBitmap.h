// TBitmap: the pixel store of the map pictures. Rows are 4-byte aligned and reached by row pointer;
// 24-bit rows hold blue, green, red bytes, 8-bit rows hold palette indices. Qt-free on purpose, so
// the pixel kernels and codecs can be tested without a display.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace skarnel {

// Numbering as the map pixel format values are stored (pf8bit = 3, pf24bit = 6).
enum class TPixelFormat : std::uint8_t {
    pfDevice = 0,
    pf1bit,
    pf4bit,
    pf8bit,
    pf15bit,
    pf16bit,
    pf24bit,
    pf32bit,
    pfCustom
};

// Palette entries as 0xAARRGGBB with alpha 255, the layout of QRgb.
using TPaletteEntry = std::uint32_t;

// No bitmap may hold more pixel data than this by default: a decompression bomb or an absurd zoom
// fails with a message instead of exhausting memory.
inline constexpr std::size_t MaxPixelBytes = std::size_t{1} << 30;
// The limit in force: MaxPixelBytes, or more when a larger map is allowed (TJPEGImage::SetMaxMapPixels).
std::size_t MaxBitmapBytes();
void SetMaxBitmapBytes(std::size_t bytes);

class TBitmap {
public:
    TBitmap() = default;
    TBitmap(int width, int height, TPixelFormat format);
    TBitmap(const TBitmap& other);
    TBitmap& operator=(const TBitmap& other);
    TBitmap(TBitmap&&) noexcept = default;
    TBitmap& operator=(TBitmap&&) noexcept = default;

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    bool Empty() const { return FWidth == 0 || FHeight == 0; }
    TPixelFormat PixelFormat() const { return FFormat; }
    // Changing the format of a non-empty bitmap drops its pixels (it becomes 0 × 0).
    void SetPixelFormat(TPixelFormat format);
    int BytesPerPixel() const { return BytesPerPixelOf(FFormat); }
    static int BytesPerPixelOf(TPixelFormat format);
    static std::size_t StrideFor(int width, TPixelFormat format);
    std::size_t Stride() const { return FStride; }

    // Resizes in place: pixels where the old and new extents overlap keep their values at the same
    // coordinates, the newly added area is filled with all bits set. The pixel store only grows,
    // so resizing a bitmap that was larger before touches no new pages. Throws EOutOfMemory when
    // the new size would exceed MaxPixelBytes or cannot be allocated; the bitmap is then unchanged.
    void SetSize(int width, int height);
    void SetWidth(int width) { SetSize(width, FHeight); }
    void SetHeight(int height) { SetSize(FWidth, height); }
    // Takes a new size and format for pixels that the caller then writes in full: nothing is kept
    // or filled, and the store is reused when it is large enough. Throws EOutOfMemory as SetSize
    // does, leaving the bitmap unchanged.
    void Reshape(int width, int height, TPixelFormat format);

    // Row pointers stay valid until the next SetSize, SetPixelFormat or Assign.
    std::uint8_t* ScanLine(int row);
    const std::uint8_t* ScanLine(int row) const;

    const std::vector<TPaletteEntry>& Palette() const { return FPalette; }
    void SetPalette(std::vector<TPaletteEntry> palette) { FPalette = std::move(palette); }

    // Becomes a copy of `source` (size, format, palette, pixels), reusing this bitmap's store.
    void Assign(const TBitmap& source);

    friend bool operator==(const TBitmap& a, const TBitmap& b);

private:
    struct TStoreDeleter {
        void operator()(std::uint8_t* store) const;
    };
    using TStore = std::unique_ptr<std::uint8_t[], TStoreDeleter>;
    // A store of at least `bytes`, uninitialised; large ones are aligned for transparent huge pages.
    // Returns null when the memory cannot be had; `capacity` receives the usable size.
    static TStore AllocateStore(std::size_t bytes, std::size_t& capacity);
    // Checks the size against MaxPixelBytes and grows the store, keeping the current pixels only
    // when `keep` is set.
    std::size_t Reserve(int width, int height, TPixelFormat format, bool keep);

    int FWidth = 0;
    int FHeight = 0;
    TPixelFormat FFormat = TPixelFormat::pf24bit;
    std::size_t FStride = 0;
    std::size_t FCapacity = 0;
    TStore FData;
    std::vector<TPaletteEntry> FPalette;
};

// "Not enough memory for a picture of W × H pixels"
[[noreturn]] void ThrowPictureTooLarge(long long width, long long height);

} // namespace skarnel
