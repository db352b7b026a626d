// What the benchmarks of one run share: the sample map in both pixel formats, as the viewer decodes
// it, and the scratch folder the viewer starts in.
#pragma once

#include "platform/TBitmap.h"

namespace skarnel::bench {

// The folder with the sample world's two files, the working directory of every benchmark.
void EnterSampleWorld();

// The decoded sample map (24-bit, or 8-bit as on a screen of 8 bits a pixel).
const TBitmap& SampleMap(TPixelFormat format);

// Bytes of the picture of `level` of the sample map.
std::size_t PictureBytes(TPixelFormat format, int level);

const char* FormatName(TPixelFormat format);

void RegisterResampleBenchmarks();
void RegisterViewBenchmarks();
void CloseWindow();

} // namespace skarnel::bench
