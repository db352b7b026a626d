// Writes the crafted start-up inputs that the limit measurements load, made with libjpeg here and
// never taken from elsewhere:
//   make_hostile_jpeg tiny-grey-claim OUT      a few hundred bytes of greyscale claiming 30000 × 30000
//   make_hostile_jpeg truncated-map OUT        an 8192 × 8192 colour map cut to its first tenth
//   make_hostile_jpeg progressive-map OUT      a whole 8192 × 8192 progressive colour map (4:2:0)
//   make_hostile_jpeg map W H OUT [CODING]     a whole colour map of any size: baseline (4:4:4), or
//                                              CODING progressive-420 or progressive-444
//   make_hostile_jpeg many-scans W H N OUT     a smooth progressive colour map (4:2:0) of N scans,
//                                              its last scan (a few kilobytes) repeated
#include "JpegFixtures.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using namespace skarnel::test;

// Texture that compresses like a real map: smooth ramps with a fine pattern over them.
Rgb Terrain(int x, int y) {
    const unsigned n = static_cast<unsigned>(x * 7 + y * 13) ^ static_cast<unsigned>(x * y);
    return {static_cast<std::uint8_t>((x / 32 + (n & 15)) & 255),
            static_cast<std::uint8_t>((y / 32 + (n >> 4 & 15)) & 255),
            static_cast<std::uint8_t>(((x + y) / 64) & 255)};
}

int Usage() {
    std::fprintf(stderr, "usage: make_hostile_jpeg tiny-grey-claim|truncated-map|progressive-map OUT\n"
                         "       make_hostile_jpeg map WIDTH HEIGHT OUT [progressive-420|progressive-444]\n"
                         "       make_hostile_jpeg many-scans WIDTH HEIGHT SCANS OUT\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) return Usage();
    const std::string kind = argv[1];
    std::vector<std::uint8_t> file;
    std::string out = argv[2];
    if (kind == "tiny-grey-claim") {
        file = EncodeJpeg(16, 16, JpegKind::Greyscale, Terrain, {.quality = 50});
        PatchFrameSize(file, 30000, 30000);
    } else if (kind == "truncated-map") {
        file = EncodeJpeg(8192, 8192, JpegKind::Colour, Terrain, {.quality = 85, .subsampleChroma = true});
        file.resize(file.size() / 10);
    } else if (kind == "progressive-map") {
        file = EncodeJpeg(8192, 8192, JpegKind::Colour, Terrain,
                          {.quality = 85, .progressive = true, .subsampleChroma = true});
    } else if (kind == "map" && (argc == 5 || argc == 6)) {
        const std::string coding = argc == 6 ? argv[5] : "";
        if (!coding.empty() && coding != "progressive-420" && coding != "progressive-444") return Usage();
        file = EncodeJpeg(
            std::atoi(argv[2]), std::atoi(argv[3]), JpegKind::Colour, Terrain,
            {.quality = 85, .progressive = !coding.empty(), .subsampleChroma = coding == "progressive-420"});
        out = argv[4];
    } else if (kind == "many-scans" && argc == 6) {
        // libjpeg's standard progression writes 10 scans of a colour map.
        const auto smooth = [](int x, int y) {
            return Rgb{static_cast<std::uint8_t>(x / 64), static_cast<std::uint8_t>(y / 64), 90};
        };
        file = RepeatLastScan(EncodeJpeg(std::atoi(argv[2]), std::atoi(argv[3]), JpegKind::Colour, smooth,
                                         {.quality = 85, .progressive = true, .subsampleChroma = true}),
                              std::max(std::atoi(argv[4]) - 10, 0));
        out = argv[5];
    } else {
        return Usage();
    }
    WriteFileBytes(out, file);
    std::printf("%s: %zu bytes\n", out.c_str(), file.size());
    return 0;
}
