// The temporary bitmap file that the start-up sequence writes, reads back and deletes.
#pragma once

#include "platform/TBitmap.h"

#include <string>

namespace skarnel {

// The user's temporary directory: $TMPDIR, or /tmp.
std::string DefaultScratchParent();

// A bitmap written to a new file in the working directory, deleted again when this object goes.
// The file is created exclusively and never through a symbolic link: when the preferred name is
// taken, the existing file is left alone and a unique "~temp-XXXXXX.bmp" is used instead. When the
// directory refuses new files (read-only file system, no write permission), the file goes into a
// private folder made for it under `scratchParent` (mode 0700), removed with the file. The file
// is written and read back a block of rows at a time, never held whole in memory.
class TTempBitmapFile {
public:
    static constexpr const char* PreferredName = "~temp.bmp";

    // Throws EFCreateError ("Cannot create file ~temp.bmp") when no file can be created or written
    // in either place.
    explicit TTempBitmapFile(const TBitmap& bitmap, const std::string& directory = ".",
                             const std::string& scratchParent = DefaultScratchParent());
    ~TTempBitmapFile();
    TTempBitmapFile(const TTempBitmapFile&) = delete;
    TTempBitmapFile& operator=(const TTempBitmapFile&) = delete;

    // The path of the file actually created.
    const std::string& Path() const { return FPath; }

    // Reads the file back. Throws EFOpenError ("Cannot open file ~temp.bmp") when it cannot be
    // read and EInvalidGraphic when its contents are not a bitmap.
    TBitmap Load() const;
    // The same into `bitmap`, reusing its pixel store when it already has the size (no new pages
    // for a map read back over itself). The headers are checked against the file's size before
    // `bitmap` is touched, so a damaged or truncated file leaves it as it was; only a file cut
    // short while it is being read leaves the rows read so far.
    void Load(TBitmap& bitmap) const;

private:
    void Remove();

    std::string FPath;
    std::string FScratchFolder; // empty when the file is in the directory asked for
    int FDescriptor = -1;
};

} // namespace skarnel
