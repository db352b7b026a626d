// The fixture encoder over libjpeg's compressor, writing to memory. Errors longjmp back here and
// become a std::runtime_error outside libjpeg's frames.
#include "JpegFixtures.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include <jpeglib.h>

namespace skarnel::test {

namespace {

// Encodes test pictures to JPEG in memory and edits the resulting bytes. EncodeJpeg owns the row
// buffer and the Compressor, CompressGuarded drives libjpeg between setjmp and its return, and a
// libjpeg error jumps back through ErrorManager to come out as false, which EncodeJpeg turns into
// an exception. PatchFrameSize and RepeatLastScan work on finished files without libjpeg. `pub`
// must stay the first member, because ErrorExit casts libjpeg's pointer to it back to the whole
// struct.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

// libjpeg requires that error_exit does not return. The jump is valid only while CompressGuarded,
// which called setjmp, is still running.
void ErrorExit(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

struct Compressor {
    jpeg_compress_struct cinfo{};
    ErrorManager err{};
    unsigned char* buffer = nullptr;
    unsigned long size = 0;

    Compressor() {
        // Set before jpeg_create_compress, which may already report an error. jpeg_std_error fills
        // in every handler, so error_exit is replaced after it.
        cinfo.err = jpeg_std_error(&err.pub);
        err.pub.error_exit = ErrorExit;
    }
    ~Compressor() {
        jpeg_destroy_compress(&cinfo);
        // jpeg_mem_dest allocates the output with malloc, and destroying the compressor does not
        // release it.
        std::free(buffer);
    }
};

// Rows are made one at a time into `row` (width × components samples). Nothing with a
// destructor lives here, so the longjmp skips nothing.
bool CompressGuarded(Compressor& c, int width, int height, JpegKind kind, const PixelSource& pixel,
                     const JpegOptions& options, JSAMPLE* row) {
    if (setjmp(c.err.jump)) return false;
    jpeg_compress_struct& cinfo = c.cinfo;
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &c.buffer, &c.size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    switch (kind) {
    case JpegKind::Colour:
        cinfo.input_components = 3;
        cinfo.in_color_space = JCS_RGB;
        break;
    case JpegKind::Greyscale:
        cinfo.input_components = 1;
        cinfo.in_color_space = JCS_GRAYSCALE;
        break;
    case JpegKind::Cmyk:
        cinfo.input_components = 4;
        cinfo.in_color_space = JCS_CMYK;
        break;
    }
    // Needs in_color_space, and resets the other parameters, so every option is applied after it.
    jpeg_set_defaults(&cinfo);
    if (kind == JpegKind::Cmyk) jpeg_set_colorspace(&cinfo, JCS_CMYK); // writes the Adobe marker
    jpeg_set_quality(&cinfo, options.quality, TRUE);
    // The defaults sample luma 2 x 2 against chroma 1 x 1, which is 4:2:0; all factors at 1 give
    // 4:4:4.
    if (kind == JpegKind::Colour && !options.subsampleChroma) {
        for (int i = 0; i < 3; ++i)
            cinfo.comp_info[i].h_samp_factor = cinfo.comp_info[i].v_samp_factor = 1;
    }
    // Luma keeps its horizontal factor of 2 and drops to 1 vertically, so chroma is halved across
    // only.
    if (kind == JpegKind::Colour && options.subsampleChroma && options.halfAcrossOnly)
        cinfo.comp_info[0].v_samp_factor = 1;
    if (options.progressive) jpeg_simple_progression(&cinfo);
    cinfo.arith_code = options.arithmetic ? TRUE : FALSE;
    // libjpeg keeps the pointer to this script rather than a copy, so the array is declared
    // outside the `if` to last until jpeg_finish_compress.
    jpeg_scan_info scans[MAX_COMPONENTS]{};
    if (options.scanPerComponent) {
        for (int i = 0; i < cinfo.num_components; ++i) {
            scans[i].comps_in_scan = 1;
            scans[i].component_index[0] = i;
            // Coefficients 0 to 63 in one pass, with the zeroed Ss, Ah and Al, make each scan a
            // complete sequential one.
            scans[i].Se = DCTSIZE2 - 1;
        }
        cinfo.scan_info = scans;
        cinfo.num_scans = cinfo.num_components;
    }
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        const int y = static_cast<int>(cinfo.next_scanline);
        JSAMPLE* out = row;
        for (int x = 0; x < width; ++x) {
            const Rgb p = pixel(x, y);
            switch (kind) {
            case JpegKind::Colour:
                *out++ = p.r;
                *out++ = p.g;
                *out++ = p.b;
                break;
            // Adding 1 before dividing rounds to nearest: a sum of 5 gives 2, a sum of 4 gives 1.
            case JpegKind::Greyscale:
                *out++ = static_cast<JSAMPLE>((p.r + p.g + p.b + 1) / 3);
                break;
            case JpegKind::Cmyk: {
                // For (200, 100, 50), k is 55 and scale 200; the inks are 0, 127 and 191, stored
                // as 255, 128, 64 and 200. Black has scale 0, where the guard avoids a division by
                // zero and black ink alone is used.
                const int k = 255 - std::max({p.r, p.g, p.b});
                const int scale = 255 - k;
                const auto ink = [&](int v) { return scale == 0 ? 0 : 255 - (v * 255 + scale / 2) / scale; };
                // Adobe files store the complement: 255 means no ink.
                *out++ = static_cast<JSAMPLE>(255 - ink(p.r));
                *out++ = static_cast<JSAMPLE>(255 - ink(p.g));
                *out++ = static_cast<JSAMPLE>(255 - ink(p.b));
                *out++ = static_cast<JSAMPLE>(255 - k);
                break;
            }
            }
        }
        JSAMPROW rows[1] = {row};
        // Advances next_scanline, which ends the loop.
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    return true;
}

} // namespace

std::vector<std::uint8_t> EncodeJpeg(int width, int height, JpegKind kind, const PixelSource& pixel,
                                     const JpegOptions& options) {
    // Four samples per pixel fit the widest kind, CMYK. The minimum of 1 keeps the allocation
    // valid for a width of 0 or less, leaving the refusal to libjpeg.
    std::vector<JSAMPLE> row(static_cast<std::size_t>(std::max(width, 1)) * 4);
    Compressor c;
    if (!CompressGuarded(c, width, height, kind, pixel, options, row.data()))
        throw std::runtime_error("fixture JPEG not encoded: libjpeg error " +
                                 std::to_string(c.err.pub.msg_code));
    // Copied out before the Compressor frees its buffer; `size` is final only after
    // jpeg_finish_compress.
    return std::vector<std::uint8_t>(c.buffer, c.buffer + c.size);
}

// Colours repeat cyclically: with three colours and a width of 10, x = 35 falls in stripe 3 and
// takes the first colour. Needs at least one colour and a positive width, as it divides by both.
PixelSource Stripes(std::vector<Rgb> colours, int stripeWidth) {
    return [colours = std::move(colours), stripeWidth](int x, int) {
        return colours[static_cast<std::size_t>(x / stripeWidth) % colours.size()];
    };
}

bool PatchFrameSize(std::vector<std::uint8_t>& jpeg, int width, int height) {
    std::size_t i = 2; // after SOI
    while (i + 4 <= jpeg.size() && jpeg[i] == 0xFF) {
        const std::uint8_t marker = jpeg[i + 1];
        // Big-endian, and counts its own two bytes but not the marker's, hence the step of 2 +
        // length: a 16-byte segment at 2 puts the next marker at 20.
        const std::size_t length = std::size_t{jpeg[i + 2]} << 8 | jpeg[i + 3];
        // SOF0..SOF15 except DHT (C4), JPG (C8) and DAC (CC).
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            // Marker, length and one precision byte take five bytes, then come height and width,
            // two bytes each, high byte first. A width of 300 is written as 1, 44; only the low 16
            // bits are kept.
            if (i + 9 > jpeg.size()) return false;
            jpeg[i + 5] = static_cast<std::uint8_t>(height >> 8);
            jpeg[i + 6] = static_cast<std::uint8_t>(height);
            jpeg[i + 7] = static_cast<std::uint8_t>(width >> 8);
            jpeg[i + 8] = static_cast<std::uint8_t>(width);
            return true;
        }
        i += 2 + length;
    }
    return false;
}

std::vector<std::uint8_t> RepeatLastScan(const std::vector<std::uint8_t>& jpeg, int times) {
    // Coded data stuffs every 0xFF with a zero byte, so the last 0xFF 0xDA is the last scan's header.
    std::size_t sos = std::string::npos;
    for (std::size_t i = 2; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) sos = i;
    // Wraps round for input under two bytes, but then `sos` was never found and the check below
    // throws before `end` is used as an index.
    const std::size_t end = jpeg.size() - 2; // the end-of-image marker
    if (sos == std::string::npos || jpeg.size() < 4 || jpeg[end] != 0xFF || jpeg[end + 1] != 0xD9)
        throw std::runtime_error("no scan to repeat");
    // The prefix already holds the last scan once, so `times` of 0 returns an unchanged copy. With
    // the scan at 900 and `end` at 998, each repeat adds 98 bytes.
    std::vector<std::uint8_t> result(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(end));
    for (int i = 0; i < times; ++i)
        result.insert(result.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(sos),
                      jpeg.begin() + static_cast<std::ptrdiff_t>(end));
    result.insert(result.end(), jpeg.end() - 2, jpeg.end());
    return result;
}

void WriteFileBytes(const std::string& path, std::span<const std::uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open also leaves the stream in a failed state, so it is caught here too.
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::vector<std::uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    // Stream buffer iterators take the raw bytes without skipping whitespace; an empty file gives
    // an empty vector.
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace skarnel::test
