// Input files past the size that no world needs are refused with a message naming the file and
// the limit, whether their size says so (a sparse terabyte) or not (a file of /proc that reads on
// without end behind a size of 0); memory stays bounded either way. And messages on standard error
// stay one line whatever a name holds.
#include "JpegFixtures.h"
#include "TempDir.h"

#include "platform/Exceptions.h"
#include "platform/Files.h"
#include "platform/Messages.h"
#include "platform/TJPEGImage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace skarnel {
namespace {

namespace fs = std::filesystem;

std::string TooLarge(const std::string& path) {
    return "File " + path + " is larger than 256 MiB, the limit for a world's files";
}

// The message of what `call` throws, or "" when it returns.
std::string MessageOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const EFOpenError& e) {
        return e.what();
    }
    return "";
}

// Reads the whole file as the place database does; returns the bytes read before the end.
std::uint64_t ReadThrough(TBoundedFile& file) {
    std::vector<char> block(std::size_t{64} << 10);
    std::uint64_t total = 0;
    while (const std::size_t got = file.Read(block.data(), block.size()))
        total += got;
    return total;
}

TEST(InputFiles, SizeAtTheLimitIsReadAndPastItRefusedAtOnce) {
    test::TempDir dir;
    const std::string path = dir.File("mwmain.gdb");
    test::WriteFileBytes(path, std::vector<std::uint8_t>{});
    fs::resize_file(path, MaxInputFileBytes);
    {
        TBoundedFile file(path);
        EXPECT_EQ(ReadThrough(file), MaxInputFileBytes);
    }
    for (const std::uintmax_t size : {MaxInputFileBytes + 1, std::uintmax_t{1} << 40}) {
        SCOPED_TRACE(size);
        fs::resize_file(path, size); // sparse: reads as zeros, costs no disk
        EXPECT_EQ(MessageOf([&] { TBoundedFile file(path); }), TooLarge(path));
    }
}

TEST(InputFiles, FileReadingOnBehindASizeOfZeroStopsAtTheLimit) {
    test::TempDir dir;
    const std::string path = dir.File("mwmain.gdb");
    // About 256 GiB of page entries for a 64-bit address space, and st_size 0.
    fs::create_symlink("/proc/self/pagemap", path);
    EXPECT_EQ(MessageOf([&] {
                  TBoundedFile file(path);
                  ReadThrough(file);
              }),
              TooLarge(path));
}

TEST(InputFiles, MapPastTheLimitIsRefusedNamingTheFile) {
    test::TempDir dir;
    const std::string path = dir.File("bigmap.jpg");
    const auto picture = test::EncodeJpeg(16, 16, test::JpegKind::Colour, test::Stripes({{1, 2, 3}}, 4));
    // A valid picture, then a terabyte of zeros: refused by its size.
    test::WriteFileBytes(path, picture);
    fs::resize_file(path, std::uintmax_t{1} << 40);
    EXPECT_EQ(MessageOf([&] { TJPEGImage(24).LoadFromFile(path); }), TooLarge(path));

    // Rewritten after loading into a start of image and zeros without end: the decoder's search
    // for the next marker stops at the limit.
    test::WriteFileBytes(path, picture);
    TJPEGImage jpeg(24);
    jpeg.LoadFromFile(path);
    test::WriteFileBytes(path, std::vector<std::uint8_t>{0xFF, 0xD8});
    fs::resize_file(path, std::uintmax_t{1} << 40);
    TBitmap bitmap;
    EXPECT_EQ(MessageOf([&] { jpeg.Decode(bitmap); }), TooLarge(path));
    EXPECT_TRUE(bitmap.Empty());
}

TEST(Messages, ControlCharactersAreEscaped) {
    const struct {
        const char* desc;
        std::string text, shown;
    } cases[] = {
        {"plain", "cannot enter /home/ann/my world", "cannot enter /home/ann/my world"},
        {"newline and tab", "a\nb\tc\rd", "a\\nb\\tc\\rd"},
        {"terminal title sequence", "/x\x1b]0;T\a", "/x\\x1b]0;T\\x07"},
        {"delete", "a\x7f", "a\\x7f"},
        {"backslash stays readable", "a\\n", "a\\\\n"},
        {"UTF-8 letters kept", "Kr\xc3\xa4henfeld \xe2\x80\x94 \xf0\x9f\x97\xba",
         "Kr\xc3\xa4henfeld \xe2\x80\x94 \xf0\x9f\x97\xba"},
        {"C1 control in UTF-8",
         "a\xc2\x9b"
         "2J",
         "a\\xc2\\x9b2J"},
        {"bytes that are not UTF-8", "a\x9b\xff\xc3", "a\\x9b\\xff\\xc3"},
        {"overlong encoding", "\xc0\xaf", "\\xc0\\xaf"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EscapeControls(c.text), c.shown) << c.desc;
}

} // namespace
} // namespace skarnel
