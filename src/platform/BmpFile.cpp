// The uncompressed BMP codec, written and read byte by byte in little-endian order, and the
// temporary bitmap file: created exclusively, read back through its own descriptor, and deleted
// only while its name still refers to the file we made.
#include "platform/BmpFile.h"

#include "platform/Exceptions.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace skarnel {

namespace {

constexpr std::size_t FileHeaderSize = 14;
constexpr std::size_t InfoHeaderSize = 40;
constexpr std::uint32_t BiRgb = 0;
constexpr std::size_t MaxColourTable = 256;

[[noreturn]] void ThrowInvalid() {
    throw EInvalidGraphic("Bitmap image is not valid");
}

void Put16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

void Put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint16_t Get16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

std::uint32_t Get32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

// The name in every temporary-file message is the preferred one, whichever name was used.
[[noreturn]] void ThrowCreate() {
    throw EFCreateError(std::string("Cannot create file ") + TTempBitmapFile::PreferredName);
}
[[noreturn]] void ThrowOpen() {
    throw EFOpenError(std::string("Cannot open file ") + TTempBitmapFile::PreferredName);
}

bool WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t done = ::write(fd, data, size);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        data += done;
        size -= static_cast<std::size_t>(done);
    }
    return true;
}

} // namespace

std::vector<std::uint8_t> EncodeBmp(const TBitmap& bitmap) {
    const TPixelFormat format = bitmap.PixelFormat();
    if (format != TPixelFormat::pf24bit && format != TPixelFormat::pf8bit) ThrowInvalid();
    const int bitsPerPixel = format == TPixelFormat::pf24bit ? 24 : 8;
    const std::size_t tableEntries =
        format == TPixelFormat::pf8bit ? std::min(bitmap.Palette().size(), MaxColourTable) : 0;
    const int width = bitmap.Width();
    const int height = bitmap.Height();
    const std::size_t rowBytes = static_cast<std::size_t>(width) * bitmap.BytesPerPixel();
    const std::size_t paddedRow = TBitmap::StrideFor(width, format);
    const std::size_t imageSize = paddedRow * static_cast<std::size_t>(height);
    const std::size_t pixelOffset = FileHeaderSize + InfoHeaderSize + 4 * tableEntries;
    const std::size_t fileSize = pixelOffset + imageSize;
    // The header fields are 32 bits wide; MaxPixelBytes keeps every real bitmap well inside.
    if (fileSize > 0xFFFFFFFFu) ThrowInvalid();

    std::vector<std::uint8_t> out(fileSize, 0); // zeros also fill the row padding
    std::uint8_t* p = out.data();
    p[0] = 'B';
    p[1] = 'M';
    Put32(p + 2, static_cast<std::uint32_t>(fileSize));
    // p + 6 and p + 8: the two reserved words stay zero.
    Put32(p + 10, static_cast<std::uint32_t>(pixelOffset));

    std::uint8_t* info = p + FileHeaderSize;
    Put32(info + 0, InfoHeaderSize);
    Put32(info + 4, static_cast<std::uint32_t>(width));
    Put32(info + 8, static_cast<std::uint32_t>(height)); // positive: rows bottom-up
    Put16(info + 12, 1);
    Put16(info + 14, static_cast<std::uint16_t>(bitsPerPixel));
    Put32(info + 16, BiRgb);
    Put32(info + 20, static_cast<std::uint32_t>(imageSize));
    // info + 24, + 28: no resolution; info + 36: no important colours.
    Put32(info + 32, static_cast<std::uint32_t>(tableEntries));

    std::uint8_t* table = info + InfoHeaderSize;
    for (std::size_t i = 0; i < tableEntries; ++i) {
        const TPaletteEntry c = bitmap.Palette()[i];
        table[4 * i + 0] = static_cast<std::uint8_t>(c);
        table[4 * i + 1] = static_cast<std::uint8_t>(c >> 8);
        table[4 * i + 2] = static_cast<std::uint8_t>(c >> 16);
    }

    std::uint8_t* pixels = p + pixelOffset;
    for (int row = 0; rowBytes != 0 && row < height; ++row)
        std::memcpy(pixels + static_cast<std::size_t>(height - 1 - row) * paddedRow, bitmap.ScanLine(row),
                    rowBytes);
    return out;
}

TBitmap DecodeBmp(std::span<const std::uint8_t> bytes) {
    const std::size_t size = bytes.size();
    const std::uint8_t* p = bytes.data();
    if (size < FileHeaderSize + InfoHeaderSize || p[0] != 'B' || p[1] != 'M') ThrowInvalid();
    const std::uint64_t pixelOffset = Get32(p + 10);

    const std::uint8_t* info = p + FileHeaderSize;
    const std::uint64_t infoSize = Get32(info + 0);
    // Larger (V4, V5) information headers start with the same 40 bytes.
    if (infoSize < InfoHeaderSize || FileHeaderSize + infoSize > size) ThrowInvalid();
    const auto width = static_cast<std::int32_t>(Get32(info + 4));
    const auto rawHeight = static_cast<std::int32_t>(Get32(info + 8));
    const std::uint16_t planes = Get16(info + 12);
    const std::uint16_t bitsPerPixel = Get16(info + 14);
    const std::uint32_t compression = Get32(info + 16);
    const std::uint32_t coloursUsed = Get32(info + 32);
    if (width < 0 || rawHeight == INT32_MIN || planes != 1 || compression != BiRgb) ThrowInvalid();
    if (bitsPerPixel != 24 && bitsPerPixel != 8) ThrowInvalid();
    const bool topDown = rawHeight < 0;
    const std::int32_t height = topDown ? -rawHeight : rawHeight;
    const TPixelFormat format = bitsPerPixel == 24 ? TPixelFormat::pf24bit : TPixelFormat::pf8bit;

    const std::uint64_t tableStart = FileHeaderSize + infoSize;
    if (pixelOffset < tableStart) ThrowInvalid();
    std::uint64_t tableEntries = 0;
    if (format == TPixelFormat::pf8bit) {
        // "0 colours used" means a full table by convention; a writer that had fewer colours and
        // said 0 still placed the pixels after them, so the offset bounds the table.
        tableEntries = coloursUsed != 0
                           ? coloursUsed
                           : std::min<std::uint64_t>(MaxColourTable, (pixelOffset - tableStart) / 4);
        if (tableEntries > MaxColourTable || tableStart + 4 * tableEntries > pixelOffset) ThrowInvalid();
    }

    const std::uint64_t paddedRow = TBitmap::StrideFor(width, format);
    const std::uint64_t imageSize = paddedRow * static_cast<std::uint64_t>(height);
    if (pixelOffset > size || imageSize > size - pixelOffset) ThrowInvalid();

    std::vector<TPaletteEntry> palette;
    palette.reserve(tableEntries);
    for (std::uint64_t i = 0; i < tableEntries; ++i) {
        const std::uint8_t* e = p + tableStart + 4 * i;
        palette.push_back(0xFF000000u | std::uint32_t{e[2]} << 16 | std::uint32_t{e[1]} << 8 | e[0]);
    }

    TBitmap bitmap;
    bitmap.SetPixelFormat(format);
    bitmap.SetSize(width, height);
    bitmap.SetPalette(std::move(palette));
    const std::size_t rowBytes = static_cast<std::size_t>(width) * bitmap.BytesPerPixel();
    const std::uint8_t* pixels = p + pixelOffset;
    // A zero width needs no pixel data, however many rows it claims: nothing to copy.
    for (int row = 0; rowBytes != 0 && row < height; ++row) {
        const int stored = topDown ? row : height - 1 - row;
        std::memcpy(bitmap.ScanLine(row), pixels + static_cast<std::size_t>(stored) * paddedRow, rowBytes);
    }
    return bitmap;
}

TTempBitmapFile::TTempBitmapFile(const TBitmap& bitmap, const std::string& directory) {
    const std::vector<std::uint8_t> bytes = EncodeBmp(bitmap);
    const std::string dir = directory.empty() ? std::string(".") : directory;

    // O_EXCL also refuses a symbolic link of that name, dangling or not, so no link is followed.
    std::string path = dir + "/" + PreferredName;
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) {
        // Someone else's "~temp.bmp" is left as it is; mkostemps creates with O_EXCL and 0600 too.
        path = dir + "/~temp-XXXXXX.bmp";
        fd = ::mkostemps(path.data(), 4, O_CLOEXEC);
    }
    if (fd < 0) ThrowCreate();
    if (!WriteAll(fd, bytes.data(), bytes.size())) {
        ::unlink(path.c_str());
        ::close(fd);
        ThrowCreate();
    }
    FPath = std::move(path);
    FDescriptor = fd;
}

TTempBitmapFile::~TTempBitmapFile() {
    // Delete the name only while it still refers to our file: one renamed over it stays.
    struct stat ours {
    }, named{};
    if (::fstat(FDescriptor, &ours) == 0 && ::lstat(FPath.c_str(), &named) == 0 &&
        ours.st_dev == named.st_dev && ours.st_ino == named.st_ino)
        ::unlink(FPath.c_str());
    ::close(FDescriptor);
}

TBitmap TTempBitmapFile::Load() const {
    struct stat st {};
    if (::fstat(FDescriptor, &st) != 0) ThrowOpen();
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n =
            ::pread(FDescriptor, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ThrowOpen();
        if (n == 0) break; // shrunk since fstat: the decoder finds what is missing
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return DecodeBmp(bytes);
}

} // namespace skarnel
