// The temporary bitmap file that the start-up sequence writes, reads back and deletes.
#pragma once

#include "platform/TBitmap.h"

#include <string>

namespace skarnel {

// The user's temporary directory: $TMPDIR, or /tmp.
std::string DefaultScratchParent();

// A bitmap written to a file and read back, with no name in any folder while it is written and read:
// nothing is left behind however the program ends, SIGKILL and a power cut included. The file is
// made in the working directory (UnnamedFile.h: an O_TMPFILE, or created exclusively as
// "~temp.bmp", never through a symbolic link and never over an existing file, and its name removed
// at once). When the directory refuses new files (read-only file system, no write permission) or
// cannot hold it (no space left, quota exceeded), the file goes into a private folder made for it
// under `scratchParent` (mode 0700), removed as soon as the file has no name in it. The file is
// written and read back a block of rows at a time, never held whole in memory, and its space is
// freed when this object goes.
class TTempBitmapFile {
public:
    static constexpr const char* PreferredName = "~temp.bmp";

    // Throws EFCreateError ("Cannot create file ~temp.bmp") when no file can be created or written
    // in either place, after one line on standard error naming each place tried and its reason.
    explicit TTempBitmapFile(const TBitmap& bitmap, const std::string& directory = ".",
                             const std::string& scratchParent = DefaultScratchParent());
    ~TTempBitmapFile();
    TTempBitmapFile(const TTempBitmapFile&) = delete;
    TTempBitmapFile& operator=(const TTempBitmapFile&) = delete;

    // The folder the file was made in: the directory asked for, or the private folder (already
    // gone). The name it had there for a moment, "" for none (O_TMPFILE).
    const std::string& Folder() const { return FFolder; }
    const std::string& Name() const { return FName; }
    // The open file, for the tests.
    int Descriptor() const { return FDescriptor; }

    // Reads the file back. Throws EFOpenError ("Cannot open file ~temp.bmp") when it cannot be
    // read and EInvalidGraphic when its contents are not a bitmap.
    TBitmap Load() const;
    // The same into `bitmap`, reusing its pixel store when it already has the size (no new pages
    // for a map read back over itself). The headers are checked against the file's size before
    // `bitmap` is touched, so a damaged or truncated file leaves it as it was; only a file cut
    // short while it is being read leaves the rows read so far.
    void Load(TBitmap& bitmap) const;

    // For the tests: called once the file is written, with its folder and descriptor. A hook may
    // stop there (for a signal to arrive), throw, or return an error number to fail the write with
    // (0 for none). Null in the program. Returns the previous hook.
    using TestHook = int (*)(const std::string& folder, int descriptor);
    static TestHook SetTestHook(TestHook hook);

private:
    // One place: creates the file in `dir` (in a new folder under it when `makeFolder`) and writes
    // it. Returns 0, or the error number of what failed, after closing what it made.
    int TryPlace(const TBitmap& bitmap, const std::string& dir, bool makeFolder, std::string& placeTried);
    void Close();

    std::string FFolder;
    std::string FName;
    int FDescriptor = -1;
};

} // namespace skarnel
