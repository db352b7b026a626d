// The PNG writer of --export, fed a band of rows at a time, so that a picture larger than memory is
// written as it is made. The rows are filtered and deflated in pieces of a fixed number of rows on
// threads of their own, while the next bands are made; the pieces join into one zlib stream.
#pragma once

#include "platform/ByteSink.h"
#include "platform/TBitmap.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace skarnel {

// About this many filtered bytes a piece: large enough that a piece's fresh start costs the file
// next to nothing, small enough that a few pieces in flight per thread are a few megabytes.
inline constexpr std::size_t DefaultPngPieceBytes = std::size_t{1} << 20;

// The threads that filter and deflate the pieces (0, the default: one a processor) and the size
// of a piece (for the tests, which need several pieces in a small picture). The file depends on
// the piece size only, never on the threads.
void SetPngCompression(int threads, std::size_t pieceBytes = DefaultPngPieceBytes);

// An 8-bit RGB or palette PNG (8-bit pictures keep their indices, with a palette of 256 entries,
// those past `palette` black, as they show in the window) of width × height, non-interlaced.
// `bandSource` is asked for the bands from the top down, each of at most `bandRows` rows; the file
// does not depend on `bandRows`. Returns nothing when the file is written, else the reason (the
// words libpng used for the same failures). Only pf24bit and pf8bit pictures can be written, of 1
// to 1,000,000 pixels a side. An exception from `bandSource`, or one that stopped a piece's
// compression (no memory), passes through, with every thread joined and its memory freed.
std::optional<std::string> WritePngInBands(int width, int height, TPixelFormat format,
                                           const std::vector<TPaletteEntry>& palette, int bandRows,
                                           const TBandSource& bandSource, TByteSink& sink);

// The same for a picture held whole, compressed on the calling thread alone: for the many small
// pictures that threads of their own are making at once (a site's tiles).
std::optional<std::string> WritePngHere(const TBitmap& picture, TByteSink& sink);

} // namespace skarnel
