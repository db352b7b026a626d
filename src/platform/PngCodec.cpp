// The PNG band writer. libpng reports failures by longjmp: no object with a destructor lives in
// the frame that calls setjmp, and the bands are made by C++ code whose exceptions never cross
// libpng's frames.
#include "platform/PngCodec.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <exception>

#include <png.h>

namespace skarnel {

namespace {

struct TPngState {
    TByteSink* Sink;
    std::jmp_buf Jump;
    char Message[200];
};

void PngWrite(png_structp png, png_bytep data, png_size_t size) {
    auto* state = static_cast<TPngState*>(png_get_io_ptr(png));
    if (!state->Sink->Write(data, size, false)) png_error(png, "the file cannot take the data");
}

void PngFlush(png_structp) {}

void PngError(png_structp png, png_const_charp message) {
    auto* state = static_cast<TPngState*>(png_get_error_ptr(png));
    std::snprintf(state->Message, sizeof state->Message, "%s", message);
    std::longjmp(state->Jump, 1);
}

// Warnings change nothing in the file: the one line of a failed export is the whole report.
void PngWarning(png_structp, png_const_charp) {}

bool WritePngRows(png_structp png, png_infop info, TPngState& state, int width, int height,
                  TPixelFormat format, const std::vector<TPaletteEntry>& palette, int bandRows,
                  const TBandSource& bandSource) {
    if (setjmp(state.Jump)) return false;
    png_set_write_fn(png, &state, PngWrite, PngFlush);
    const bool indexed = format == TPixelFormat::pf8bit;
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (indexed) {
        png_color colours[256] = {};
        const std::size_t count = std::min<std::size_t>(palette.size(), 256);
        for (std::size_t i = 0; i < count; ++i) {
            const TPaletteEntry c = palette[i];
            colours[i] = {static_cast<png_byte>(c >> 16), static_cast<png_byte>(c >> 8),
                          static_cast<png_byte>(c)};
        }
        png_set_PLTE(png, info, colours, 256);
    }
    png_write_info(png, info);
    if (!indexed) png_set_bgr(png);
    bandRows = std::max(bandRows, 1);
    for (int top = 0; top < height; top += bandRows) {
        const int rows = std::min(bandRows, height - top);
        const TBitmap& band = bandSource(top, rows);
        for (int row = 0; row < rows; ++row)
            png_write_row(png, band.ScanLine(row));
    }
    png_write_end(png, info);
    return true;
}

} // namespace

std::optional<std::string> WritePngInBands(int width, int height, TPixelFormat format,
                                           const std::vector<TPaletteEntry>& palette, int bandRows,
                                           const TBandSource& bandSource, TByteSink& sink) {
    if (format != TPixelFormat::pf24bit && format != TPixelFormat::pf8bit)
        return std::string("no PNG layout for this picture's pixels");
    TPngState state{&sink, {}, {}};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, PngError, PngWarning);
    if (!png) return std::string("no memory for the PNG writer");
    png_infop info = png_create_info_struct(png);
    const bool started = info != nullptr;
    bool written = false;
    std::exception_ptr failure;
    if (info) {
        try {
            written = WritePngRows(png, info, state, width, height, format, palette, bandRows, bandSource);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    png_destroy_write_struct(&png, &info);
    if (failure) std::rethrow_exception(failure);
    if (!started) return std::string("no memory for the PNG writer");
    if (!written) return std::string(state.Message);
    return std::nullopt;
}

} // namespace skarnel
