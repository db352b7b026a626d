// Where a huge map's open goes: the start-up work's steps on "bigmap.jpg" in the working directory,
// one after another on this thread as TWorldLoad runs them (header, decode with the temporary
// bitmap written ahead, what is left of its write, its read back, the first viewport of level 0),
// each timed, then whether the file was written ahead and the peak resident size. scripts/bench
// sets them beside libjpeg's decode alone (decode_only) and the whole open to the window
// (startup_probe), in the same run. No display needed.
#include "platform/TJPEGImage.h"
#include "platform/TempBitmapFile.h"
#include "view/Color.h"
#include "world/WorldLoad.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <sys/resource.h>

namespace {

using namespace skarnel;
using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point& since) {
    const Clock::time_point now = Clock::now();
    const double ms = std::chrono::duration<double, std::milli>(now - since).count();
    since = now;
    return ms;
}

} // namespace

int main() {
    try {
        Clock::time_point at = Clock::now();
        TJPEGImage jpeg(24);
        jpeg.LoadFromFile("bigmap.jpg");
        std::printf("header ms: %.1f\n", MillisecondsSince(at));
        TBitmap map;
        TTempBitmapWriteAhead ahead(".");
        jpeg.Decode(map, nullptr, {}, &ahead);
        jpeg.Clear();
        std::printf("decode ms: %.1f\n", MillisecondsSince(at));
        {
            TTempBitmapFile temporary(map, ahead, DefaultScratchParent());
            std::printf("write ms: %.1f\n", MillisecondsSince(at));
            std::printf("written ahead: %s\n", ahead.Taken() ? "yes" : "no");
            temporary.Load(map);
            std::printf("read ms: %.1f\n", MillisecondsSince(at));
        }
        std::printf("close ms: %.1f\n", MillisecondsSince(at));
        const TPictureSize levelZero = LevelPictureSize(map, 0);
        TBitmap viewport;
        ResampleRect(map, viewport, 0, map.PixelFormat(),
                     {0, 0, std::min(levelZero.Width, TWorldLoad::FirstViewportWidth),
                      std::min(levelZero.Height, TWorldLoad::FirstViewportHeight)});
        std::printf("viewport ms: %.1f\n", MillisecondsSince(at));
    } catch (const std::exception& e) {
        std::printf("error: %s\n", e.what());
        return 1;
    }
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("peak MB: %.0f\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
    return 0;
}
