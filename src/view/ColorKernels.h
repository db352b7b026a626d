// Row kernels of the resampler, one per zoom level and pixel format, in two sets of the same shape:
// plain reference loops driven by the block tables, and the fast kernels the program runs.
#pragma once

#include "platform/TBitmap.h"
#include "view/Color.h"

#include <cstdint>

namespace skarnel {

// Every kernel converts one row group: it reads the group's source rows and writes the group's
// destination rows, left to right. `width` is the number of source pixels the kernel may use; it
// converts every complete column group within them and reads and writes nothing beyond.
using TRowPtr = std::uint8_t*;
using TConstRowPtr = const std::uint8_t*;

// Level 0: two source rows, one destination row of width / 2 pixels.
using THalveKernel = void (*)(TConstRowPtr s0, TConstRowPtr s1, TRowPtr d, int width);
// Level 2: three source rows, four destination rows; width / 3 groups of three pixels.
using TThreeToFourKernel = void (*)(const TConstRowPtr* s, const TRowPtr* d, int width);
// Level 3: two source rows, three destination rows; width / 2 pairs, and for an odd width the
// lone last source column fills one more destination column as column 0 of a block does.
using TTwoToThreeKernel = void (*)(const TConstRowPtr* s, const TRowPtr* d, int width);
// Levels 4 to 6: one source row, n destination rows of n × width pixels.
using TReplicateKernel = void (*)(TConstRowPtr s, const TRowPtr* d, int n, int width);

struct TResampleKernels {
    const char* Name;
    THalveKernel Halve24, Halve8;
    TThreeToFourKernel ThreeToFour24, ThreeToFour8;
    TTwoToThreeKernel TwoToThree24, TwoToThree8;
    TReplicateKernel Replicate24, Replicate8;
};

// Straightforward loops over the block tables; the yardstick for the others.
const TResampleKernels& ReferenceKernels();
// Plain C++ kernels without any instruction-set extension.
const TResampleKernels& PortableKernels();
// The kernels the program uses: the AVX2 ones where the processor has them, else the SSSE3 ones,
// else the portable.
const TResampleKernels& FastKernels();
// The SSSE3 set, or nullptr when this build or this processor has none.
const TResampleKernels* Ssse3Kernels();
// The AVX2 set (SSSE3 kernels where AVX2 gains nothing), or nullptr when this build or this processor
// has none.
const TResampleKernels* Avx2Kernels();

// ResampleRectInto with a chosen kernel set.
void ResampleRectIntoWith(const TResampleKernels& kernels, const TBitmap& source, int level,
                          TPixelFormat mapFormat, TPictureRect rect, TBitmap& target, int x, int y,
                          const TZoomFactors& factors = DefaultZoomFactors);

} // namespace skarnel
