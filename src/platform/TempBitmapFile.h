// The temporary bitmap file that the start-up sequence writes, reads back and deletes.
#pragma once

#include "platform/TBitmap.h"
#include "platform/TJPEGImage.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace skarnel {

class TTempBitmapWriteAhead;

// The user's temporary directory: $TMPDIR, or /tmp.
std::string DefaultScratchParent();

// Whether the temporary bitmap that TTempBitmapFile would make for `directory` goes to a file
// system held in memory (tmpfs, ramfs): `directory` when it may be written, else the private
// folder under `scratchParent`.
bool TemporaryBitmapInMemory(const std::string& directory, const std::string& scratchParent);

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
    // The same, taking the file `ahead` wrote in its directory while `bitmap` was decoded when it
    // holds the whole bitmap; otherwise the file is written here as above. Either way the file's
    // bytes, the test hook's call and every failure (its line, its exception) are the same.
    TTempBitmapFile(const TBitmap& bitmap, TTempBitmapWriteAhead& ahead,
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

    // Reads the file back into `bitmap`, reusing its pixel store when it already has the size (no
    // new pages for a map read back over itself). Throws EFOpenError ("Cannot open file ~temp.bmp")
    // when it cannot be read and EInvalidGraphic when its contents are not a bitmap. The headers
    // are checked against the file's size before `bitmap` is touched, so a damaged or truncated
    // file leaves it as it was; only a file cut short while it is being read leaves the rows read
    // so far.
    void Load(TBitmap& bitmap) const;

    // For the tests: called once the file is written, with its folder and descriptor. A hook may
    // stop there (for a signal to arrive), throw, or return an error number to fail the write with
    // (0 for none). Null in the program. Returns the previous hook.
    using TestHook = int (*)(const std::string& folder, int descriptor);
    static TestHook SetTestHook(TestHook hook);

private:
    void Make(const TBitmap& bitmap, const std::string& directory, const std::string& scratchParent,
              TTempBitmapWriteAhead* ahead);
    // One place: creates the file in `dir` (in a new folder under it when `makeFolder`) and writes
    // it. Returns 0, or the error number of what failed, after closing what it made.
    int TryPlace(const TBitmap& bitmap, const std::string& dir, bool makeFolder, std::string& placeTried);
    // What follows a place's write, with its outcome (0 or an error number): the test hook, and the
    // partial file closed on a failure. Returns the final outcome.
    int AfterWrite(int error);
    void Close();

    std::string FFolder;
    std::string FName;
    int FDescriptor = -1;
};

} // namespace skarnel

namespace skarnel {

// The temporary bitmap's file, written in the world folder while the map is decoded: each band of
// rows the decoder finishes is written at its place in the file (rows are stored bottom-up, so the
// file fills from its end) by a thread of its own, so that the write costs little more than the
// decode's last band. It writes nothing of its own accord: a store other than 24 bits a pixel, no
// thread to be had, or any failure (no file, no space) leaves it with no file, and TTempBitmapFile
// then writes the file after the decode as it always did, meeting the failure there with its own
// message. It prints nothing, and the file, like TTempBitmapFile's, never has a lasting name.
class TTempBitmapWriteAhead final : public TDecodedRows {
public:
    explicit TTempBitmapWriteAhead(std::string directory = ".");
    // Stops the writer and closes a file not taken.
    ~TTempBitmapWriteAhead() override;
    TTempBitmapWriteAhead(const TTempBitmapWriteAhead&) = delete;
    TTempBitmapWriteAhead& operator=(const TTempBitmapWriteAhead&) = delete;

    void Shaped(const TBitmap& bitmap) noexcept override;
    void Finished(int rows) noexcept override;
    void Abandon() noexcept override;

    // Whether a TTempBitmapFile took the file written here (for the tests and the benchmark).
    bool Taken() const { return FTaken; }

    // Rows are written a band of about this many bytes at a time.
    static constexpr std::size_t BandBytes = std::size_t{1} << 20;

private:
    friend class TTempBitmapFile;
    // Waits for the writer. The descriptor of a file that holds `bitmap` (the store that was
    // shaped, all of its rows finished) as WriteBmp writes it, which then belongs to the caller,
    // and its momentary name; -1 otherwise.
    int Take(const TBitmap& bitmap, std::string& name);
    void Write() noexcept;
    int WriteRows(int first, int end, std::size_t rowsAt) const;
    void Stop() noexcept;

    std::string FDirectory;
    const std::uint8_t* FStore = nullptr;
    std::size_t FStride = 0;
    std::size_t FRowBytes = 0;
    int FWidth = 0;
    int FHeight = 0;
    int FBandRows = 1;
    int FDescriptor = -1;
    std::string FName;
    bool FComplete = false; // the writer wrote every row; read after it has joined
    bool FTaken = false;

    std::mutex FLock;
    std::condition_variable FMoved;
    int FRows = 0;     // finished by the decoder
    int FNotified = 0; // when the writer was last woken
    bool FStopping = false;
    std::thread FThread;
};

} // namespace skarnel
