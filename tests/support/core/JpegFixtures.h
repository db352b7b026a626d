// Small JPEG files made on the fly for tests (colour, greyscale, Adobe CMYK, progressive, any size),
// a way to patch the size a header claims, and plain file helpers.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace skarnel::test {

struct Rgb {
    std::uint8_t r, g, b;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

enum class JpegKind {
    Colour,    // three components, YCbCr
    Greyscale, // one component
    Cmyk,      // four components, stored inverted with an Adobe marker as Adobe applications do
};

struct JpegOptions {
    int quality = 95;
    bool progressive = false;
    bool subsampleChroma = false;  // 4:2:0 instead of 4:4:4 (colour only)
    bool halfAcrossOnly = false;   // with subsampleChroma: 4:2:2 (chroma halved across only)
    bool arithmetic = false;       // arithmetic coding instead of Huffman
    bool scanPerComponent = false; // sequential, one scan for each component (not interleaved)
};

// The colour of pixel (x, y) of a picture being made. For Cmyk files it is converted to plain
// CMYK (K = 255 - max(r, g, b)) before it is stored inverted.
using PixelSource = std::function<Rgb(int x, int y)>;

// Encodes a width × height picture. Greyscale files store the rounded mean of r, g and b.
// Throws std::runtime_error when libjpeg refuses (a test set-up fault).
std::vector<std::uint8_t> EncodeJpeg(int width, int height, JpegKind kind, const PixelSource& pixel,
                                     const JpegOptions& options = {});

// Vertical stripes of the given colours, each `stripeWidth` pixels wide: flat areas that survive
// compression nearly unchanged away from their edges.
PixelSource Stripes(std::vector<Rgb> colours, int stripeWidth);

// Rewrites the width and height in the file's first SOFn marker; returns false when there is none.
bool PatchFrameSize(std::vector<std::uint8_t>& jpeg, int width, int height);

// The file with its last scan (from its last SOS marker to the end-of-image marker) written
// `times` more times: a progressive file's last refinement, repeated, as a crafted file does to
// make the decode pass over the picture again and again. Throws std::runtime_error when the file
// has no scan.
std::vector<std::uint8_t> RepeatLastScan(const std::vector<std::uint8_t>& jpeg, int times);

void WriteFileBytes(const std::string& path, std::span<const std::uint8_t> bytes);
std::vector<std::uint8_t> ReadFileBytes(const std::string& path);

} // namespace skarnel::test
