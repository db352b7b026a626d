// The whole picture of a zoom level, built from the map by a walk of its own over the program's
// kernels: the reference the program's rectangles (ResampleRect) are checked against.
#pragma once

#include "platform/TBitmap.h"
#include "view/Color.h"
#include "view/ColorKernels.h"

namespace skarnel {

// `view` ends as a fresh full-size copy of `source` would after being resized to the level's size
// (width, then height, with the all-bits-set fill) and, unless the level is 1, filled by the kernel
// of `mapFormat` (pf24bit or pf8bit; any other format converts nothing). It is built straight from
// `source`: what `view` held before does not matter, only its store is reused. A picture over the
// size limit, or one whose store cannot be had, throws EOutOfMemory with `view` unchanged. A level
// outside 0..6 changes nothing and returns false. Large pictures are split between threads as the
// program's rectangles are (SetResampleThreads).
bool ResampleBitmapWith(const TResampleKernels& kernels, const TBitmap& source, TBitmap& view, int level,
                        TPixelFormat mapFormat, const TZoomFactors& factors = DefaultZoomFactors);
// The same with the fast kernels.
bool ResampleBitmap(const TBitmap& source, TBitmap& view, int level, TPixelFormat mapFormat,
                    const TZoomFactors& factors = DefaultZoomFactors);

} // namespace skarnel
