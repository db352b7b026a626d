// TJPEGImage: the map picture decoded by libjpeg with the viewer's fixed settings. libjpeg reports
// errors by calling back into us; we longjmp out of its C frames and throw only once back in C++.
#include "platform/TJPEGImage.h"

#include "platform/Exceptions.h"
#include "platform/Files.h"
#include "platform/Memory.h"
#include "platform/Prefault.h"

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <cstdio> // jpeglib.h uses FILE and size_t without including their headers
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <jpeglib.h>
// jerror.h turns its message list into the J_MESSAGE_CODE enum.
#include <jerror.h>

namespace skarnel {

namespace {

constexpr int QuantizedColours = 236;

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    bool endedEarly;
};

// libjpeg's stdio source, counting: past MaxInputFileBytes the read fails. The header check turns
// away a file whose size says so, but one whose size says nothing (files of /proc) or a sparse
// file after a valid header would otherwise be scanned to its end for a marker.
struct BoundedFileSource {
    jpeg_source_mgr pub;
    std::FILE* file;
    std::uint64_t total;
    bool tooLarge;
    bool readFailed;
    JOCTET buffer[16384];
};

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

boolean FillInputBuffer(j_decompress_ptr cinfo) {
    auto* source = reinterpret_cast<BoundedFileSource*>(cinfo->src);
    std::size_t got = std::fread(source->buffer, 1, sizeof source->buffer, source->file);
    // A failing disk or network mount is not the end of the file: the picture would go on in grey.
    if (got == 0 && std::ferror(source->file)) {
        source->readFailed = true;
        ERREXIT(cinfo, JERR_FILE_READ);
    }
    if (got == 0) {
        if (source->total == 0) ERREXIT(cinfo, JERR_INPUT_EMPTY);
        // As libjpeg's own source does: a file cut short ends in an end-of-image marker.
        WARNMS(cinfo, JWRN_JPEG_EOF);
        source->buffer[0] = 0xFF;
        source->buffer[1] = JPEG_EOI;
        got = 2;
    } else {
        source->total += got;
        if (source->total > MaxInputFileBytes) {
            source->tooLarge = true;
            ERREXIT(cinfo, JERR_FILE_READ);
        }
    }
    source->pub.next_input_byte = source->buffer;
    source->pub.bytes_in_buffer = got;
    return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count) {
    jpeg_source_mgr* source = cinfo->src;
    if (count <= 0) return;
    while (count > static_cast<long>(source->bytes_in_buffer)) {
        count -= static_cast<long>(source->bytes_in_buffer);
        FillInputBuffer(cinfo);
    }
    source->next_input_byte += count;
    source->bytes_in_buffer -= static_cast<std::size_t>(count);
}

// Decompressor owns one jpeg_decompress_struct. Its destructor runs in the caller of the guarded
// functions below, so it is never skipped by a longjmp; jpeg_destroy_decompress on a struct that
// was never created (mem still null) does nothing.
// libjpeg's progress monitor, passed on as thousandths of the whole decode: every pass of a
// progressive file or of two-pass quantisation counts as its share. It is also where a decode
// asked to stop leaves libjpeg, through the error exit's long jump: libjpeg calls it between units
// of work, where that jump is as safe as an error's.
struct ProgressMonitor {
    jpeg_progress_mgr pub{}; // first, so libjpeg's pointer is also the monitor's
    std::atomic<int>* permille = nullptr;
    const std::function<bool()>* stop = nullptr;
    bool stopped = false;
    bool tooManyScans = false;
};

void ReportProgress(j_common_ptr cinfo) {
    auto* monitor = reinterpret_cast<ProgressMonitor*>(cinfo->progress);
    // libjpeg counts a scan at its header and calls here before it reads a row of it: a file is
    // left at the first scan past the bound, having cost no more than the scans a real one has.
    if (cinfo->is_decompressor &&
        reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > TJPEGImage::MaxScans) {
        monitor->tooManyScans = true;
        (*cinfo->err->error_exit)(cinfo);
    }
    const jpeg_progress_mgr& p = monitor->pub;
    if (monitor->permille && p.total_passes > 0 && p.pass_limit > 0) {
        const long long done = 1000LL * p.completed_passes + 1000LL * p.pass_counter / p.pass_limit;
        monitor->permille->store(static_cast<int>(std::min<long long>(done / p.total_passes, 999)),
                                 std::memory_order_relaxed);
    }
    if (monitor->stop && (*monitor->stop)()) {
        monitor->stopped = true;
        (*cinfo->err->error_exit)(cinfo);
    }
}

struct Decompressor {
    jpeg_decompress_struct cinfo{};
    ErrorManager err{};
    BoundedFileSource source{};
    ProgressMonitor progress{};
    std::string fileName;

    Decompressor();
    ~Decompressor() { jpeg_destroy_decompress(&cinfo); }
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;

    // The cap on libjpeg's working memory fails as running out of memory (allocation refused) or
    // as a missing backing store (a whole-picture buffer that would not fit): both mean the
    // picture is too large for us, not that the file is broken.
    [[noreturn]] void ThrowError(long long width, long long height) const {
        if (progress.stopped) throw EAborted("Decode stopped");
        if (progress.tooManyScans)
            throw EOutOfMemory("The map of " + std::to_string(width) + " \u00D7 " + std::to_string(height) +
                               " pixels is coded in more than " + std::to_string(TJPEGImage::MaxScans) +
                               " scans, which no encoder writes");
        if (source.tooLarge) throw EFOpenError(FileTooLargeMessage(fileName));
        // As the place database's reader says for the same failure.
        if (source.readFailed) throw EFOpenError("Cannot open file " + fileName);
        const int code = err.pub.msg_code;
        if ((code == JERR_OUT_OF_MEMORY || code == JERR_NO_BACKING_STORE) && width > 0 && height > 0)
            ThrowPictureTooLarge(width, height);
        throw EJPEG("JPEG error #" + std::to_string(code));
    }
};

void ErrorExit(j_common_ptr cinfo) {
    // pub is the first member, so libjpeg's pointer is also the ErrorManager's.
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

// Warnings (a file cut short, a bad restart marker) are not reported: the picture is used as
// libjpeg repairs it. A file cut short is remembered: a save may not have finished.
void EmitMessage(j_common_ptr cinfo, int level) {
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF)
        reinterpret_cast<ErrorManager*>(cinfo->err)->endedEarly = true;
}
void OutputMessage(j_common_ptr) {}

Decompressor::Decompressor() {
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = ErrorExit;
    err.pub.emit_message = EmitMessage;
    err.pub.output_message = OutputMessage;
}

using THeader = TJPEGImage::THeader;

// Where the compressed data comes from: the open file, read from its start, or bytes in memory.
struct Input {
    std::FILE* file;
    const std::uint8_t* data;
    std::size_t size;
};

// The guarded functions return false when libjpeg gave up (the code is in err.pub.msg_code).
// Nothing with a destructor may live in them: a longjmp would skip it.

void StartSource(Decompressor& d, const Input& input) {
    jpeg_create_decompress(&d.cinfo);
    if (input.file) {
        std::rewind(input.file);
        d.source.pub.init_source = InitSource;
        d.source.pub.fill_input_buffer = FillInputBuffer;
        d.source.pub.skip_input_data = SkipInputData;
        d.source.pub.resync_to_restart = jpeg_resync_to_restart;
        d.source.pub.term_source = TermSource;
        d.source.pub.bytes_in_buffer = 0;
        d.source.pub.next_input_byte = nullptr;
        d.source.file = input.file;
        d.source.total = 0;
        d.source.tooLarge = false;
        d.source.readFailed = false;
        d.cinfo.src = &d.source.pub;
    } else {
        jpeg_mem_src(&d.cinfo, input.data, static_cast<unsigned long>(input.size));
    }
    jpeg_read_header(&d.cinfo, TRUE);
}

void ApplyDecodeSettings(jpeg_decompress_struct& cinfo, bool quantizeColour) {
    cinfo.scale_num = 1;
    cinfo.scale_denom = 1;
    cinfo.do_block_smoothing = TRUE;
    cinfo.dct_method = JDCT_ISLOW;
    cinfo.do_fancy_upsampling = TRUE;
    bool quantize = false;
    switch (cinfo.jpeg_color_space) {
    case JCS_GRAYSCALE:
        cinfo.out_color_space = JCS_GRAYSCALE;
        quantize = true;
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        // No bitmap format holds four channels: converted to blue, green, red per row below.
        cinfo.out_color_space = JCS_CMYK;
        break;
    default:
        // The quantiser's colour map must be in a known order, so quantised output stays RGB.
        cinfo.out_color_space = quantizeColour ? JCS_RGB : JCS_EXT_BGR;
        quantize = quantizeColour;
        break;
    }
    if (quantize) {
        cinfo.quantize_colors = TRUE;
        cinfo.desired_number_of_colors = QuantizedColours;
        cinfo.two_pass_quantize = TRUE;
        cinfo.dither_mode = JDITHER_FS;
    }
}

// What a file whose header has been read and its decode settings applied says of itself, and
// libjpeg's working memory for it, as jdcoefct.c, jdpostct.c and jquant2.c take it: a file in more than one
// scan (progressive, or one component a scan) keeps the coefficients of every block, 128 bytes each, its
// components rounded up to whole sampling units; two-pass quantisation buffers the whole picture, its rows
// rounded up to a strip of 16, with a histogram of 128 KiB. The rest is the rows of the main,
// upsampling and quantising buffers (measured under 200 bytes a column) and small tables.
THeader HeaderOf(const jpeg_decompress_struct& cinfo) {
    THeader header;
    header.Width = static_cast<int>(cinfo.image_width);
    header.Height = static_cast<int>(cinfo.image_height);
    header.Components = cinfo.num_components;
    header.Progressive = cinfo.progressive_mode != FALSE;
    header.Arithmetic = cinfo.arith_code != FALSE;
    constexpr long long Tables = 1LL << 20;
    constexpr long long RowBytesPerColumn = 512;
    long long bytes = Tables + RowBytesPerColumn * cinfo.image_width;
    header.HoldsCoefficients = cinfo.progressive_mode || cinfo.comps_in_scan < cinfo.num_components;
    if (header.HoldsCoefficients)
        for (int ci = 0; ci < cinfo.num_components; ++ci) {
            const jpeg_component_info& c = cinfo.comp_info[ci];
            const long long h = c.h_samp_factor, v = c.v_samp_factor;
            const long long across = (c.width_in_blocks + h - 1) / h * h;
            const long long down = (c.height_in_blocks + v - 1) / v * v;
            bytes += across * down * static_cast<long long>(sizeof(JBLOCK));
        }
    header.HoldsQuantisedCopy =
        cinfo.quantize_colors && cinfo.two_pass_quantize && cinfo.out_color_components == 3;
    if (header.HoldsQuantisedCopy)
        bytes += 3LL * cinfo.image_width * ((cinfo.image_height + 15LL) / 16 * 16) + (128LL << 10);
    header.DecoderMemory = bytes;
    return header;
}

// Reads the header and weighs it with the decode settings the picture would have.
bool ReadHeaderGuarded(Decompressor& d, const Input& input, bool quantizeColour, THeader& header) {
    if (setjmp(d.err.jump)) return false;
    StartSource(d, input);
    ApplyDecodeSettings(d.cinfo, quantizeColour);
    // out_color_components, which the quantiser's choice depends on, is set here.
    jpeg_calc_output_dimensions(&d.cinfo);
    header = HeaderOf(d.cinfo);
    return true;
}

std::string MegabytesUp(long long bytes) {
    return std::to_string((bytes + (1LL << 20) - 1) >> 20);
}

// A map the memory cannot hold while it decodes is refused from its header, naming what bounds the
// memory, what holds it, and what would make the map need less.
void CheckAvailableMemory(const THeader& header, long long bitmapBytes,
                          const TJPEGImage::TDecodeMemory& memory) {
    const TMemoryRoom room = AvailableMemory();
    const long long needed = bitmapBytes + header.DecoderMemory + (memory.FileInMemory ? bitmapBytes : 0);
    if (room.Bound == TMemoryBound::None || needed <= room.Bytes) return;
    std::string message = "The map of " + std::to_string(header.Width) + " \u00D7 " +
                          std::to_string(header.Height) + " pixels needs " + MegabytesUp(needed) +
                          " MB of memory to decode, more than the " + std::to_string(room.Bytes >> 20) +
                          " MB available";
    if (room.Bound == TMemoryBound::ControlGroup) message += " to the program's control group";
    if (room.Bound == TMemoryBound::AddressSpace) message += " under the program's address-space limit";
    if (memory.HeldBeside > 0)
        message += " beside the map shown (" + MegabytesUp(memory.HeldBeside) +
                   " MB), which a reload holds until the new map is in";
    std::vector<std::string> why;
    if (header.HoldsCoefficients)
        why.emplace_back(header.Progressive
                             ? "a progressive file keeps all its coefficients while it decodes"
                             : "a file in several scans keeps all its coefficients while it decodes");
    if (header.HoldsQuantisedCopy)
        why.emplace_back("an 8-bit screen's colours are chosen from a copy of the whole picture");
    if (memory.FileInMemory)
        why.emplace_back(
            "its temporary bitmap goes to a file system held in memory, and costs as much again");
    for (std::size_t i = 0; i < why.size(); ++i)
        message += (i == 0 ? ": " : i + 1 == why.size() ? ", and " : ", ") + why[i];
    message += room.Bound == TMemoryBound::AddressSpace ? ". Raise the limit" : ". Close other programs";
    if (header.HoldsCoefficients) message += ", or save the map as a baseline JPEG";
    throw EOutOfMemory(message);
}

// Adobe applications store CMYK inverted (0 = full ink), and libjpeg passes that through; a file
// without the Adobe marker is taken as plain CMYK.
void CmykRowToBgr(const JSAMPLE* src, std::uint8_t* dst, int width, bool inverted) {
    const unsigned flip = inverted ? 0 : 255;
    for (int x = 0; x < width; ++x, src += 4, dst += 3) {
        const unsigned c = src[0] ^ flip, m = src[1] ^ flip, y = src[2] ^ flip, k = src[3] ^ flip;
        dst[0] = static_cast<std::uint8_t>((y * k + 127) / 255);
        dst[1] = static_cast<std::uint8_t>((m * k + 127) / 255);
        dst[2] = static_cast<std::uint8_t>((c * k + 127) / 255);
    }
}

struct RawPalette {
    TPaletteEntry entries[256];
    int count;
};

// NOLINTNEXTLINE(readability-function-size): one decode under one setjmp, libjpeg's steps in order
bool DecodeGuarded(Decompressor& d, const Input& input, bool quantizeColour,
                   const TJPEGImage::TDecodeMemory& memory, TBitmap& bitmap, RawPalette& palette,
                   TPrefault& prefault, TDecodedRows* finished) {
    if (setjmp(d.err.jump)) return false;
    StartSource(d, input);
    jpeg_decompress_struct& cinfo = d.cinfo;
    // The file may have been rewritten since its header was checked: the cap holds for what is
    // decoded now. (Throwing here is safe: no libjpeg frame is on the stack.)
    if (static_cast<long long>(cinfo.image_width) * cinfo.image_height > TJPEGImage::MaxMapPixels())
        ThrowPictureTooLarge(cinfo.image_width, cinfo.image_height);
    ApplyDecodeSettings(cinfo, quantizeColour);
    jpeg_calc_output_dimensions(&cinfo);
    const THeader header = HeaderOf(cinfo);
    CheckAvailableMemory(header,
                         static_cast<long long>(cinfo.output_height) *
                             static_cast<long long>(TBitmap::StrideFor(
                                 static_cast<int>(cinfo.output_width),
                                 cinfo.quantize_colors ? TPixelFormat::pf8bit : TPixelFormat::pf24bit)),
                         memory);
    // A small file can claim a huge progressive picture: libjpeg would allocate (and clear) its
    // whole coefficient buffer before finding the data missing. It takes no more than the header
    // said, whatever the scans that follow ask for.
    cinfo.mem->max_memory_to_use = header.DecoderMemory;
    // Always: the monitor also bounds the scans.
    d.progress.pub.progress_monitor = ReportProgress;
    cinfo.progress = &d.progress.pub;
    // For a progressive file or two-pass quantisation this reads the whole picture.
    jpeg_start_decompress(&cinfo);

    const int width = static_cast<int>(cinfo.output_width);
    const int height = static_cast<int>(cinfo.output_height);
    const bool indexed = cinfo.quantize_colors != FALSE;
    // The decoder writes every pixel, so the store is taken as it is: no fill first, which on a huge
    // map would touch every page once more before the decode touches it again.
    bitmap.Reshape(width, height, indexed ? TPixelFormat::pf8bit : TPixelFormat::pf24bit); // may throw
    if (height > 0) prefault.Start(bitmap.ScanLine(0), bitmap.Stride() * static_cast<std::size_t>(height));
    // The row padding, which the decoder does not reach, is set as a resize would set it.
    const std::size_t rowBytes = static_cast<std::size_t>(width) * bitmap.BytesPerPixel();
    if (bitmap.Stride() > rowBytes)
        for (int row = 0; row < height; ++row)
            std::memset(bitmap.ScanLine(row) + rowBytes, 0xFF, bitmap.Stride() - rowBytes);
    if (finished) finished->Shaped(bitmap);

    palette.count = 0;
    if (indexed) {
        const bool grey = cinfo.out_color_components == 1;
        for (int i = 0; i < cinfo.actual_number_of_colors && i < 256; ++i) {
            const unsigned r = cinfo.colormap[0][i];
            const unsigned g = grey ? r : cinfo.colormap[1][i];
            const unsigned b = grey ? r : cinfo.colormap[2][i];
            palette.entries[palette.count++] = 0xFF000000u | r << 16 | g << 8 | b;
        }
    }

    if (cinfo.out_color_space == JCS_CMYK) {
        const bool inverted = cinfo.saw_Adobe_marker != FALSE;
        JSAMPARRAY buffer = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                       cinfo.output_width * 4, 1);
        while (cinfo.output_scanline < cinfo.output_height) {
            const int row = static_cast<int>(cinfo.output_scanline);
            jpeg_read_scanlines(&cinfo, buffer, 1);
            CmykRowToBgr(buffer[0], bitmap.ScanLine(row), width, inverted);
            if (finished) finished->Finished(row + 1);
        }
    } else {
        // Rows go straight into the bitmap, a few at a time so that libjpeg's upsampler need not
        // keep spare rows of its own.
        constexpr int Batch = 4;
        JSAMPROW rows[Batch];
        while (cinfo.output_scanline < cinfo.output_height) {
            const int first = static_cast<int>(cinfo.output_scanline);
            const int count = height - first < Batch ? height - first : Batch;
            for (int i = 0; i < count; ++i)
                rows[i] = bitmap.ScanLine(first + i);
            jpeg_read_scanlines(&cinfo, rows, static_cast<JDIMENSION>(count));
            if (finished) finished->Finished(static_cast<int>(cinfo.output_scanline));
        }
    }
    jpeg_finish_decompress(&cinfo);
    if (d.progress.permille) d.progress.permille->store(1000, std::memory_order_relaxed);
    return true;
}

} // namespace

TJPEGImage::TJPEGImage(int screenBitsPerPixel) : FScreenBitsPerPixel(screenBitsPerPixel) {}

TJPEGImage::~TJPEGImage() {
    Clear();
}

void TJPEGImage::LoadFromFile(const std::string& fileName) {
    const int fd = OpenRegularFile(fileName);
    struct stat st {};
    std::FILE* file = fd >= 0 && ::fstat(fd, &st) == 0 ? ::fdopen(fd, "rb") : nullptr;
    if (!file) {
        if (fd >= 0) ::close(fd);
        throw EFOpenError("Cannot open file " + fileName);
    }
    if (static_cast<std::uint64_t>(st.st_size) > MaxInputFileBytes) {
        std::fclose(file);
        throw EFOpenError(FileTooLargeMessage(fileName));
    }
    THeader header;
    // An empty file has no header to read; it fails when decoded.
    if (st.st_size > 0) {
        Decompressor d;
        d.fileName = fileName;
        if (!ReadHeaderGuarded(d, Input{file, nullptr, 0}, QuantizeColour(), header)) {
            std::fclose(file);
            d.ThrowError(0, 0);
        }
    }
    try {
        Accept(header);
    } catch (...) {
        std::fclose(file);
        throw;
    }
    Clear();
    FFile = file;
    FFileName = fileName;
}

void TJPEGImage::LoadFromBytes(std::vector<std::uint8_t> bytes) {
    THeader header;
    // An empty file has no header to read; it fails when decoded.
    if (!bytes.empty()) {
        Decompressor d;
        if (!ReadHeaderGuarded(d, Input{nullptr, bytes.data(), bytes.size()}, QuantizeColour(), header))
            d.ThrowError(0, 0);
    }
    Accept(header);
    Clear();
    FBytes = std::move(bytes);
}

namespace {
std::atomic<long long> MapPixelsLimit{TJPEGImage::DefaultMaxMapPixels};
} // namespace

long long TJPEGImage::MaxMapPixels() {
    return MapPixelsLimit.load(std::memory_order_relaxed);
}

void TJPEGImage::SetMaxMapPixels(long long pixels) {
    pixels = std::clamp(pixels, 1LL, MaxMapPixelsBound);
    MapPixelsLimit.store(pixels, std::memory_order_relaxed);
    // Four bytes a pixel covers a 24-bit row's padding whatever the map's shape.
    SetMaxBitmapBytes(std::max(MaxPixelBytes, static_cast<std::size_t>(4 * pixels)));
}

void TJPEGImage::Accept(const THeader& header) {
    const int width = header.Width, height = header.Height;
    if (static_cast<long long>(width) * height > MaxMapPixels())
        throw EOutOfMemory("The map of " + std::to_string(width) + " \u00D7 " + std::to_string(height) +
                           " pixels is too large: the limit is " + std::to_string(MaxMapPixels()) +
                           " pixels, which --max-pixels raises");
    const std::size_t bitmapBytes =
        TBitmap::StrideFor(width, FormatFor(header.Components)) * static_cast<std::size_t>(height);
    if (bitmapBytes > MaxBitmapBytes()) ThrowPictureTooLarge(width, height);
    CheckAvailableMemory(header, static_cast<long long>(bitmapBytes), FMemory);
    FWidth = width;
    FHeight = height;
    FComponents = header.Components;
    FProgressive = header.Progressive;
    FArithmetic = header.Arithmetic;
    FDecoderMemory = header.DecoderMemory;
}

TPixelFormat TJPEGImage::FormatFor(int components) const {
    if (components == 1) return TPixelFormat::pf8bit;
    if (components == 4) return TPixelFormat::pf24bit;
    return QuantizeColour() ? TPixelFormat::pf8bit : TPixelFormat::pf24bit;
}

TPixelFormat TJPEGImage::OutputFormat() const {
    return FormatFor(FComponents);
}

namespace {

// A Huffman code is at least one bit, and every scan a real encoder writes codes each block of the
// first component at least once (its DC difference): a Huffman-coded file, baseline or
// progressive, has a byte for at most 512 pixels (libjpeg's flat maps at 4096² and 16384²: 37-256
// pixels a byte baseline, 85-256 progressive). A file with far fewer bytes for its claimed size is
// a bomb whose missing data libjpeg would spend seconds inventing. Arithmetic coding has no such
// floor (libjpeg codes a flat 16384² map in 128 to 372 bytes), so it is not held to it: such a file
// costs what a real map of its size costs, within the map limit.
constexpr long long MaxPixelsPerFileByte = 4096;

} // namespace

void TJPEGImage::Decode(TBitmap& bitmap, std::atomic<int>* permille, const std::function<bool()>& stop,
                        TDecodedRows* rows) const {
    RawPalette palette;
    FCutShort = false;
    auto fileBytes = static_cast<long long>(FBytes.size());
    struct stat st {};
    if (FFile && ::fstat(::fileno(FFile), &st) == 0) fileBytes = st.st_size;
    const long long pixels = static_cast<long long>(FWidth) * FHeight;
    if (!FArithmetic && fileBytes > 0 && pixels / MaxPixelsPerFileByte > fileBytes) {
        bitmap.SetSize(0, 0);
        bitmap.SetPalette({});
        throw EOutOfMemory("The map of " + std::to_string(FWidth) + " \u00D7 " + std::to_string(FHeight) +
                           " pixels cannot come from a file of " + std::to_string(fileBytes) + " bytes");
    }
    try {
        // Out here, where a failure's long jump out of the decoder cannot pass over it: it has
        // stopped before the store can go.
        TPrefault prefault;
        Decompressor d;
        d.fileName = FFileName;
        d.progress.permille = permille;
        if (stop) d.progress.stop = &stop;
        if (!DecodeGuarded(d, Input{FFile, FBytes.data(), FBytes.size()}, QuantizeColour(), FMemory, bitmap,
                           palette, prefault, rows))
            d.ThrowError(FWidth, FHeight);
        FCutShort = d.err.endedEarly;
    } catch (...) {
        if (rows) rows->Abandon();
        bitmap.SetSize(0, 0);
        bitmap.SetPalette({});
        throw;
    }
    bitmap.SetPalette(std::vector<TPaletteEntry>(palette.entries, palette.entries + palette.count));
}

void TJPEGImage::Clear() {
    FBytes.clear();
    FBytes.shrink_to_fit();
    if (FFile) std::fclose(FFile);
    FFile = nullptr;
}

} // namespace skarnel
