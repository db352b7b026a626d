// TJPEGImage: the map picture as read from its file and decoded by libjpeg with the viewer's fixed
// decode settings. Reading parses only the header; decoding produces a TBitmap.
#pragma once

#include "platform/TBitmap.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace skarnel {

class TJPEGImage {
public:
    // libjpeg's own working memory (the coefficients of a progressive file, the picture buffered
    // for two-pass quantisation) is capped here, so a small file claiming a huge picture fails
    // with a JPEG error at once instead of allocating and clearing gigabytes first.
    static constexpr long MaxDecoderMemory = 256L << 20;

    // The largest map taken by default (16384 × 16384): the map is the only large allocation of
    // the program (levels are computed for the screen only), so a larger claim is refused from the
    // header alone, before any memory is taken.
    static constexpr long long DefaultMaxMapPixels = 268'435'456;
    // The most a map may be allowed (--max-pixels): its temporary bitmap, at up to 4 bytes a pixel
    // with the rows' padding, must fit the 32-bit size fields of a BMP header.
    static constexpr long long MaxMapPixelsBound = 1'073'740'800;
    // The limit in force, and its setting (clamped to 1..MaxMapPixelsBound); a limit above the
    // default raises the bitmaps' own (MaxBitmapBytes) to hold such a map.
    static long long MaxMapPixels();
    static void SetMaxMapPixels(long long pixels);

    // The screen depth decides whether colour output is quantised to a palette (8 bits or fewer).
    explicit TJPEGImage(int screenBitsPerPixel);
    ~TJPEGImage();
    TJPEGImage(const TJPEGImage&) = delete;
    TJPEGImage& operator=(const TJPEGImage&) = delete;

    // Opens the file and parses its header; the file stays open and is read again, as far as the
    // picture goes, when it is decoded, so that no copy of its bytes is held (data after the
    // picture's end is never read). Throws EFOpenError
    // ("Cannot open file <fileName>") when the file cannot be read, EJPEG ("JPEG error #<code>")
    // when the header is damaged or not a JPEG, and EOutOfMemory when the map has more than
    // MaxMapPixels() ("The map of W × H pixels is too large: the limit is N pixels, which
    // --max-pixels raises") or its bitmap would exceed MaxBitmapBytes(); in every case before any large
    // allocation. A file larger than MaxInputFileBytes (Files.h) is refused with EFOpenError
    // (FileTooLargeMessage), and so is one that reads on past it, here or when decoded.
    void LoadFromFile(const std::string& fileName);
    void LoadFromBytes(std::vector<std::uint8_t> bytes);

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    int Components() const { return FComponents; }
    bool ProgressiveEncoding() const { return FProgressive; }
    // pf24bit, or pf8bit for greyscale files and for colour files on a screen of 8 bits or fewer.
    // Four-component (CMYK, YCCK) files are converted to pf24bit whatever the screen.
    TPixelFormat OutputFormat() const;

    // Decodes the whole picture into `bitmap` (size, format, palette, pixels). Throws EJPEG when
    // the compressed data is broken beyond what libjpeg can repair (an empty file included: it
    // loads as 0 × 0 and fails here), and EOutOfMemory ("Not enough memory for a picture of W × H
    // pixels") when libjpeg's working memory would pass MaxDecoderMemory; warnings are ignored.
    // After a failure `bitmap` is empty. `permille`, when given, follows the decode from 0 to 1000
    // (reached once the picture is complete); another thread may read it meanwhile. `stop`, when
    // given, is asked at every progress step (a few rows of every pass, whatever the file's coding
    // and the quantisation) and must not throw; once it answers true the decode ends with EAborted,
    // `bitmap` empty.
    void Decode(TBitmap& bitmap, std::atomic<int>* permille = nullptr,
                const std::function<bool()>& stop = {}) const;

    // Releases the file's bytes (or closes the file) once nothing needs them any more.
    void Clear();

private:
    bool QuantizeColour() const { return FScreenBitsPerPixel <= 8; }
    TPixelFormat FormatFor(int components) const;

    void Accept(int width, int height, int components, bool progressive);

    int FScreenBitsPerPixel;
    std::vector<std::uint8_t> FBytes;
    std::FILE* FFile = nullptr; // when loaded from a file; FBytes is then empty
    std::string FFileName;
    int FWidth = 0;
    int FHeight = 0;
    int FComponents = 0;
    bool FProgressive = false;
};

} // namespace skarnel
