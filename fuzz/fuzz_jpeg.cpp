// Fuzzes the start-up decode path: TJPEGImage's header checks (the map cap included) and decoding,
// in colour and in quantised (8-bit screen) mode, then the decoded picture written as the
// temporary bitmap and read back over itself, as the start-up does. The round trip runs in memory:
// the BMP writer and reader are the start-up's own (and fuzzed on their own in fuzz_bmp), and the
// file between them only moves bytes (its descriptor reads and writes have unit tests); a real file
// for every input cost more than the decoding. Every failure must arrive as one of our exceptions;
// anything else is a crash for the fuzzer.
#include "platform/BmpCodec.h"
#include "platform/Exceptions.h"
#include "platform/TJPEGImage.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The encoded file in one buffer that lives from run to run: after the first large picture, no run
// pays for new pages or for growing a vector a row at a time. Every run writes what it reads.
class MemoryFile final : public skarnel::TByteSink, public skarnel::TBmpSource {
public:
    void Clear() { FUsed = 0; }
    bool Write(const std::uint8_t* data, std::size_t size, bool) override {
        if (size > FBuffer.size() - FUsed) FBuffer.resize(std::max(2 * FBuffer.size(), FUsed + size));
        if (size > 0) std::memcpy(FBuffer.data() + FUsed, data, size);
        FUsed += size;
        return true;
    }
    std::uint64_t Size() const override { return FUsed; }
    bool Read(std::uint64_t offset, std::uint8_t* dst, std::size_t size) const override {
        if (offset > FUsed || size > FUsed - offset) return false;
        if (size > 0) std::memcpy(dst, FBuffer.data() + offset, size);
        return true;
    }

private:
    std::vector<std::uint8_t> FBuffer;
    std::size_t FUsed = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace skarnel;
    if (size == 0) return 0;
    // The first byte picks the screen depth, the rest is the file.
    TJPEGImage jpeg(data[0] & 1 ? 8 : 32);
    try {
        jpeg.LoadFromBytes(std::vector<std::uint8_t>(data + 1, data + size));
        // Large claimed sizes are valid but only slow the search down: every pixel costs the same
        // few steps, and a run's time grows with the picture (a 2000 × 2000 one takes longer than
        // a thousand small ones). The size guard has its own unit tests, and so has the streaming of
        // bitmaps past one block (BmpBlockBytes), which pictures this small do not reach.
        if (static_cast<long long>(jpeg.Width()) * jpeg.Height() > 65'536) return 0;
        // The bitmaps and the file live from run to run, their stores reused: fresh pages for every
        // picture cost more than the rest of a run. The decoder writes every pixel it keeps, and
        // nothing here reads a pixel before that.
        static TBitmap bitmap, decoded;
        static MemoryFile file;
        jpeg.Decode(bitmap);
        if (bitmap.Width() != jpeg.Width() || bitmap.Height() != jpeg.Height()) __builtin_trap();
        decoded.Assign(bitmap);
        file.Clear();
        if (!WriteBmp(bitmap, file)) __builtin_trap();
        ReadBmp(file, bitmap);
        if (!(bitmap == decoded)) __builtin_trap();
    } catch (const Exception&) {
    }
    return 0;
}
