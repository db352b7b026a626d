// The temporary bitmap file that the start-up sequence writes, reads back and deletes.
#pragma once

#include "platform/SignalCleanup.h"
#include "platform/TBitmap.h"

#include <string>

namespace skarnel {

// The user's temporary directory: $TMPDIR, or /tmp.
std::string DefaultScratchParent();

// A bitmap written to a new file in the working directory, deleted again when this object goes.
// The file is created exclusively and never through a symbolic link: when the preferred name is
// taken, the existing file is left alone and a unique "~temp-XXXXXX.bmp" is used instead. When the
// directory refuses new files (read-only file system, no write permission) or cannot hold it (no
// space left, quota exceeded), the file goes into a private folder made for it under
// `scratchParent` (mode 0700), removed with the file. The file is written and read back a block of
// rows at a time, never held whole in memory. From its creation to its removal the file (and its
// folder) is in the registry that the termination handlers clear (SignalCleanup.h), whichever
// thread holds this object.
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

    // For the tests: called once the file is written and registered, with its path. A hook may stop
    // there (for a signal to arrive), throw, or return an error number to fail the write with
    // (0 for none). Null in the program. Returns the previous hook.
    using TestHook = int (*)(const std::string& path);
    static TestHook SetTestHook(TestHook hook);

private:
    // One place: creates the file in `dir` (in a new folder under it when `makeFolder`) and writes
    // it. Returns 0, or the error number of what failed, after removing what it made.
    int TryPlace(const TBitmap& bitmap, const std::string& dir, bool makeFolder, std::string& placeTried);
    void Remove();

    std::string FPath;
    std::string FScratchFolder; // empty when the file is in the directory asked for
    int FDescriptor = -1;
    TCleanupTicket FTicket;
};

} // namespace skarnel
