// TBitmap: in-place resize with the all-bits-set fill, and a store that never shrinks.
#include "platform/TBitmap.h"

#include "platform/Exceptions.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#define SKARNEL_HUGE_PAGES 1
#else
#define SKARNEL_HUGE_PAGES 0
#endif

namespace skarnel {

void ThrowPictureTooLarge(long long width, long long height) {
    throw EOutOfMemory("Not enough memory for a picture of " + std::to_string(width) + " \u00D7 " +
                       std::to_string(height) + " pixels");
}

int TBitmap::BytesPerPixelOf(TPixelFormat format) {
    switch (format) {
    case TPixelFormat::pf8bit:
        return 1;
    case TPixelFormat::pf15bit:
    case TPixelFormat::pf16bit:
        return 2;
    case TPixelFormat::pf24bit:
        return 3;
    default: // device, 1-, 4- and 32-bit and custom bitmaps are stored as 32 bits a pixel
        return 4;
    }
}

std::size_t TBitmap::StrideFor(int width, TPixelFormat format) {
    const std::size_t bytes = static_cast<std::size_t>(width) * BytesPerPixelOf(format);
    return (bytes + 3) & ~std::size_t{3};
}

TBitmap::TBitmap(int width, int height, TPixelFormat format) : FFormat(format) {
    SetSize(width, height);
}

TBitmap::TBitmap(const TBitmap& other) {
    Assign(other);
}

TBitmap& TBitmap::operator=(const TBitmap& other) {
    if (this != &other) Assign(other);
    return *this;
}

void TBitmap::SetPixelFormat(TPixelFormat format) {
    if (format == FFormat) return;
    FFormat = format;
    FWidth = FHeight = 0;
    FStride = 0;
}

void TBitmap::TStoreDeleter::operator()(std::uint8_t* store) const {
    std::free(store);
}

TBitmap::TStore TBitmap::AllocateStore(std::size_t bytes, std::size_t& capacity) {
    // Every store is written in full right after it is obtained, and fresh pages cost about 3 ms a
    // MB here: on 2 MiB pages that first write costs a few page faults instead of thousands. But the
    // rounding stays resident as long as the store lives (the map's, the program's whole run), so it
    // is taken only where it adds at most an eighth: the sample's map (1.5 MB at 660 × 760) would
    // hold 0.56 MB it never uses, a large map's rounding is lost in it.
    constexpr std::size_t HugePage = std::size_t{2} << 20;
    const std::size_t rounded = (bytes + HugePage - 1) & ~(HugePage - 1);
    void* store = nullptr;
    if (SKARNEL_HUGE_PAGES && bytes > 0 && rounded - bytes <= bytes / 8) {
        capacity = rounded;
#if SKARNEL_HUGE_PAGES
        if (posix_memalign(&store, HugePage, capacity) != 0) return nullptr;
#endif
#ifdef MADV_HUGEPAGE
        madvise(store, capacity, MADV_HUGEPAGE); // advice only: a refusal changes nothing
#endif
    } else {
        capacity = bytes;
        store = std::malloc(bytes ? bytes : 1);
    }
    return TStore(static_cast<std::uint8_t*>(store));
}

namespace {
std::atomic<std::size_t> BitmapBytesLimit{MaxPixelBytes};
} // namespace

std::size_t MaxBitmapBytes() {
    return BitmapBytesLimit.load(std::memory_order_relaxed);
}

void SetMaxBitmapBytes(std::size_t bytes) {
    BitmapBytesLimit.store(bytes, std::memory_order_relaxed);
}

std::size_t TBitmap::Reserve(int width, int height, TPixelFormat format, bool keep) {
    const std::size_t needed = StrideFor(width, format) * static_cast<std::size_t>(height);
    if (needed > MaxBitmapBytes()) ThrowPictureTooLarge(width, height);
    if (needed <= FCapacity) return needed;
    std::size_t capacity = 0;
    // Default-initialised on purpose: every byte is written before it is read.
    TStore grown = AllocateStore(needed, capacity);
    if (!grown) ThrowPictureTooLarge(width, height);
    if (keep && FData) std::memcpy(grown.get(), FData.get(), FStride * static_cast<std::size_t>(FHeight));
    FData = std::move(grown);
    FCapacity = capacity;
    return needed;
}

void TBitmap::SetSize(int width, int height) {
    if (width < 0) width = 0;
    if (height < 0) height = 0;
    if (width == FWidth && height == FHeight) return;

    const std::size_t newStride = StrideFor(width, FFormat);
    const std::size_t needed = Reserve(width, height, FFormat, true);

    if (needed == 0) { // no pixels to keep or fill, and possibly no store yet
        FWidth = width;
        FHeight = height;
        FStride = newStride;
        return;
    }

    std::uint8_t* base = FData.get();
    const std::size_t oldStride = FStride;
    const int keptRows = std::min(FHeight, height);
    const std::size_t keptBytes =
        std::min(static_cast<std::size_t>(std::min(FWidth, width)) * BytesPerPixel(), newStride);
    // Move the kept rows to their new offsets. A wider row moves down, so walk upwards from the
    // bottom; a narrower one moves up, so walk downwards from the top.
    if (newStride > oldStride) {
        for (int r = keptRows - 1; r >= 0; --r) {
            std::memmove(base + r * newStride, base + r * oldStride, keptBytes);
            std::memset(base + r * newStride + keptBytes, 0xFF, newStride - keptBytes);
        }
    } else {
        for (int r = 0; r < keptRows; ++r) {
            if (newStride != oldStride) std::memmove(base + r * newStride, base + r * oldStride, keptBytes);
            std::memset(base + r * newStride + keptBytes, 0xFF, newStride - keptBytes);
        }
    }
    if (height > keptRows) std::memset(base + keptRows * newStride, 0xFF, (height - keptRows) * newStride);

    FWidth = width;
    FHeight = height;
    FStride = newStride;
}

void TBitmap::Reshape(int width, int height, TPixelFormat format) {
    if (width < 0) width = 0;
    if (height < 0) height = 0;
    Reserve(width, height, format, false);
    FWidth = width;
    FHeight = height;
    FFormat = format;
    FStride = StrideFor(width, format);
}

std::uint8_t* TBitmap::ScanLine(int row) {
    assert(row >= 0 && row < FHeight);
    return FData.get() + static_cast<std::size_t>(row) * FStride;
}

const std::uint8_t* TBitmap::ScanLine(int row) const {
    assert(row >= 0 && row < FHeight);
    return FData.get() + static_cast<std::size_t>(row) * FStride;
}

void TBitmap::Assign(const TBitmap& source) {
    if (this == &source) return;
    const std::size_t bytes = source.FStride * static_cast<std::size_t>(source.FHeight);
    std::vector<TPaletteEntry> palette = source.FPalette;
    if (bytes > FCapacity) {
        // A new store without copying the old pixels, which are about to be overwritten; on failure
        // the bitmap stays as it was.
        std::size_t capacity = 0;
        TStore grown = AllocateStore(bytes, capacity);
        if (!grown) ThrowPictureTooLarge(source.FWidth, source.FHeight);
        FData = std::move(grown);
        FCapacity = capacity;
    }
    if (bytes) std::memcpy(FData.get(), source.FData.get(), bytes);
    FWidth = source.FWidth;
    FHeight = source.FHeight;
    FFormat = source.FFormat;
    FStride = source.FStride;
    FPalette = std::move(palette);
}

bool operator==(const TBitmap& a, const TBitmap& b) {
    if (a.FWidth != b.FWidth || a.FHeight != b.FHeight || a.FFormat != b.FFormat || a.FPalette != b.FPalette)
        return false;
    const std::size_t rowBytes = static_cast<std::size_t>(a.FWidth) * a.BytesPerPixel();
    if (rowBytes == 0) return true;
    for (int r = 0; r < a.FHeight; ++r)
        if (std::memcmp(a.ScanLine(r), b.ScanLine(r), rowBytes) != 0) return false;
    return true;
}

} // namespace skarnel
