// Fuzzes the start-up decode path: TJPEGImage's header checks (the map cap included) and decoding,
// in colour and in quantised (8-bit screen) mode, then the temporary bitmap written and read back
// over the decoded picture. Every failure must arrive as one of our exceptions; anything else is a
// crash for the fuzzer.
#include "platform/Exceptions.h"
#include "platform/TJPEGImage.h"
#include "platform/TempBitmapFile.h"

#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// One private folder for the process's temporary files.
const std::string& ScratchFolder() {
    static const std::string folder = [] {
        std::string path = skarnel::DefaultScratchParent() + "/skarnel-fuzz-XXXXXX";
        if (!::mkdtemp(path.data())) std::abort();
        std::atexit([] { ::rmdir(ScratchFolder().c_str()); });
        return path;
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace skarnel;
    if (size == 0) return 0;
    // The first byte picks the screen depth, the rest is the file.
    TJPEGImage jpeg(data[0] & 1 ? 8 : 32);
    try {
        jpeg.LoadFromBytes(std::vector<std::uint8_t>(data + 1, data + size));
        // Large claimed sizes are valid but only slow the search down; the size guard has its
        // own unit tests.
        if (static_cast<long long>(jpeg.Width()) * jpeg.Height() > 4'000'000) return 0;
        TBitmap bitmap;
        jpeg.Decode(bitmap);
        if (bitmap.Width() != jpeg.Width() || bitmap.Height() != jpeg.Height()) __builtin_trap();
        const TBitmap decoded = bitmap;
        TTempBitmapFile temporary(bitmap, ScratchFolder());
        temporary.Load(bitmap);
        if (!(bitmap == decoded)) __builtin_trap();
    } catch (const Exception&) {
    }
    return 0;
}
