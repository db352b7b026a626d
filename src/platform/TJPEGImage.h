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

// Told of a decode's rows as they are finished, on the decoding thread, so that another thread can
// pass them on (the temporary bitmap's write) while the rest is decoded.
class TDecodedRows {
public:
    virtual ~TDecodedRows() = default;
    // The store has its size and format; no row is decoded yet.
    virtual void Shaped(const TBitmap& bitmap) noexcept = 0;
    // Rows 0..rows - 1 hold their final pixels, and the decoder writes them no more.
    virtual void Finished(int rows) noexcept = 0;
    // The decode failed: called before the store goes, and nothing may touch it afterwards.
    virtual void Abandon() noexcept = 0;
};

class TJPEGImage {
public:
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
    // The most scans a map's file may have. Each scan of a multi-scan file is a pass over the whole
    // picture's coefficients, and nothing else bounds their number: a small progressive file whose
    // last scan is repeated decodes for minutes (an 8192² map of 470 KB in 501 scans: 50 s on a
    // busy machine, against 8 s for the whole export of its 11-scan original). Real encoders write
    // a few: libjpeg's standard progression 6 to 10, optimisers that search scan scripts some tens.
    // A hundred leaves room for any such script and keeps a crafted file within ten times the
    // decode of a real one of its size. (libjpeg-turbo's tools bound them at 500 with -maxscans,
    // which still lets such a file cost fifty.)
    static constexpr int MaxScans = 100;

    // What a file's header tells, as LoadFromFile and Decode weigh it.
    struct THeader {
        int Width = 0;
        int Height = 0;
        int Components = 0;
        bool Progressive = false;
        bool Arithmetic = false;
        long long DecoderMemory = 0;
        bool HoldsCoefficients = false;  // more than one scan: all coefficients kept while decoding
        bool HoldsQuantisedCopy = false; // two-pass quantisation: the whole picture buffered
    };

    // What else the map's decode costs, or frees, beside its bitmap and the decoder's memory.
    struct TDecodeMemory {
        // The decoded map is also written to a file held in memory (a temporary bitmap on tmpfs or
        // ramfs): it costs its bitmap's bytes twice.
        bool FileInMemory = false;
        // The bytes of an earlier map held while this one decodes and given back once it is in (a
        // reload's): the room is weighed without them, and a map that would fit once they are given
        // back says so.
        long long HeldBeside = 0;
    };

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
    // --max-pixels raises"), when its bitmap would exceed MaxBitmapBytes(), or when its bitmap and
    // the decoder's working memory together need more than the memory available (Memory.h: "The map
    // of W × H pixels needs N MB of memory to decode, more than the M MB available…", naming what
    // holds it and the remedy); in every case before any large allocation. A file larger than
    // MaxInputFileBytes (Files.h) is refused with EFOpenError (FileTooLargeMessage), and so is one that reads
    // on past it, here or when decoded.
    // The memory is the room AvailableMemory (Memory.h) gives: the system's, the control
    // group's or the address space's, whichever is least.
    void LoadFromFile(const std::string& fileName);
    // Weighed by the header checks of LoadFromFile, LoadFromBytes and Decode; none by default.
    void SetDecodeMemory(const TDecodeMemory& memory) { FMemory = memory; }
    void LoadFromBytes(std::vector<std::uint8_t> bytes);

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    int Components() const { return FComponents; }
    bool ProgressiveEncoding() const { return FProgressive; }
    bool ArithmeticCoding() const { return FArithmetic; }
    // The bytes libjpeg's working memory may take to decode this file, as its header tells: the
    // coefficients of the whole picture for a progressive (or multi-scan) file, about 3 bytes a
    // pixel at 4:2:0 and 6 at 4:4:4, the whole picture again for two-pass quantisation (3 bytes a
    // pixel), and its rows. The decode caps libjpeg there, so the cap follows the map limit (every
    // map the limit admits opens) and a file whose later scans ask for more fails at once.
    long long DecoderMemory() const { return FDecoderMemory; }
    // pf24bit, or pf8bit for greyscale files and for colour files on a screen of 8 bits or fewer.
    // Four-component (CMYK, YCCK) files are converted to pf24bit whatever the screen.
    TPixelFormat OutputFormat() const;

    // Decodes the whole picture into `bitmap` (size, format, palette, pixels). Throws EJPEG when
    // the compressed data is broken beyond what libjpeg can repair (an empty file included: it
    // loads as 0 × 0 and fails here), and EOutOfMemory: before decoding, for a Huffman-coded file
    // too small for its claimed size ("The map of W × H pixels cannot come from a file of N
    // bytes"), or, the file having been rewritten since it was loaded, for a header that
    // LoadFromFile would refuse; while decoding, when memory runs out ("Not enough memory for a
    // picture of W × H pixels"), and at the first scan past MaxScans ("The map of W × H pixels is
    // coded in more than N scans, which no encoder writes"). Warnings are ignored.
    // After a failure `bitmap` is empty. `permille`, when given, follows the decode from 0 to 1000
    // (reached once the picture is complete); another thread may read it meanwhile. `stop`, when
    // given, is asked at every progress step (a few rows of every pass, whatever the file's coding
    // and the quantisation) and must not throw; once it answers true the decode ends with EAborted,
    // `bitmap` empty. `rows`, when given, is told of the rows as they are finished.
    void Decode(TBitmap& bitmap, std::atomic<int>* permille = nullptr, const std::function<bool()>& stop = {},
                TDecodedRows* rows = nullptr) const;

    // Whether the last Decode met the end of the data before the picture's end marker, which
    // libjpeg repairs with grey rows (its warning of a premature end): a save not finished.
    bool CutShort() const { return FCutShort; }

    // Releases the file's bytes (or closes the file) once nothing needs them any more.
    void Clear();

private:
    bool QuantizeColour() const { return FScreenBitsPerPixel <= 8; }
    TPixelFormat FormatFor(int components) const;

    void Accept(const THeader& header);

    int FScreenBitsPerPixel;
    TDecodeMemory FMemory;
    std::vector<std::uint8_t> FBytes;
    std::FILE* FFile = nullptr; // when loaded from a file; FBytes is then empty
    std::string FFileName;
    int FWidth = 0;
    int FHeight = 0;
    int FComponents = 0;
    bool FProgressive = false;
    bool FArithmetic = false;
    long long FDecoderMemory = 0;
    mutable bool FCutShort = false;
};

} // namespace skarnel
