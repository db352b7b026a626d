// The BMP codec (exact bytes, round trips, files it must refuse) and the temporary bitmap file
// (no name while it is open, never over an existing file or through a link, errors named by
// "~temp.bmp"), on file systems with O_TMPFILE and without.
#include "FileWays.h"
#include "GTestHelpers.h"
#include "JpegFixtures.h"
#include "TempDir.h"

#include "platform/BmpCodec.h"
#include "platform/Exceptions.h"
#include "platform/SignalCleanup.h"
#include "platform/TBitmap.h"
#include "platform/TJPEGImage.h"
#include "platform/TempBitmapFile.h"
#include "platform/Threads.h"
#include "platform/UnnamedFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace skarnel {
namespace {

// The file read back into a bitmap of its own.
TBitmap LoadedFrom(const TTempBitmapFile& file) {
    TBitmap bitmap;
    file.Load(bitmap);
    return bitmap;
}

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

TBitmap MakeBitmap(int width, int height, TPixelFormat format, std::vector<TPaletteEntry> palette,
                   std::initializer_list<std::uint8_t> pixels) {
    TBitmap bitmap(width, height, format);
    bitmap.SetPalette(std::move(palette));
    const std::size_t rowBytes = static_cast<std::size_t>(width) * bitmap.BytesPerPixel();
    auto it = pixels.begin();
    for (int y = 0; y < height; ++y)
        for (std::size_t i = 0; i < rowBytes; ++i)
            bitmap.ScanLine(y)[i] = *it++;
    return bitmap;
}

// Pixels at random; 8-bit pixels index the palette (or are 0 when it is empty).
TBitmap RandomBitmap(int width, int height, TPixelFormat format, std::size_t paletteSize, unsigned seed) {
    std::mt19937 random(seed);
    TBitmap bitmap(width, height, format);
    std::vector<TPaletteEntry> palette;
    for (std::size_t i = 0; i < paletteSize; ++i)
        palette.push_back(0xFF000000u | (random() & 0xFFFFFF));
    bitmap.SetPalette(palette);
    const std::size_t rowBytes = static_cast<std::size_t>(width) * bitmap.BytesPerPixel();
    for (int y = 0; y < height; ++y)
        for (std::size_t i = 0; i < rowBytes; ++i)
            bitmap.ScanLine(y)[i] = static_cast<std::uint8_t>(
                format == TPixelFormat::pf8bit ? (paletteSize ? random() % paletteSize : 0) : random());
    return bitmap;
}

void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void Put16(Bytes& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void ExpectInvalid(const Bytes& bytes, const std::string& what,
                   const std::source_location where = std::source_location::current()) {
    SCOPED_TRACE(what);
    test::ExpectThrowMessage<EInvalidGraphic>([&] { DecodeBmp(bytes); }, "Bitmap image is not valid", where);
}

// ---- exact bytes ------------------------------------------------------------------------------

TEST(BmpEncode, TwentyFourBitFileByteForByte) {
    // Rows of 2 pixels take 6 bytes, padded to 8; the bottom row comes first.
    const TBitmap bitmap =
        MakeBitmap(2, 2, TPixelFormat::pf24bit, {}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    // clang-format off
    const Bytes expected = {
        'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  // file header: size 70, pixels at 54
        40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0,             // info header size, width, height
        1, 0, 24, 0, 0, 0, 0, 0, 16, 0, 0, 0,            // planes, bits, BI_RGB, image size
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // resolution, colours used, important
        7, 8, 9, 10, 11, 12, 0, 0,                       // row 1
        1, 2, 3, 4, 5, 6, 0, 0,                          // row 0
    };
    // clang-format on
    EXPECT_EQ(EncodeBmp(bitmap), expected);
}

TEST(BmpEncode, EightBitFileWithColourTableByteForByte) {
    const TBitmap bitmap =
        MakeBitmap(3, 2, TPixelFormat::pf8bit, {0xFF102030, 0xFF405060, 0xFFA0B0C0}, {0, 1, 2, 2, 1, 0});
    // clang-format off
    const Bytes expected = {
        'B', 'M', 74, 0, 0, 0, 0, 0, 0, 0, 66, 0, 0, 0,  // size 74, pixels after 3 table entries
        40, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0,             //
        1, 0, 8, 0, 0, 0, 0, 0, 8, 0, 0, 0,              // 8 bits, image size 2 rows of 4
        0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0,  // colours used = table entries
        0x30, 0x20, 0x10, 0, 0x60, 0x50, 0x40, 0, 0xC0, 0xB0, 0xA0, 0,  // blue, green, red, 0
        2, 1, 0, 0,                                      // row 1
        0, 1, 2, 0,                                      // row 0
    };
    // clang-format on
    EXPECT_EQ(EncodeBmp(bitmap), expected);
}

TEST(BmpEncode, RefusesFormatsWithoutAFileLayout) {
    EXPECT_THROW(EncodeBmp(TBitmap(2, 2, TPixelFormat::pf32bit)), EInvalidGraphic);
}

// ---- round trips ------------------------------------------------------------------------------

struct RoundTripCase {
    const char* desc;
    int width, height;
    TPixelFormat format;
    std::size_t paletteSize;
};

class BmpRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(BmpRoundTrip, DecodeGivesBackTheBitmap) {
    const RoundTripCase& c = GetParam();
    const TBitmap bitmap = RandomBitmap(c.width, c.height, c.format, c.paletteSize, 7);
    const TBitmap decoded = DecodeBmp(EncodeBmp(bitmap));
    EXPECT_TRUE(test::SamePicture(decoded, bitmap));
    EXPECT_EQ(decoded.Palette().size(), c.paletteSize);
}

INSTANTIATE_TEST_SUITE_P(Bitmaps, BmpRoundTrip,
                         ::testing::Values(RoundTripCase{"one_pixel", 1, 1, TPixelFormat::pf24bit, 0},
                                           RoundTripCase{"padded_rows", 5, 3, TPixelFormat::pf24bit, 0},
                                           RoundTripCase{"unpadded_rows", 4, 2, TPixelFormat::pf24bit, 0},
                                           RoundTripCase{"map_size", 660, 760, TPixelFormat::pf24bit, 0},
                                           RoundTripCase{"quantised", 7, 5, TPixelFormat::pf8bit, 236},
                                           RoundTripCase{"full_table", 8, 1, TPixelFormat::pf8bit, 256},
                                           RoundTripCase{"no_palette", 3, 3, TPixelFormat::pf8bit, 0},
                                           RoundTripCase{"empty", 0, 0, TPixelFormat::pf24bit, 0},
                                           RoundTripCase{"rows_without_pixels", 0, 3, TPixelFormat::pf8bit,
                                                         2}),
                         test::CaseName);

// Layouts other writers use: rows top-down, a larger information header, an 8-bit file that says
// "0 colours used" for a full table.
TEST(BmpDecode, ReadsOtherWritersLayouts) {
    const TBitmap colour = RandomBitmap(5, 3, TPixelFormat::pf24bit, 0, 1);
    const TBitmap indexed = RandomBitmap(6, 4, TPixelFormat::pf8bit, 256, 2);
    const struct {
        const char* desc;
        const TBitmap& bitmap;
        std::function<Bytes(Bytes)> rewrite;
    } cases[] = {
        {"top_down", colour,
         [](Bytes b) {
             Put32(b, 22, static_cast<std::uint32_t>(-3));
             Bytes flipped(b.begin(), b.begin() + 54);
             for (int row = 2; row >= 0; --row)
                 flipped.insert(flipped.end(), b.begin() + 54 + 16 * row, b.begin() + 54 + 16 * (row + 1));
             return flipped;
         }},
        {"v5_info_header", indexed,
         [](Bytes b) {
             b.insert(b.begin() + 54, 84, 0);
             Put32(b, 14, 124);
             Put32(b, 10, 54 + 84 + 1024);
             Put32(b, 2, static_cast<std::uint32_t>(b.size()));
             return b;
         }},
        {"zero_colours_used_means_full_table", indexed,
         [](Bytes b) {
             Put32(b, 46, 0);
             return b;
         }},
    };
    for (const auto& c : cases) {
        const TBitmap decoded = DecodeBmp(c.rewrite(EncodeBmp(c.bitmap)));
        EXPECT_TRUE(test::SamePicture(decoded, c.bitmap)) << c.desc;
    }
}

// ---- files to refuse --------------------------------------------------------------------------

TEST(BmpDecode, RefusesEveryTruncation) {
    for (TPixelFormat format : {TPixelFormat::pf8bit, TPixelFormat::pf24bit}) {
        const Bytes full = EncodeBmp(RandomBitmap(3, 2, format, 3, 5));
        for (std::size_t size = 0; size < full.size(); ++size)
            ExpectInvalid(Bytes(full.begin(), full.begin() + size), "cut to " + std::to_string(size));
    }
}

TEST(BmpDecode, RefusesDamagedHeaders) {
    const Bytes good = EncodeBmp(RandomBitmap(3, 2, TPixelFormat::pf8bit, 3, 6)); // table at 54, pixels at 66
    const struct {
        const char* desc;
        std::function<void(Bytes&)> damage;
    } cases[] = {
        {"wrong signature", [](Bytes& b) { b[1] = 'A'; }},
        {"16 bits a pixel", [](Bytes& b) { Put16(b, 28, 16); }},
        {"run-length compressed", [](Bytes& b) { Put32(b, 30, 1); }},
        {"two planes", [](Bytes& b) { Put16(b, 26, 2); }},
        {"core (12-byte) information header", [](Bytes& b) { Put32(b, 14, 12); }},
        {"information header past the end", [](Bytes& b) { Put32(b, 14, 1000); }},
        {"colour table reaching into the pixels", [](Bytes& b) { Put32(b, 46, 4); }},
        {"more than 256 colours", [](Bytes& b) { Put32(b, 46, 300); }},
        {"pixels before the headers", [](Bytes& b) { Put32(b, 10, 20); }},
        {"pixels past the end", [](Bytes& b) { Put32(b, 10, 1u << 31); }},
        {"negative width", [](Bytes& b) { Put32(b, 18, static_cast<std::uint32_t>(-3)); }},
        {"more rows than present", [](Bytes& b) { Put32(b, 22, 3); }},
        {"wider than present", [](Bytes& b) { Put32(b, 18, 5); }},
        {"huge width", [](Bytes& b) { Put32(b, 18, INT_MAX); }},
        {"smallest height", [](Bytes& b) { Put32(b, 22, static_cast<std::uint32_t>(INT_MIN)); }},
    };
    ExpectInvalid(Bytes{}, "empty");
    for (const auto& c : cases) {
        Bytes bytes = good;
        c.damage(bytes);
        ExpectInvalid(bytes, c.desc);
    }
    EXPECT_NO_THROW(DecodeBmp(good)); // the damage, not the file, is refused
}

// ---- the temporary file -----------------------------------------------------------------------

const TBitmap& SampleBitmap() {
    static const TBitmap bitmap = RandomBitmap(5, 4, TPixelFormat::pf8bit, 20, 9);
    return bitmap;
}

using test::Way;
using test::WayGuard;
using test::Ways;

// The way to a file that has no name.
std::string OpenPath(const TTempBitmapFile& file) {
    return "/proc/self/fd/" + std::to_string(file.Descriptor());
}

// The file holds the bitmap, only its owner may read it, and no folder holds its name: the folder
// it was made in is as empty while it is open as afterwards.
TEST(TempBitmapFile, WritesAndReadsBackWithNoName) {
    for (const Way& way : Ways) {
        const WayGuard guard(way);
        test::TempDir dir;
        {
            TTempBitmapFile file(SampleBitmap(), dir.Path());
            EXPECT_EQ(file.Folder(), dir.Path());
            EXPECT_EQ(file.Name(), way.tmpfile ? "" : "~temp.bmp");
            EXPECT_TRUE(fs::is_empty(dir.Path()));
            EXPECT_EQ(test::ReadFileBytes(OpenPath(file)), EncodeBmp(SampleBitmap()));
            struct stat st {};
            ASSERT_EQ(::fstat(file.Descriptor(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0600u);
            EXPECT_EQ(st.st_nlink, 0u);
            EXPECT_TRUE(test::SamePicture(LoadedFrom(file), SampleBitmap()));
        }
        EXPECT_TRUE(fs::is_empty(dir.Path()));
    }
}

// What a directory holds: regular files with their contents, links with their targets.
std::map<std::string, std::string> Listing(const std::string& path) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::directory_iterator(path)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_symlink()) {
            entries[name] = "link to " + fs::read_symlink(entry.path()).string();
        } else {
            const Bytes content = test::ReadFileBytes(entry.path().string());
            entries[name] = "file " + std::string(content.begin(), content.end());
        }
    }
    return entries;
}

// Whatever already has the name "~temp.bmp" stays exactly as it was, and a link is not followed.
TEST(TempBitmapFile, LeavesWhatHasThePreferredNameAlone) {
    const struct {
        const char* desc;
        std::function<void(const test::TempDir& dir, const test::TempDir& elsewhere)> plant;
    } cases[] = {
        {"file",
         [](const auto& dir, const auto&) {
             test::WriteFileBytes(dir.File("~temp.bmp"), Bytes{'m', 'i', 'n', 'e'});
         }},
        {"link to a file",
         [](const auto& dir, const auto& elsewhere) {
             test::WriteFileBytes(elsewhere.File("target"), Bytes{'k', 'e', 'e', 'p'});
             fs::create_symlink(elsewhere.File("target"), dir.File("~temp.bmp"));
         }},
        {"dangling link",
         [](const auto& dir, const auto& elsewhere) {
             fs::create_symlink(elsewhere.File("absent"), dir.File("~temp.bmp"));
         }},
    };
    for (const Way& way : Ways)
        for (const auto& c : cases) {
            const WayGuard guard(way);
            SCOPED_TRACE(c.desc);
            test::TempDir dir, elsewhere;
            c.plant(dir, elsewhere);
            const auto before = Listing(dir.Path());
            const auto outside = Listing(elsewhere.Path());
            {
                TTempBitmapFile file(SampleBitmap(), dir.Path());
                if (!way.tmpfile) {
                    const std::string& name = file.Name();
                    EXPECT_EQ(name.size(), std::strlen("~temp-XXXXXX.bmp")) << name;
                    EXPECT_EQ(name.rfind("~temp-", 0), 0u) << name;
                    EXPECT_TRUE(name.ends_with(".bmp")) << name;
                }
                EXPECT_TRUE(test::SamePicture(LoadedFrom(file), SampleBitmap()));
                EXPECT_EQ(Listing(dir.Path()), before);
                EXPECT_EQ(Listing(elsewhere.Path()), outside);
            }
            EXPECT_EQ(Listing(dir.Path()), before);
            EXPECT_EQ(Listing(elsewhere.Path()), outside);
        }
}

// A file that takes the name while ours is open is someone else's: it must survive.
TEST(TempBitmapFile, DoesNotDeleteAFileSwappedIn) {
    for (const Way& way : Ways) {
        const WayGuard guard(way);
        test::TempDir dir;
        {
            TTempBitmapFile file(SampleBitmap(), dir.Path());
            test::WriteFileBytes(dir.File("other"), Bytes{'o', 't', 'h', 'e', 'r'});
            fs::rename(dir.File("other"), dir.File("~temp.bmp"));
            EXPECT_TRUE(test::SamePicture(LoadedFrom(file), SampleBitmap()));
        }
        EXPECT_EQ(test::ReadFileBytes(dir.File("~temp.bmp")), (Bytes{'o', 't', 'h', 'e', 'r'}));
    }
}

// What happened: the message, or where the file was made and what it held ("" for the world
// folder). The private folder is gone as soon as the file is made.
std::string CreateOutcome(const std::string& directory, const std::string& scratchParent) {
    try {
        TTempBitmapFile file(SampleBitmap(), directory, scratchParent);
        if (!test::SamePicture(LoadedFrom(file), SampleBitmap())) return "read back differs";
        const fs::path folder(file.Folder());
        if (folder == fs::path(directory)) return "";
        if (folder.filename().string().rfind("skarnel-", 0) != 0) return "made in " + folder.string();
        if (fs::exists(folder)) return "scratch folder left while the file is open";
        if (!file.Name().empty() && file.Name() != "~temp.bmp") return "name " + file.Name();
        return "scratch " + folder.parent_path().string();
    } catch (const EFCreateError& e) {
        return e.what();
    }
}

// Root writes through permission bits, so as root the attempt runs in a child process that has
// given up its privileges; the outcome comes back through a pipe.
std::string Unprivileged(const std::function<std::string()>& attempt, bool& skipped) {
    skipped = false;
    if (::geteuid() != 0) return attempt();
    int channel[2];
    if (::pipe(channel) != 0) return "pipe failed";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        if (::seteuid(65534) != 0) ::_exit(2);
        const std::string message = attempt();
        const bool written =
            ::write(channel[1], message.data(), message.size()) == static_cast<ssize_t>(message.size());
        ::_exit(written ? 0 : 1);
    }
    ::close(channel[1]);
    std::string message;
    char buffer[256];
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        message.append(buffer, static_cast<std::size_t>(n));
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    skipped = WIFEXITED(status) && WEXITSTATUS(status) == 2;
    return message;
}

// A world folder that refuses the file sends it to a private folder in the temporary directory,
// removed afterwards; when that cannot be written either, the message names the preferred file.
TEST(TempBitmapFile, ReadOnlyWorldGoesThroughAPrivateScratchFolder) {
    test::TempDir dir;
    // The child keeps root's group: the group bits count for it, not the others' bits.
    const auto readable = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                          fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(dir.Path(), readable | fs::perms::owner_write);
    fs::create_directory(dir.File("world"));
    fs::permissions(dir.File("world"), readable);
    fs::create_directory(dir.File("tmp"));
    fs::permissions(dir.File("tmp"), fs::perms::all);
    fs::create_directory(dir.File("readonly-tmp"));
    fs::permissions(dir.File("readonly-tmp"), readable);

    for (const Way& way : Ways) {
        const WayGuard guard(way);
        bool skipped = false;
        const std::string diverted =
            Unprivileged([&] { return CreateOutcome(dir.File("world"), dir.File("tmp")); }, skipped);
        if (skipped) GTEST_SKIP() << "cannot drop root privileges here";
        EXPECT_EQ(diverted, "scratch " + dir.File("tmp"));
        EXPECT_TRUE(fs::is_empty(dir.File("tmp")));
        EXPECT_TRUE(fs::is_empty(dir.File("world")));

        EXPECT_EQ(
            Unprivileged([&] { return CreateOutcome(dir.File("world"), dir.File("readonly-tmp")); }, skipped),
            "Cannot create file ~temp.bmp");
        EXPECT_EQ(Unprivileged([&] { return CreateOutcome(dir.File("world"), dir.File("absent")); }, skipped),
                  "Cannot create file ~temp.bmp");
        EXPECT_TRUE(fs::is_empty(dir.File("world")));
        EXPECT_TRUE(fs::is_empty(dir.File("readonly-tmp")));

        // A folder that does not exist is a wrong path, not a read-only world: no detour.
        EXPECT_EQ(CreateOutcome(dir.File("absent"), dir.File("tmp")), "Cannot create file ~temp.bmp");
        EXPECT_TRUE(fs::is_empty(dir.File("tmp")));
    }
}

// Bitmaps larger than the block, rows wider than it, many narrow rows (more pieces than one system
// call takes) and every row padding stream through the file unchanged.
TEST(TempBitmapFile, StreamsBitmapsOfEveryShape) {
    const struct {
        const char* desc;
        int width, height;
        TPixelFormat format;
    } cases[] = {
        {"wide_rows_past_the_block", 100'001, 3, TPixelFormat::pf24bit},
        {"many_narrow_rows", 3, 200'003, TPixelFormat::pf8bit},
        {"several_blocks", 1023, 700, TPixelFormat::pf24bit},
        {"rows_padded_by_one_byte", 1021, 300, TPixelFormat::pf24bit},
        {"rows_padded_by_two_bytes", 1022, 300, TPixelFormat::pf24bit},
        {"rows_without_padding", 1024, 300, TPixelFormat::pf24bit},
        {"empty", 0, 0, TPixelFormat::pf24bit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.desc);
        const TBitmap bitmap =
            RandomBitmap(c.width, c.height, c.format, c.format == TPixelFormat::pf8bit ? 200 : 0, 77);
        test::TempDir dir;
        TTempBitmapFile file(bitmap, dir.Path());
        EXPECT_EQ(test::ReadFileBytes(OpenPath(file)), EncodeBmp(bitmap));
        EXPECT_TRUE(test::SamePicture(LoadedFrom(file), bitmap));
    }
}

// Read back over the bitmap it was written from, the file reuses that bitmap's pixel store; a file
// that lost its end is refused before anything of the bitmap changes.
TEST(TempBitmapFile, ReadsBackIntoTheBitmapsOwnStore) {
    test::TempDir dir;
    const TBitmap original = RandomBitmap(300, 900, TPixelFormat::pf8bit, 100, 5);
    TBitmap bitmap = original;
    TTempBitmapFile file(bitmap, dir.Path());
    const std::uint8_t* store = bitmap.ScanLine(0);
    bitmap.ScanLine(450)[7] ^= 0x55;
    file.Load(bitmap);
    EXPECT_EQ(bitmap.ScanLine(0), store);
    EXPECT_TRUE(test::SamePicture(bitmap, original));

    struct stat st {};
    ASSERT_EQ(::fstat(file.Descriptor(), &st), 0);
    ASSERT_EQ(::ftruncate(file.Descriptor(), st.st_size - 1), 0);
    bitmap.ScanLine(450)[7] ^= 0x55;
    const TBitmap changed = bitmap;
    EXPECT_THROW(file.Load(bitmap), EInvalidGraphic);
    EXPECT_TRUE(test::SamePicture(bitmap, changed));
    EXPECT_THROW(LoadedFrom(file), EInvalidGraphic);
}

// ---- full folders and the termination registry ------------------------------------------------

// Fails the write of the file in one folder (or everywhere, for an empty folder name) with an
// error number, as a full disk would.
struct InjectedWriteFailure {
    static inline std::string Folder;
    static inline int Error = 0;
    static int Hook(const std::string& folder, int) {
        return Folder.empty() || fs::path(folder) == fs::path(Folder) ? Error : 0;
    }
    InjectedWriteFailure(std::string folder, int error) {
        Folder = std::move(folder);
        Error = error;
        TTempBitmapFile::SetTestHook(Hook);
    }
    ~InjectedWriteFailure() { TTempBitmapFile::SetTestHook(nullptr); }
};

// A world folder that cannot hold the file (no space, over quota) sends it to the private scratch
// folder, as a read-only one does; another write error does not. When neither place can hold it,
// the box's message stays and one line on standard error names both places and their reasons.
TEST(TempBitmapFile, FullWorldFolderGoesThroughTheScratchFolder) {
    const struct {
        const char* desc;
        int worldError;
        bool everywhere;
        std::string expected; // "scratch" or the exception's message
        std::string line;     // what standard error must hold ("" for nothing)
    } cases[] = {
        {"no space", ENOSPC, false, "scratch", ""},
        {"over quota", EDQUOT, false, "scratch", ""},
        {"input/output error", EIO, false, "Cannot create file ~temp.bmp",
         "skarnel: cannot create ~temp.bmp in the world folder WORLD: input/output error\n"},
        {"no space anywhere", ENOSPC, true, "Cannot create file ~temp.bmp",
         "skarnel: cannot create ~temp.bmp in the world folder WORLD: no space left on device; nor in "
         "TMP/skarnel-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.desc);
        test::TempDir world, tmp;
        const std::string worldPath = fs::canonical(world.Path()).string();
        const InjectedWriteFailure failure(c.everywhere ? "" : world.Path(), c.worldError);
        testing::internal::CaptureStderr();
        std::string outcome;
        try {
            TTempBitmapFile file(SampleBitmap(), world.Path(), tmp.Path());
            const fs::path folder(file.Folder());
            outcome = folder.parent_path() == fs::path(tmp.Path()) ? "scratch" : "in " + folder.string();
            EXPECT_TRUE(file.Name().empty() || file.Name() == "~temp.bmp") << file.Name();
            EXPECT_TRUE(test::SamePicture(LoadedFrom(file), SampleBitmap()));
            EXPECT_TRUE(fs::is_empty(world.Path())) << "the partial file stays in the world folder";
        } catch (const EFCreateError& e) {
            outcome = e.what();
        }
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(outcome, c.expected);
        if (c.line.empty()) {
            EXPECT_EQ(err, "");
        } else {
            std::string line = c.line;
            line.replace(line.find("WORLD"), 5, worldPath);
            if (const auto at = line.find("TMP"); at != std::string::npos) line.replace(at, 3, tmp.Path());
            // The scratch folder's name is random: the line up to it, and its reason.
            EXPECT_EQ(err.substr(0, line.size()), line);
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
            if (c.everywhere) {
                EXPECT_TRUE(err.ends_with(": no space left on device\n")) << err;
            }
        }
        EXPECT_TRUE(fs::is_empty(world.Path()));
        EXPECT_TRUE(fs::is_empty(tmp.Path()));
    }
}

// The same with a real full file system: a small tmpfs as the world folder (root only).
TEST(TempBitmapFile, FullTmpfsWorldGoesThroughTheScratchFolder) {
    test::TempDir dir, tmp;
    const std::string world = dir.File("world");
    fs::create_directory(world);
    if (::geteuid() != 0 || ::mount("tmpfs", world.c_str(), "tmpfs", 0, "size=16k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    const TBitmap bitmap = RandomBitmap(200, 200, TPixelFormat::pf24bit, 0, 3); // 120 KB
    {
        TTempBitmapFile file(bitmap, world, tmp.Path());
        EXPECT_EQ(fs::path(file.Folder()).parent_path(), fs::path(tmp.Path()));
        EXPECT_TRUE(test::SamePicture(LoadedFrom(file), bitmap));
        EXPECT_TRUE(fs::is_empty(world));
    }
    EXPECT_TRUE(fs::is_empty(world));
    EXPECT_TRUE(fs::is_empty(tmp.Path()));
    ::umount(world.c_str());
}

// With no name there is nothing for the termination handlers to remove: the file is never in their
// registry, what they do leaves it open and readable, and an exception while it is open (or the
// end of the object) leaves nothing in either place.
TEST(TempBitmapFile, NeedsNoTerminationRegistry) {
    ASSERT_EQ(RegisteredTemporaryFiles(), 0);
    for (const Way& way : Ways) {
        const WayGuard guard(way);
        test::TempDir world, tmp;
        {
            const InjectedWriteFailure full(world.Path(), ENOSPC);
            TTempBitmapFile file(SampleBitmap(), world.Path(), tmp.Path());
            EXPECT_EQ(fs::path(file.Folder()).parent_path(), fs::path(tmp.Path()));
            EXPECT_EQ(RegisteredTemporaryFiles(), 0);
            RemoveRegisteredFiles(); // what a signal does
            EXPECT_TRUE(test::SamePicture(LoadedFrom(file), SampleBitmap()));
            EXPECT_TRUE(fs::is_empty(tmp.Path()));
            EXPECT_TRUE(fs::is_empty(world.Path()));
        }
        // An exception while the file is open takes it away too.
        const auto throwing = +[](const std::string&, int) -> int { throw EInvalidGraphic("stop"); };
        TTempBitmapFile::SetTestHook(throwing);
        EXPECT_THROW(TTempBitmapFile(SampleBitmap(), world.Path()), EInvalidGraphic);
        TTempBitmapFile::SetTestHook(nullptr);
        EXPECT_EQ(RegisteredTemporaryFiles(), 0);
        EXPECT_TRUE(fs::is_empty(world.Path()));
    }
}

} // namespace
// ---- the file written while the map is decoded ---------------------------------------------------

// Whatever the bands the decoder finishes its rows in, the file written ahead is the file written
// after: the same bytes, read back to the same picture. It holds only 24-bit stores; an 8-bit one
// is written after the decode, as always.
TEST(TempBitmapWriteAhead, WritesTheFileWrittenAfterTheDecode) {
    const struct {
        const char* desc;
        int width, height;
        TPixelFormat format;
        int step; // rows finished at a time; 0 for all at once
        bool ahead;
    } cases[] = {
        {"row_by_row_padded", 1021, 700, TPixelFormat::pf24bit, 1, true},
        {"bands_of_the_decoder", 1022, 1500, TPixelFormat::pf24bit, 4, true},
        {"uneven_bands", 700, 1503, TPixelFormat::pf24bit, 333, true},
        {"all_at_once", 1024, 900, TPixelFormat::pf24bit, 0, true},
        {"one_row", 5, 1, TPixelFormat::pf24bit, 1, true},
        {"rows_wider_than_a_band", 400'003, 5, TPixelFormat::pf24bit, 2, true},
        {"eight_bits_written_after", 300, 200, TPixelFormat::pf8bit, 4, false},
    };
    for (const Way& way : Ways) {
        const WayGuard guard(way);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.desc);
            const TBitmap bitmap =
                RandomBitmap(c.width, c.height, c.format, c.format == TPixelFormat::pf8bit ? 200 : 0, 31);
            test::TempDir dir;
            TTempBitmapWriteAhead ahead(dir.Path());
            ahead.Shaped(bitmap);
            for (int rows = 0; rows < c.height;) {
                rows = c.step == 0 ? c.height : std::min(rows + c.step, c.height);
                ahead.Finished(rows);
            }
            TTempBitmapFile file(bitmap, ahead);
            EXPECT_EQ(ahead.Taken(), c.ahead);
            EXPECT_TRUE(fs::is_empty(dir.Path()));
            EXPECT_EQ(test::ReadFileBytes(OpenPath(file)), EncodeBmp(bitmap));
            EXPECT_TRUE(test::SamePicture(LoadedFrom(file), bitmap));
        }
    }
}

// A write ahead that did not see every row (the decode failed and was abandoned, or stopped short)
// or saw another store, or had no thread, leaves no file, stops touching the store at once (the
// store goes right after, as a failed decode frees it), and the file is written after instead.
TEST(TempBitmapWriteAhead, WritesAfterTheDecodeWhatItCouldNotWriteAhead) {
    enum class End { Abandoned, StoppedShort, OtherStore, NoThread };
    const struct {
        const char* desc;
        End end;
    } cases[] = {
        {"abandoned", End::Abandoned},
        {"stopped_short", End::StoppedShort},
        {"other_store", End::OtherStore},
        {"no_thread", End::NoThread},
    };
    const TBitmap original = RandomBitmap(900, 1200, TPixelFormat::pf24bit, 0, 8);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.desc);
        test::TempDir dir;
        TTempBitmapWriteAhead ahead(dir.Path());
        auto decoded = std::make_unique<TBitmap>(original);
        RefuseThreadStarts(c.end == End::NoThread);
        ahead.Shaped(*decoded);
        RefuseThreadStarts(false);
        ahead.Finished(c.end == End::StoppedShort ? 600 : c.end == End::Abandoned ? 300 : 1200);
        if (c.end == End::Abandoned) {
            ahead.Abandon();
            std::memset(decoded->ScanLine(0), 0, decoded->Stride() * 1200); // what a new owner may do
            decoded.reset();
        }
        const TBitmap& written = decoded && c.end != End::OtherStore ? *decoded : original;
        TTempBitmapFile file(written, ahead);
        EXPECT_FALSE(ahead.Taken());
        EXPECT_EQ(test::ReadFileBytes(OpenPath(file)), EncodeBmp(original));
    }
}

// A map decoded by libjpeg with its file written ahead: every coding's rows (the CMYK conversion's
// included) reach the file as the decode left them, and a greyscale map is written after.
TEST(TempBitmapWriteAhead, FollowsTheDecoder) {
    using test::JpegKind;
    const struct {
        const char* desc;
        JpegKind kind;
        test::JpegOptions options;
        bool ahead;
    } cases[] = {
        {"baseline_420", JpegKind::Colour, {.subsampleChroma = true}, true},
        {"progressive_444", JpegKind::Colour, {.progressive = true}, true},
        {"cmyk", JpegKind::Cmyk, {}, true},
        {"greyscale", JpegKind::Greyscale, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.desc);
        TJPEGImage jpeg(24);
        jpeg.LoadFromBytes(test::EncodeJpeg(
            613, 1301, c.kind,
            [](int x, int y) {
                return test::Rgb{std::uint8_t(x * 7 + y), std::uint8_t(x ^ y), std::uint8_t(y * 3)};
            },
            c.options));
        test::TempDir dir;
        TTempBitmapWriteAhead ahead(dir.Path());
        TBitmap map;
        jpeg.Decode(map, nullptr, {}, &ahead);
        TTempBitmapFile file(map, ahead);
        EXPECT_EQ(ahead.Taken(), c.ahead);
        EXPECT_EQ(test::ReadFileBytes(OpenPath(file)), EncodeBmp(map));
    }
}

// With the file written ahead, a write that fails once it is written fails as it does without: the
// same detour through the scratch folder, the same line and the same exception.
TEST(TempBitmapWriteAhead, FailsAsTheWriteAfterTheDecode) {
    const struct {
        const char* desc;
        int error;
        bool everywhere;
    } cases[] = {
        {"no_space", ENOSPC, false},
        {"input_output_error", EIO, false},
        {"no_space_anywhere", ENOSPC, true},
    };
    const TBitmap bitmap = RandomBitmap(300, 200, TPixelFormat::pf24bit, 0, 4);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.desc);
        std::string outcomes[2], lines[2];
        for (const bool ahead : {false, true}) {
            test::TempDir world, tmp;
            const InjectedWriteFailure failure(c.everywhere ? "" : world.Path(), c.error);
            TTempBitmapWriteAhead writer(world.Path());
            writer.Shaped(bitmap);
            writer.Finished(bitmap.Height());
            testing::internal::CaptureStderr();
            std::string& outcome = outcomes[ahead];
            try {
                auto file = ahead ? std::make_unique<TTempBitmapFile>(bitmap, writer, tmp.Path())
                                  : std::make_unique<TTempBitmapFile>(bitmap, world.Path(), tmp.Path());
                outcome =
                    fs::path(file->Folder()).parent_path() == fs::path(tmp.Path()) ? "scratch" : "world";
                EXPECT_EQ(test::ReadFileBytes(OpenPath(*file)), EncodeBmp(bitmap));
            } catch (const EFCreateError& e) {
                outcome = e.what();
            }
            lines[ahead] = testing::internal::GetCapturedStderr();
            // The folders' names differ from run to run: the line up to the first of them.
            lines[ahead] = lines[ahead].substr(0, lines[ahead].find(" in the world folder "));
            EXPECT_TRUE(fs::is_empty(world.Path()));
            EXPECT_TRUE(fs::is_empty(tmp.Path()));
        }
        EXPECT_EQ(outcomes[1], outcomes[0]);
        EXPECT_EQ(lines[1], lines[0]);
    }
}

} // namespace skarnel
