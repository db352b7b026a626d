// The yardstick of a huge map's start-up: libjpeg alone decoding "bigmap.jpg" in the working
// directory with the viewer's settings (accurate integer transform, fancy upsampling, block
// smoothing, blue-green-red rows), as a converter to PPM does: the rows pass through one small
// buffer, so the time is the decoder's own and not that of faulting in a fresh picture's pages
// (which made this row slower than the viewer's whole open, whose pages are faulted ahead on another
// core). Prints the seconds from the start of main() to the last row and the peak resident size, as
// tests/tools/startup_probe does.
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <jpeglib.h>
#include <sys/resource.h>

namespace {

double Seconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

} // namespace

int main() {
    const double start = Seconds();
    std::FILE* file = std::fopen("bigmap.jpg", "rb");
    if (!file) return 1;
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err); // the yardstick file is whole: libjpeg's own exit will do
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, file);
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_EXT_BGR;
    cinfo.dct_method = JDCT_ISLOW;
    cinfo.do_fancy_upsampling = TRUE;
    cinfo.do_block_smoothing = TRUE;
    jpeg_start_decompress(&cinfo);
    constexpr int Band = 16;
    const std::size_t stride = (static_cast<std::size_t>(cinfo.output_width) * 3 + 3) & ~std::size_t{3};
    auto* picture = static_cast<unsigned char*>(std::malloc(stride * Band));
    if (!picture) return 1;
    unsigned checksum = 0; // a byte of every band, so that the rows are not decoded for nothing
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW rows[Band];
        for (int i = 0; i < Band; ++i)
            rows[i] = picture + stride * static_cast<std::size_t>(i);
        jpeg_read_scanlines(&cinfo, rows, Band);
        checksum += picture[stride / 2];
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    std::fclose(file);
    const double seconds = Seconds() - start;
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("picture: %u x %u (%u)\n", cinfo.output_width, cinfo.output_height, checksum);
    std::printf("seconds: %.3f\n", seconds);
    std::printf("peak MB: %.0f\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
    std::free(picture);
    return 0;
}
