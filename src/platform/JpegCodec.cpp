// The JPEG band writer. libjpeg reports failures by longjmp: no object with a destructor lives in
// the frame that calls setjmp, and the bands are made by C++ code whose exceptions never cross
// libjpeg's frames.
#include "platform/JpegCodec.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <exception>

#include <jpeglib.h>

namespace skarnel {

namespace {

constexpr std::size_t OutputBufferBytes = std::size_t{64} << 10;

struct TJpegState {
    jpeg_error_mgr Error;
    jpeg_destination_mgr Destination;
    TByteSink* Sink;
    JOCTET* Buffer;
    bool Refused;
    std::jmp_buf Jump;
    char Message[JMSG_LENGTH_MAX];
};

TJpegState& StateOf(j_common_ptr cinfo) {
    // Error is the first member: libjpeg's pointer to it is the state's address.
    return *reinterpret_cast<TJpegState*>(cinfo->err);
}

void JpegError(j_common_ptr cinfo) {
    TJpegState& state = StateOf(cinfo);
    (*cinfo->err->format_message)(cinfo, state.Message);
    std::longjmp(state.Jump, 1);
}

// Warnings change nothing in the file: the one line of a failed export is the whole report.
void JpegMessage(j_common_ptr) {}

// The sink refused the bytes: the writer is ended as libjpeg ends it on its own failures.
[[noreturn]] void Refuse(j_compress_ptr cinfo) {
    TJpegState& state = StateOf(reinterpret_cast<j_common_ptr>(cinfo));
    state.Refused = true;
    std::longjmp(state.Jump, 1);
}

void StartDestination(j_compress_ptr cinfo) {
    TJpegState& state = StateOf(reinterpret_cast<j_common_ptr>(cinfo));
    cinfo->dest->next_output_byte = state.Buffer;
    cinfo->dest->free_in_buffer = OutputBufferBytes;
}

boolean EmptyBuffer(j_compress_ptr cinfo) {
    TJpegState& state = StateOf(reinterpret_cast<j_common_ptr>(cinfo));
    if (!state.Sink->Write(state.Buffer, OutputBufferBytes, false)) Refuse(cinfo);
    cinfo->dest->next_output_byte = state.Buffer;
    cinfo->dest->free_in_buffer = OutputBufferBytes;
    return TRUE;
}

void TerminateDestination(j_compress_ptr cinfo) {
    TJpegState& state = StateOf(reinterpret_cast<j_common_ptr>(cinfo));
    const std::size_t used = OutputBufferBytes - cinfo->dest->free_in_buffer;
    if (used > 0 && !state.Sink->Write(state.Buffer, used, false)) Refuse(cinfo);
}

bool GreyPalette(const std::vector<TPaletteEntry>& palette) {
    return std::all_of(palette.begin(), palette.end(), [](TPaletteEntry c) {
        return ((c >> 16) & 0xFF) == ((c >> 8) & 0xFF) && ((c >> 8) & 0xFF) == (c & 0xFF);
    });
}

// One row of palette indices as grey levels or RGB triples, in `out`.
void IndexedRow(const std::uint8_t* indices, int width, const TPaletteEntry* colours, bool grey,
                std::uint8_t* out) {
    if (grey) {
        for (int x = 0; x < width; ++x)
            out[x] = static_cast<std::uint8_t>(colours[indices[x]]);
        return;
    }
    for (int x = 0; x < width; ++x, out += 3) {
        const TPaletteEntry c = colours[indices[x]];
        out[0] = static_cast<std::uint8_t>(c >> 16);
        out[1] = static_cast<std::uint8_t>(c >> 8);
        out[2] = static_cast<std::uint8_t>(c);
    }
}

// The row buffers an 8-bit picture's bands are turned into, and the full colour table; held
// outside the frame that calls setjmp.
struct TIndexedRows {
    TPaletteEntry Colours[256] = {};
    std::vector<std::uint8_t> Pixels;
    std::vector<JSAMPROW> Rows;
};

bool CompressRows(jpeg_compress_struct& cinfo, TJpegState& state, int width, int height, TPixelFormat format,
                  bool grey, int bandRows, const TBandSource& bandSource, TIndexedRows& indexed,
                  const TJpegSettings& settings) {
    if (setjmp(state.Jump)) return false;
    jpeg_create_compress(&cinfo);
    cinfo.dest = &state.Destination;
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    const bool indexedInput = format == TPixelFormat::pf8bit;
    cinfo.input_components = grey ? 1 : 3;
    // The set-up of the colour space picks the defaults below: it comes first.
    cinfo.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    cinfo.density_unit = 1; // dots an inch
    cinfo.X_density = static_cast<UINT16>(settings.DotsPerInch);
    cinfo.Y_density = static_cast<UINT16>(settings.DotsPerInch);
    jpeg_set_quality(&cinfo, settings.Quality, TRUE);
#ifdef JCS_EXTENSIONS
    // A 24-bit band's rows go in as they are, blue first; the colour conversion is the same.
    if (!indexedInput) cinfo.in_color_space = JCS_EXT_BGR;
#endif
    jpeg_start_compress(&cinfo, TRUE);
    for (int top = 0; top < height; top += bandRows) {
        const int rows = std::min(bandRows, height - top);
        const TBitmap& band = bandSource(top, rows);
        for (int row = 0; row < rows; ++row) {
            JSAMPROW& to = indexed.Rows[static_cast<std::size_t>(row)];
            auto* from = const_cast<std::uint8_t*>(band.ScanLine(row)); // libjpeg only reads it
            if (indexedInput) IndexedRow(from, width, indexed.Colours, grey, to);
#ifdef JCS_EXTENSIONS
            else
                to = from;
#else
            else
                for (int x = 0; x < width; ++x) {
                    to[3 * x + 0] = from[3 * x + 2];
                    to[3 * x + 1] = from[3 * x + 1];
                    to[3 * x + 2] = from[3 * x + 0];
                }
#endif
        }
        for (int done = 0; done < rows;)
            done += static_cast<int>(jpeg_write_scanlines(&cinfo, indexed.Rows.data() + done,
                                                          static_cast<JDIMENSION>(rows - done)));
    }
    jpeg_finish_compress(&cinfo);
    return true;
}

} // namespace

std::optional<std::string> WriteJpegInBands(int width, int height, TPixelFormat format,
                                            const std::vector<TPaletteEntry>& palette, int bandRows,
                                            const TBandSource& bandSource, TByteSink& sink,
                                            const TJpegSettings& settings) {
    if (format != TPixelFormat::pf24bit && format != TPixelFormat::pf8bit)
        return std::string("no JPEG layout for this picture's pixels");
    bandRows = std::clamp(bandRows, 1, std::max(height, 1));
    const bool grey = format == TPixelFormat::pf8bit && GreyPalette(palette);

    TIndexedRows indexed;
    std::copy_n(palette.begin(), std::min<std::size_t>(palette.size(), 256), indexed.Colours);
    indexed.Rows.resize(static_cast<std::size_t>(bandRows));
#ifdef JCS_EXTENSIONS
    const bool converted = format == TPixelFormat::pf8bit;
#else
    const bool converted = true;
#endif
    if (converted) {
        const std::size_t rowBytes = static_cast<std::size_t>(std::max(width, 0)) * (grey ? 1 : 3);
        indexed.Pixels.resize(rowBytes * static_cast<std::size_t>(bandRows));
        for (std::size_t row = 0; row < indexed.Rows.size(); ++row)
            indexed.Rows[row] = indexed.Pixels.data() + row * rowBytes;
    }
    std::vector<JOCTET> buffer(OutputBufferBytes);

    TJpegState state{};
    state.Sink = &sink;
    state.Buffer = buffer.data();
    state.Destination.init_destination = StartDestination;
    state.Destination.empty_output_buffer = EmptyBuffer;
    state.Destination.term_destination = TerminateDestination;
    jpeg_compress_struct cinfo{};
    cinfo.err = jpeg_std_error(&state.Error);
    state.Error.error_exit = JpegError;
    state.Error.output_message = JpegMessage;

    bool written = false;
    std::exception_ptr failure;
    try {
        written =
            CompressRows(cinfo, state, width, height, format, grey, bandRows, bandSource, indexed, settings);
    } catch (...) {
        failure = std::current_exception();
    }
    jpeg_destroy_compress(&cinfo);
    if (failure) std::rethrow_exception(failure);
    if (state.Refused) return std::string("the file cannot take the data");
    if (!written) return std::string(state.Message);
    return std::nullopt;
}

} // namespace skarnel
