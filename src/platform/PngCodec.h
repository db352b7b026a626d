// The PNG writer of --export: libpng's row interface, fed a band of rows at a time, so that a
// picture larger than memory is written as it is made.
#pragma once

#include "platform/ByteSink.h"
#include "platform/TBitmap.h"

#include <optional>
#include <string>
#include <vector>

namespace skarnel {

// An 8-bit RGB or palette PNG (8-bit pictures keep their indices, with a palette of 256 entries,
// those past `palette` black, as they show in the window) of width × height, non-interlaced.
// `bandSource` is asked for the bands from the top down, each of at most `bandRows` rows. Returns
// nothing when the file is written, else libpng's reason. Only pf24bit and pf8bit pictures can be
// written; a picture with no pixels is libpng's to refuse. An exception from `bandSource` passes
// through, with the writer's memory freed.
std::optional<std::string> WritePngInBands(int width, int height, TPixelFormat format,
                                           const std::vector<TPaletteEntry>& palette, int bandRows,
                                           const TBandSource& bandSource, TByteSink& sink);

} // namespace skarnel
