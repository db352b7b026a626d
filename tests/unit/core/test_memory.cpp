// The room the program may have: the least of the system's MemAvailable, its control groups' room
// (v2 and v1, the group and those above it, the file cache the group drops first left out) and
// the address-space limit's headroom, each read from made-up files standing in for /proc and
// /sys/fs/cgroup; and what a map's header check says of each.
#include "GTestHelpers.h"
#include "JpegFixtures.h"
#include "TempDir.h"

#include "platform/Exceptions.h"
#include "platform/Memory.h"
#include "platform/TJPEGImage.h"
#include "platform/TempBitmapFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include <sys/resource.h>

namespace skarnel {
namespace {

namespace fs = std::filesystem;

// A mebibyte. The rows that use it give limits and held sizes in whole multiples, so the messages
// they expect can name round figures, such as 9 * MB as "(9 MB)".
constexpr long long MB = 1LL << 20;

// A made-up /proc and /sys/fs/cgroup: each file's path under the stand-in root ("proc/…",
// "cgroup/…") and its text.
using Files = std::map<std::string, std::string>;

// Writes a row's files under the temporary folder and returns the roots that point into it. The
// result holds paths, not contents, so the folder must outlive every read made through it. The
// address-space limit comes from no file and is passed straight through.
TMemorySources Plant(const test::TempDir& dir, const Files& files, std::optional<rlim_t> addressSpace) {
    for (const auto& [path, text] : files) {
        // Paths such as "cgroup/box/app/memory.max" lie several folders deep, and writing a file
        // does not create the folders above it.
        fs::create_directories(fs::path(dir.File(path)).parent_path());
        test::WriteFileBytes(dir.File(path), std::vector<std::uint8_t>(text.begin(), text.end()));
    }
    // Both roots are made even when the row has no file below them, so "nothing to read" meets
    // empty folders rather than missing ones.
    fs::create_directories(dir.File("proc"));
    fs::create_directories(dir.File("cgroup"));
    return {.Proc = dir.File("proc"), .Cgroups = dir.File("cgroup"), .AddressSpaceLimit = addressSpace};
}

// The figures differ from line to line, so taking MemTotal or MemFree by mistake would give a
// visibly wrong room.
const std::string MemInfo = "MemTotal:       16000000 kB\nMemFree:         1000000 kB\n"
                            "MemAvailable:    4000000 kB\nBuffers:          100000 kB\n";
// The kB of meminfo are units of 1024 bytes, which makes 4096000000 bytes. That is past a 32-bit
// int, so the product is formed as long long.
constexpr long long SystemRoom = 4000000LL * 1024;

// Each row plants its sources and checks both the room and the bound that set it. A group's room
// is its limit less its use, where use leaves out the inactive file cache: 1000000000 - (600000000
// - 100000000) = 500000000, the active file cache still counting as used. In the v1 row the cache
// figure is total_inactive_file, not inactive_file: 1073741824 - (973741824 - 50000000) =
// 150000000.
TEST(MemoryRoom, TheLeastOfEverySourceThatSetsABound) {
    const struct {
        const char* desc;
        Files files;
        // RLIM_INFINITY sets no bound, however large VmSize is. With a limit of 2000000000 and a
        // VmSize of 500000 kB (512000000 bytes), 1488000000 bytes are left.
        std::optional<rlim_t> addressSpace;
        // Never below zero: a group using 200 bytes of its 100 has room 0, not -100.
        long long bytes;
        // Needed beside the bytes because 0 has two meanings: with None nothing set a bound, while
        // with ControlGroup or AddressSpace the room is used up.
        TMemoryBound bound;
    } rows[] = {
        {"nothing to read", {}, RLIM_INFINITY, 0, TMemoryBound::None},
        {"the system alone", {{"proc/meminfo", MemInfo}}, RLIM_INFINITY, SystemRoom, TMemoryBound::System},
        {"v2: the group's limit less what it uses, less its inactive file cache",
         {{"proc/meminfo", MemInfo},
          {"proc/self/cgroup", "0::/box/app\n"},
          {"cgroup/box/app/memory.max", "1000000000\n"},
          {"cgroup/box/app/memory.current", "600000000\n"},
          {"cgroup/box/app/memory.stat", "anon 400000000\nactive_file 50000000\ninactive_file 100000000\n"}},
         RLIM_INFINITY,
         500000000,
         TMemoryBound::ControlGroup},
        {"v2: no limit of its own, a tighter one above",
         {{"proc/meminfo", MemInfo},
          {"proc/self/cgroup", "0::/box/app\n"},
          {"cgroup/box/app/memory.max", "max\n"},
          {"cgroup/box/app/memory.current", "600000000\n"},
          {"cgroup/box/memory.max", "800000000\n"},
          {"cgroup/box/memory.current", "700000000\n"}},
         RLIM_INFINITY,
         100000000,
         TMemoryBound::ControlGroup},
        {"v2 in a container: the path lies outside, the mounted root is its group",
         {{"proc/meminfo", MemInfo},
          {"proc/self/cgroup", "0::/../outside/abc\n"},
          {"cgroup/memory.max", "2000000000\n"},
          {"cgroup/memory.current", "1900000000\n"}},
         RLIM_INFINITY,
         100000000,
         TMemoryBound::ControlGroup},
        {"v2: more in use than the limit",
         {{"proc/meminfo", MemInfo},
          {"proc/self/cgroup", "0::/a\n"},
          {"cgroup/a/memory.max", "100\n"},
          {"cgroup/a/memory.current", "200\n"}},
         RLIM_INFINITY,
         0,
         TMemoryBound::ControlGroup},
        {"v2: a limit wider than the system's room",
         {{"proc/meminfo", MemInfo},
          {"proc/self/cgroup", "0::/a\n"},
          {"cgroup/a/memory.max", "99000000000\n"},
          {"cgroup/a/memory.current", "1000\n"}},
         RLIM_INFINITY,
         SystemRoom,
         TMemoryBound::System},
        {"v1: memory among other controllers",
         {{"proc/meminfo", MemInfo},
          {"proc/self/cgroup", "7:cpu,cpuacct:/user\n5:memory,hugetlb:/user/x\n0::/user\n"},
          {"cgroup/memory/user/x/memory.limit_in_bytes", "1073741824\n"},
          {"cgroup/memory/user/x/memory.usage_in_bytes", "973741824\n"},
          {"cgroup/memory/user/x/memory.stat", "cache 0\ninactive_file 5\ntotal_inactive_file 50000000\n"}},
         RLIM_INFINITY,
         150000000,
         TMemoryBound::ControlGroup},
        {"v1: unlimited",
         {{"proc/meminfo", MemInfo},
          {"proc/self/cgroup", "5:memory:/x\n"},
          {"cgroup/memory/x/memory.limit_in_bytes", "9223372036854771712\n"},
          {"cgroup/memory/x/memory.usage_in_bytes", "973741824\n"}},
         RLIM_INFINITY,
         SystemRoom,
         TMemoryBound::System},
        {"the address-space limit less the address space in use",
         {{"proc/meminfo", MemInfo},
          {"proc/self/status", "Name:\tskarnel\nVmPeak:\t  900000 kB\nVmSize:\t  500000 kB\n"}},
         2000000000,
         2000000000 - 500000LL * 1024,
         TMemoryBound::AddressSpace},
        {"an address space already past the limit",
         {{"proc/meminfo", MemInfo}, {"proc/self/status", "VmSize:\t 3000000 kB\n"}},
         2000000000,
         0,
         TMemoryBound::AddressSpace},
        {"no address-space limit",
         {{"proc/meminfo", MemInfo}, {"proc/self/status", "VmSize:\t 3000000 kB\n"}},
         RLIM_INFINITY,
         SystemRoom,
         TMemoryBound::System},
        {"all three: the group's the least",
         {{"proc/meminfo", MemInfo},
          {"proc/self/status", "VmSize:\t  500000 kB\n"},
          {"proc/self/cgroup", "0::/a\n"},
          {"cgroup/a/memory.max", "300000000\n"},
          {"cgroup/a/memory.current", "100000000\n"}},
         2000000000,
         200000000,
         TMemoryBound::ControlGroup},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.desc);
        // A fresh folder for each row, so that a group or status file from an earlier row cannot
        // set a bound in this one.
        test::TempDir dir;
        const TMemoryRoom room = AvailableMemory(Plant(dir, row.files, row.addressSpace));
        EXPECT_EQ(room.Bytes, row.bytes);
        EXPECT_EQ(room.Bound, row.bound);
    }
}

// The sources AvailableMemory reads, made up, for a test's while.
class SourcesFor {
public:
    // Installing the new sources hands back the ones in force, which are kept for the destructor.
    // Nested objects therefore unwind in the right order, the last one made being undone first.
    explicit SourcesFor(const TMemorySources& sources) : FPrevious(SetMemorySourcesForTests(sources)) {}
    ~SourcesFor() { SetMemorySourcesForTests(FPrevious); }
    // A copy would put the previous sources back a second time, perhaps after others had been
    // installed.
    SourcesFor(const SourcesFor&) = delete;
    SourcesFor& operator=(const SourcesFor&) = delete;

private:
    TMemorySources FPrevious;
};

// A pattern that changes at every pixel and depends on nothing but x and y. The casts keep the low
// eight bits: at x = 10, y = 3 red is 373 - 256 = 117, green 33 + 3 = 36 and blue (10 ^ 3) * 5 =
// 45.
test::Rgb Detailed(int x, int y) {
    return {static_cast<std::uint8_t>(x * 37 + y), static_cast<std::uint8_t>(y * 11 + x / 3),
            static_cast<std::uint8_t>((x ^ y) * 5)};
}

// A 1024² map (3 MiB of bitmap; a progressive one's coefficients 6 MiB more) from its header, against each
// bound: a bound that holds it opens it; one that does not says which bound, what else takes memory (a
// temporary bitmap held in memory, a reload's map shown) and the remedy that fits.
TEST(MemoryRoom, AMapIsRefusedFromItsHeaderNamingTheBound) {
    const std::string progressive = ": a progressive file keeps all its coefficients while it decodes";
    const struct {
        const char* desc;
        Files files;
        std::optional<rlim_t> addressSpace;
        // What else the decode has to live with. The first two rows have the same 7168 kB and
        // differ only in FileInMemory, which alone turns an opened map into a refused one.
        // HeldBeside is not taken off the room named in the message: 6144 kB still reads "6 MB
        // available", with the 9 MB told separately.
        TJPEGImage::TDecodeMemory memory;
        // Decides whether the coefficients count. In the control group's row the room is 104857600
        // - 100663296 = 4194304 bytes, or 4 MB, which the 3 MiB bitmap alone would not exceed but
        // the 6 MiB of coefficients do.
        bool isProgressive;
        std::string words; // after "needs N MB of memory to decode, more than the "; "" opens
    } rows[] = {
        {"the system's room holds it",
         {{"proc/meminfo", "MemAvailable: 7168 kB\n"}},
         RLIM_INFINITY,
         {},
         false,
         ""},
        {"the system's room, a temporary bitmap in memory as well",
         {{"proc/meminfo", "MemAvailable: 7168 kB\n"}},
         RLIM_INFINITY,
         {.FileInMemory = true},
         false,
         "7 MB available: its temporary bitmap goes to a file system held in memory, and costs as much "
         "again. "
         "Close other programs"},
        {"the control group's room",
         {{"proc/meminfo", "MemAvailable: 8000000 kB\n"},
          {"proc/self/cgroup", "0::/a\n"},
          {"cgroup/a/memory.max", "104857600\n"},
          {"cgroup/a/memory.current", "100663296\n"}},
         RLIM_INFINITY,
         {},
         true,
         "4 MB available to the program's control group" + progressive +
             ". Close other programs, or save the map as a baseline JPEG"},
        {"the address space's headroom",
         {{"proc/meminfo", "MemAvailable: 8000000 kB\n"}, {"proc/self/status", "VmSize: 100000 kB\n"}},
         100000 * 1024 + 5 * MB,
         {},
         true,
         "5 MB available under the program's address-space limit" + progressive +
             ". Raise the limit, or save the map as a baseline JPEG"},
        {"a reload's map held beside it",
         {{"proc/meminfo", "MemAvailable: 6144 kB\n"}},
         RLIM_INFINITY,
         {.HeldBeside = 9 * MB},
         true,
         "6 MB available beside the map shown (9 MB), which a reload holds until the new map is in" +
             progressive + ". Close other programs, or save the map as a baseline JPEG"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.desc);
        test::TempDir dir;
        // Declared after the folder, so it is destroyed first and the previous sources are back
        // before the planted files' folder object goes. This holds for the early continue too.
        const SourcesFor sources(Plant(dir, row.files, row.addressSpace));
        const std::vector<std::uint8_t> bytes = test::EncodeJpeg(1024, 1024, test::JpegKind::Colour, Detailed,
                                                                 {.progressive = row.isProgressive});
        TJPEGImage jpeg(32);
        // Set before loading, because the refusal is expected from LoadFromBytes itself and must
        // already take these figures into account.
        jpeg.SetDecodeMemory(row.memory);
        if (row.words.empty()) {
            jpeg.LoadFromBytes(bytes);
            TBitmap bitmap;
            // An accepted map is decoded as well, so the row shows that the room granted from the
            // header leads to a whole bitmap.
            jpeg.Decode(bitmap);
            EXPECT_EQ(bitmap.Width(), 1024);
            continue;
        }
        try {
            jpeg.LoadFromBytes(bytes);
            // Reached only when nothing was thrown. The failure is not fatal, so the remaining
            // rows still run.
            ADD_FAILURE() << "loaded";
        } catch (const EOutOfMemory& e) {
            const std::string message = e.what();
            // The multiplication sign takes more than one byte in UTF-8. Both head.size() and
            // substr count bytes, so the comparison stays aligned.
            const std::string head = "The map of 1024 \u00D7 1024 pixels needs ";
            const std::string middle = " MB of memory to decode, more than the ";
            ASSERT_EQ(message.substr(0, head.size()), head) << message;
            // Searching for the middle part steps over the number of MB needed, which the test
            // leaves unchecked.
            const std::size_t after = message.find(middle);
            // Has to stop the test here: adding to npos would wrap round to a small offset, and
            // the next line would compare the wrong part of the message.
            ASSERT_NE(after, std::string::npos) << message;
            // Runs to the end of the message, so extra words after the remedy fail the row as
            // well.
            EXPECT_EQ(message.substr(after + middle.size()), row.words);
        }
    }
}

// The temporary bitmap goes where the start-up makes it: the world's folder when it may be written,
// else the scratch folder; held in memory on tmpfs (/dev/shm), not on /proc.
TEST(MemoryRoom, ATemporaryBitmapOnTmpfsIsHeldInMemory) {
    // Needs a real tmpfs, as this test reads the machine's own file systems and not planted ones.
    if (!HeldInMemory("/dev/shm")) GTEST_SKIP() << "no tmpfs at /dev/shm here";
    EXPECT_FALSE(HeldInMemory("/proc"));
    // A folder that does not exist counts as not held in memory, rather than raising an error.
    EXPECT_FALSE(HeldInMemory("/no/such/folder"));
    // The first folder can be written, so it decides and the second is not what counts.
    EXPECT_TRUE(TemporaryBitmapInMemory("/dev/shm", "/proc"));
    // The first folder cannot be written, so the answer is that of the second. The next line falls
    // back in the same way, to a folder that is not on tmpfs.
    EXPECT_TRUE(TemporaryBitmapInMemory("/no/such/folder", "/dev/shm"));
    EXPECT_FALSE(TemporaryBitmapInMemory("/no/such/folder", "/proc"));
}

} // namespace
} // namespace skarnel
