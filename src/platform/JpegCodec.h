// The JPEG writer of --export: libjpeg's compressor fed a band of rows at a time, so that a picture
// larger than memory is written as it is made.
#pragma once

#include "platform/ByteSink.h"
#include "platform/TBitmap.h"

#include <optional>
#include <string>
#include <vector>

namespace skarnel {

// How the export's JPEG files have always been made: baseline (sequential, Huffman tables of the
// standard, no optimised coding, which would hold the whole picture's coefficients), libjpeg's
// default 2×2 chroma subsampling, and a JFIF header of 96 dots an inch.
struct TJpegSettings {
    int Quality = 100;
    int DotsPerInch = 96;
};

// A JPEG of width × height. A 24-bit picture is written in colour; an 8-bit one in greyscale when
// every entry of its palette is grey, else in colour (indices past `palette` are black, as they
// show in the window). `bandSource` is asked for the bands from the top down, each of at most
// `bandRows` rows. Returns nothing when the file is written, else libjpeg's reason (a picture with
// no pixels is libjpeg's to refuse). An exception from `bandSource` passes through, with the
// compressor's memory freed.
std::optional<std::string> WriteJpegInBands(int width, int height, TPixelFormat format,
                                            const std::vector<TPaletteEntry>& palette, int bandRows,
                                            const TBandSource& bandSource, TByteSink& sink,
                                            const TJpegSettings& settings = {});

} // namespace skarnel
