// The sizes of a level's picture and the resampler's thread settings; a rectangle's walk is in
// LevelRect.cpp, the pixel work in ColorKernels.
#include "view/Color.h"

#include "platform/Exceptions.h"
#include "platform/Truncate.h"
#include "view/RowGroups.h"

#include <algorithm>
#include <atomic>

namespace skarnel {

namespace {

// The product is exact in long double (a 31-bit integer times a 24-bit significand), so the only
// rounding is the truncation.
long double ScaledProduct(int n, float factor) {
    return static_cast<long double>(n) * static_cast<long double>(factor);
}

} // namespace

void SetResampleThreads(int threads, std::size_t fromBytes) {
    ResampleThreadCount.store(std::max(threads, 0), std::memory_order_relaxed);
    ParallelResampleBytes.store(fromBytes, std::memory_order_relaxed);
}

std::atomic<int> ResampleThreadCount{0};
std::atomic<std::size_t> ParallelResampleBytes{DefaultParallelResampleBytes};

int ScaledExtent(int n, float factor) {
    return SaturatingTruncate(ScaledProduct(n, factor));
}

TPictureSize LevelPictureSize(const TBitmap& source, int level, const TZoomFactors& factors) {
    const long double width = ScaledProduct(source.Width(), factors[level]);
    const long double height = ScaledProduct(source.Height(), factors[level]);
    if (width >= 2147483648.0L || height >= 2147483648.0L)
        ThrowPictureTooLarge(static_cast<long long>(width), static_cast<long long>(height));
    const TPictureSize size{SaturatingTruncate(width), SaturatingTruncate(height)};
    // A level is never held whole, but a picture beyond every level of the zoom table (16 times the
    // map, at 4×) and beyond what a whole picture may hold is refused as it always was.
    const long long pixels = static_cast<long long>(size.Width) * size.Height;
    const long long mapPixels = static_cast<long long>(source.Width()) * source.Height();
    const auto bpp = static_cast<long long>(std::max(source.BytesPerPixel(), 1));
    if (pixels > 16 * mapPixels && pixels * bpp > static_cast<long long>(MaxPixelBytes))
        ThrowPictureTooLarge(size.Width, size.Height);
    return size;
}

} // namespace skarnel
