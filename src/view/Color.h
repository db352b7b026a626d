// The resampler: any rectangle of a zoom level's picture computed from the full-size map with one
// integer kernel per level and pixel format. A level's picture is never built whole.
#pragma once

#include "platform/TBitmap.h"

#include <array>
#include <cstddef>

namespace skarnel {

inline constexpr int ZoomLevelCount = 7;
using TZoomFactors = std::array<float, ZoomLevelCount>;
// Level 2 is the single-precision value nearest to 4/3, slightly above it.
inline constexpr TZoomFactors DefaultZoomFactors{0.5f, 1.0f, 4.0f / 3.0f, 1.5f, 2.0f, 3.0f, 4.0f};

// n × factor truncated toward zero, the product formed exactly in extended precision.
int ScaledExtent(int n, float factor);

// The size of a level's picture: the map's extents times the level's factor, truncated.
struct TPictureSize {
    int Width = 0, Height = 0;
    friend bool operator==(const TPictureSize&, const TPictureSize&) = default;
};
// A rectangle of a level's picture, in the picture's own coordinates.
struct TPictureRect {
    int Left = 0, Top = 0, Width = 0, Height = 0;
    friend bool operator==(const TPictureRect&, const TPictureRect&) = default;
};

// The size of level `level` (0..6) of `source`: the map's extents times the level's factor, truncated. A
// picture whose extents do not fit in an int, or one larger than 16 times the map (the table's largest level)
// and than MaxPixelBytes, throws EOutOfMemory with the size.
TPictureSize LevelPictureSize(const TBitmap& source, int level,
                              const TZoomFactors& factors = DefaultZoomFactors);

// The pixels of level `level` of `source` inside `rect`, without building the rest of the picture:
// the picture is what resizing a full-size copy of the map to the level's size (width, then height,
// with the all-bits-set fill) and, unless the level is 1, filling it with the kernel of `mapFormat`
// (pf24bit or pf8bit; any other format converts nothing) would give. Whole blocks go through the
// kernels, the blocks cut by the rectangle's edges through a scratch block, and the rows and columns
// no block covers are what the resize leaves there. `tile` takes the rectangle's size, the map's format and
// its palette. `rect` must lie inside the level's picture (std::out_of_range otherwise).
void ResampleRect(const TBitmap& source, TBitmap& tile, int level, TPixelFormat mapFormat, TPictureRect rect,
                  const TZoomFactors& factors = DefaultZoomFactors);
// The same written into `target` with the rectangle's top-left at (x, y) of `target`, which must
// hold the map's format and the whole rectangle there; nothing else of `target` changes.
void ResampleRectInto(const TBitmap& source, int level, TPixelFormat mapFormat, TPictureRect rect,
                      TBitmap& target, int x, int y, const TZoomFactors& factors = DefaultZoomFactors);

// Rectangles of at least this many bytes are built by several threads, each on rows of its own;
// smaller ones (every viewport of an ordinary screen) on the calling thread, where starting threads
// costs more than they save.
inline constexpr std::size_t DefaultParallelResampleBytes = std::size_t{32} << 20;
// How many threads build a rectangle of at least `fromBytes`: 0 (the default) for one a processor,
// 1 for the calling thread alone.
void SetResampleThreads(int threads, std::size_t fromBytes = DefaultParallelResampleBytes);

} // namespace skarnel
