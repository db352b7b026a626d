// The uncompressed BMP file codec (24-bit, and 8-bit with a colour table) and the temporary
// bitmap file that the start-up sequence writes, reads back and deletes.
#pragma once

#include "platform/TBitmap.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace skarnel {

// 14-byte file header, 40-byte information header, colour table for 8 bits a pixel, rows
// bottom-up padded to 4 bytes. Only pf24bit and pf8bit bitmaps can be encoded.
std::vector<std::uint8_t> EncodeBmp(const TBitmap& bitmap);

// Reads what EncodeBmp writes (and any uncompressed bottom-up or top-down 24-bit or 8-bit BMP).
// Every size is checked against the data actually present; throws EInvalidGraphic otherwise.
TBitmap DecodeBmp(std::span<const std::uint8_t> bytes);

// A bitmap written to a new file in the working directory, deleted again when this object goes.
// The file is created exclusively and never through a symbolic link: when the preferred name is
// taken, the existing file is left alone and a unique "~temp-XXXXXX.bmp" is used instead.
class TTempBitmapFile {
public:
    static constexpr const char* PreferredName = "~temp.bmp";

    // Throws EFCreateError ("Cannot create file ~temp.bmp") when no file can be created or written.
    explicit TTempBitmapFile(const TBitmap& bitmap, const std::string& directory = ".");
    ~TTempBitmapFile();
    TTempBitmapFile(const TTempBitmapFile&) = delete;
    TTempBitmapFile& operator=(const TTempBitmapFile&) = delete;

    // The path of the file actually created.
    const std::string& Path() const { return FPath; }

    // Reads the file back. Throws EFOpenError ("Cannot open file ~temp.bmp") when it cannot be
    // read and EInvalidGraphic when its contents are not a bitmap.
    TBitmap Load() const;

private:
    std::string FPath;
    int FDescriptor = -1;
};

} // namespace skarnel
