// The whole-picture resampler: a level's picture built whole, with a block walk of its own. The
// program computes rectangles (view/LevelRect.cpp); this independent walk over the same kernels is
// the tests' reference for them, and the benchmarks' whole-level yardstick.
#include "PictureResampler.h"

#include "platform/Exceptions.h"
#include "platform/Truncate.h"
#include "view/RowGroups.h"

#include <algorithm>
#include <cstring>

namespace skarnel {

namespace {

std::size_t BytesOf(const TBitmap& picture) {
    return picture.Stride() * static_cast<std::size_t>(picture.Height());
}

long double ScaledProduct(int n, float factor) {
    return static_cast<long double>(n) * static_cast<long double>(factor);
}

// Row groups of each level. The group counts follow the source size as the block tables do, and
// are also held to the destination size, so that no row or column outside either bitmap is touched
// whatever the factors are; with the zoom level table the second bound never bites. Each returns
// the top-left rectangle of the destination that its kernel wrote.

struct TCovered {
    int Rows = 0, Columns = 0;
};

TCovered RunHalve(THalveKernel kernel, const TBitmap& src, TBitmap& dst) {
    const int rows = std::min(src.Height() / 2, dst.Height());
    const int width = static_cast<int>(std::min<long long>(src.Width(), 2LL * dst.Width()));
    ForRowGroups(rows, BytesOf(dst), [&](int first, int last) {
        for (int g = first; g < last; ++g)
            kernel(src.ScanLine(2 * g), src.ScanLine(2 * g + 1), dst.ScanLine(g), width);
    });
    return {rows, width / 2};
}

TCovered RunThreeToFour(TThreeToFourKernel kernel, const TBitmap& src, TBitmap& dst) {
    const int groups = std::min(src.Height() / 3, dst.Height() / 4);
    const int width = std::min(src.Width(), 3 * (dst.Width() / 4));
    ForRowGroups(groups, BytesOf(dst), [&](int first, int last) {
        for (int g = first; g < last; ++g) {
            const TConstRowPtr s[3] = {src.ScanLine(3 * g), src.ScanLine(3 * g + 1), src.ScanLine(3 * g + 2)};
            const TRowPtr d[4] = {dst.ScanLine(4 * g), dst.ScanLine(4 * g + 1), dst.ScanLine(4 * g + 2),
                                  dst.ScanLine(4 * g + 3)};
            kernel(s, d, width);
        }
    });
    return {4 * groups, 4 * (width / 3)};
}

TCovered RunTwoToThree(TTwoToThreeKernel kernel, const TBitmap& src, TBitmap& dst) {
    const int groups = std::min(src.Height() / 2, dst.Height() / 3);
    // An odd width leaves a lone source column, which needs one destination column past the pairs.
    int width = src.Width();
    if (3LL * (width / 2) + width % 2 > dst.Width()) width = 2 * (dst.Width() / 3);
    ForRowGroups(groups, BytesOf(dst), [&](int first, int last) {
        for (int g = first; g < last; ++g) {
            const TConstRowPtr s[2] = {src.ScanLine(2 * g), src.ScanLine(2 * g + 1)};
            const TRowPtr d[3] = {dst.ScanLine(3 * g), dst.ScanLine(3 * g + 1), dst.ScanLine(3 * g + 2)};
            kernel(s, d, width);
        }
    });
    return {3 * groups, 3 * (width / 2) + width % 2};
}

TCovered RunReplicate(TReplicateKernel kernel, int n, const TBitmap& src, TBitmap& dst) {
    const int rows = std::min(src.Height(), dst.Height() / n);
    const int width = std::min(src.Width(), dst.Width() / n);
    ForRowGroups(rows, BytesOf(dst), [&](int first, int last) {
        TRowPtr d[4];
        for (int r = first; r < last; ++r) {
            for (int k = 0; k < n; ++k)
                d[k] = dst.ScanLine(n * r + k);
            kernel(src.ScanLine(r), d, n, width);
        }
    });
    return {n * rows, n * width};
}

// Gives every byte outside the covered rectangle what the resize of a fresh full-size copy would
// leave there: the map's own bytes where the map reaches, all bits set beyond. Together with the
// kernels this writes each byte of the picture once, with no full-size copy in between.
void FillUncovered(const TBitmap& src, TBitmap& dst, TCovered covered) {
    const std::size_t stride = dst.Stride();
    if (stride == 0) return;
    const int bpp = dst.BytesPerPixel();
    const int mapRows = std::min(src.Height(), dst.Height());
    const std::size_t mapBytes = static_cast<std::size_t>(std::min(src.Width(), dst.Width())) * bpp;
    const std::size_t coveredBytes = static_cast<std::size_t>(covered.Columns) * bpp;
    ForRowGroups(dst.Height(), BytesOf(dst), [&](int first, int last) {
        for (int y = first; y < last; ++y) {
            std::size_t from = y < covered.Rows ? coveredBytes : 0;
            std::uint8_t* row = dst.ScanLine(y);
            if (y < mapRows && from < mapBytes) {
                std::memcpy(row + from, src.ScanLine(y) + from, mapBytes - from);
                from = mapBytes;
            }
            if (from < stride) std::memset(row + from, 0xFF, stride - from);
        }
    });
}

} // namespace

bool ResampleBitmapWith(const TResampleKernels& kernels, const TBitmap& source, TBitmap& view, int level,
                        TPixelFormat mapFormat, const TZoomFactors& factors) {
    if (level < 0 || level >= ZoomLevelCount) return false;
    if (&source == &view) { // the picture is built from the map, so the map must outlive the build
        // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): `view` is `source`
        const TBitmap map(source);
        return ResampleBitmapWith(kernels, map, view, level, mapFormat, factors);
    }

    const long double width = ScaledProduct(source.Width(), factors[level]);
    const long double height = ScaledProduct(source.Height(), factors[level]);
    if (width >= 2147483648.0L || height >= 2147483648.0L)
        ThrowPictureTooLarge(static_cast<long long>(width), static_cast<long long>(height));
    // Sized and checked before anything is written: a picture that cannot be had leaves the view
    // as it was.
    view.Reshape(SaturatingTruncate(width), SaturatingTruncate(height), source.PixelFormat());
    view.SetPalette(source.Palette());

    const bool is24 = mapFormat == TPixelFormat::pf24bit;
    const bool is8 = mapFormat == TPixelFormat::pf8bit;
    // Rows of another layout than the map format names would be walked at the wrong stride.
    const bool convert = level != 1 && (is24 || is8) && source.PixelFormat() == mapFormat;
    TCovered covered;
    if (convert) {
        switch (level) {
        case 0:
            covered = RunHalve(is24 ? kernels.Halve24 : kernels.Halve8, source, view);
            break;
        case 2:
            covered = RunThreeToFour(is24 ? kernels.ThreeToFour24 : kernels.ThreeToFour8, source, view);
            break;
        case 3:
            covered = RunTwoToThree(is24 ? kernels.TwoToThree24 : kernels.TwoToThree8, source, view);
            break;
        default:
            covered = RunReplicate(is24 ? kernels.Replicate24 : kernels.Replicate8, level - 2, source, view);
            break;
        }
    }
    FillUncovered(source, view, covered);
    return true;
}

bool ResampleBitmap(const TBitmap& source, TBitmap& view, int level, TPixelFormat mapFormat,
                    const TZoomFactors& factors) {
    return ResampleBitmapWith(FastKernels(), source, view, level, mapFormat, factors);
}

} // namespace skarnel
