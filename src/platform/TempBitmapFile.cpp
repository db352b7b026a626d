// The temporary bitmap file: made with no name (in a private scratch folder, removed at once, when
// the world folder refuses it) and streamed to and from its own descriptor.
#include "platform/TempBitmapFile.h"

#include "platform/BmpCodec.h"
#include "platform/Exceptions.h"
#include "platform/Memory.h"
#include "platform/Messages.h"
#include "platform/SignalCleanup.h"
#include "platform/Threads.h"
#include "platform/UnnamedFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace skarnel {

namespace {

// The name in every temporary-file message is the preferred one, whichever name was used.
[[noreturn]] void ThrowCreate() {
    throw EFCreateError(std::string("Cannot create file ") + TTempBitmapFile::PreferredName);
}
[[noreturn]] void ThrowOpen() {
    throw EFOpenError(std::string("Cannot open file ") + TTempBitmapFile::PreferredName);
}

std::atomic<TTempBitmapFile::TestHook> CurrentTestHook{nullptr};

// Moves every byte `pieces` describe through `transfer` (a writev or a preadv), IOV_MAX pieces at a
// time, going on after a partial transfer. Returns the bytes moved; fewer than the pieces hold when
// it stops early: at the end of the file for a read, or with errno set for a failure.
template <class Transfer> std::size_t TransferAll(std::vector<iovec>& pieces, const Transfer& transfer) {
    std::size_t moved = 0;
    iovec* next = pieces.data();
    std::size_t left = pieces.size();
    while (left > 0) {
        const ssize_t done = transfer(next, static_cast<int>(std::min<std::size_t>(left, IOV_MAX)), moved);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return moved;
        moved += static_cast<std::size_t>(done);
        auto rest = static_cast<std::size_t>(done);
        while (left > 0 && rest >= next->iov_len) {
            rest -= next->iov_len;
            ++next;
            --left;
        }
        if (rest > 0) {
            next->iov_base = static_cast<std::uint8_t*>(next->iov_base) + rest;
            next->iov_len -= rest;
        }
    }
    return moved;
}

std::size_t TotalBytes(const std::vector<iovec>& pieces) {
    std::size_t total = 0;
    for (const iovec& piece : pieces)
        total += piece.iov_len;
    return total;
}

// Gathers the file's pieces into one writev a block. Lasting pieces (the rows) are written from
// the bitmap itself, the others (the headers, which live on the encoder's stack) copied first: the
// rows pass through no buffer of ours on their way to the file.
class DescriptorSink final : public TByteSink {
public:
    explicit DescriptorSink(int fd) : FFd(fd) { FCopies.reserve(CopiesBytes); }
    bool Write(const std::uint8_t* data, std::size_t size, bool lasting) override {
        if (size == 0) return true;
        if (FBytes >= BmpBlockBytes || FPieces.size() >= MaxPieces ||
            (!lasting && FCopies.size() + size > FCopies.capacity()))
            if (!Flush()) return false;
        auto* at = const_cast<std::uint8_t*>(data); // only ever read from
        if (!lasting) {
            if (size > FCopies.capacity()) return WriteNow(at, size);
            at = FCopies.data() + FCopies.size();
            FCopies.insert(FCopies.end(), data, data + size); // within the reserve: nothing moves
        }
        FPieces.push_back({at, size});
        FBytes += size;
        return true;
    }
    // errno is set when this returns false.
    bool Flush() {
        const std::size_t total = TotalBytes(FPieces);
        const std::size_t written = TransferAll(FPieces, [this](const iovec* pieces, int count, std::size_t) {
            const ssize_t done = ::writev(FFd, pieces, count);
            if (done == 0) errno = ENOSPC; // a write that stores nothing: the device is full
            return done;
        });
        FPieces.clear();
        FCopies.clear();
        FBytes = 0;
        return written == total;
    }

private:
    static constexpr std::size_t CopiesBytes = std::size_t{64} << 10;
    static constexpr std::size_t MaxPieces = 4096;

    // A piece too large to copy and not lasting: written before Write returns (FPieces is empty).
    bool WriteNow(std::uint8_t* data, std::size_t size) {
        FPieces.push_back({data, size});
        FBytes = size;
        return Flush();
    }

    int FFd;
    std::vector<iovec> FPieces;
    std::vector<std::uint8_t> FCopies; // never grows past its reserve: pieces point into it
    std::size_t FBytes = 0;
};

// The size is taken once; a file that shrinks afterwards fails its reads and counts as damaged.
class DescriptorSource final : public TBmpSource {
public:
    DescriptorSource(int fd, std::uint64_t size) : FFd(fd), FSize(size) {}
    std::uint64_t Size() const override { return FSize; }
    bool Read(std::uint64_t offset, std::uint8_t* dst, std::size_t size) const override {
        while (size > 0) {
            const ssize_t n = ::pread(FFd, dst, size, static_cast<off_t>(offset));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) ThrowOpen();
            if (n == 0) return false;
            dst += n;
            offset += static_cast<std::uint64_t>(n);
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }
    // One read scattered straight into the rows; each row's padding into a few bytes of scratch.
    bool ReadRows(std::uint64_t offset, std::size_t paddedRow, std::size_t rowBytes,
                  std::uint8_t* const* rows, int count) const override {
        std::uint8_t padding[4];
        const std::size_t padBytes = paddedRow - rowBytes;
        if (padBytes > sizeof padding) return TBmpSource::ReadRows(offset, paddedRow, rowBytes, rows, count);
        std::vector<iovec> pieces;
        pieces.reserve(2 * static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            pieces.push_back({rows[i], rowBytes});
            if (padBytes > 0) pieces.push_back({padding, padBytes});
        }
        const std::size_t total = TotalBytes(pieces);
        bool failed = false;
        const std::size_t read = TransferAll(pieces, [&](const iovec* part, int parts, std::size_t done) {
            const ssize_t n = ::preadv(FFd, part, parts, static_cast<off_t>(offset + done));
            if (n < 0 && errno != EINTR) failed = true;
            return n;
        });
        if (failed) ThrowOpen();
        return read == total;
    }

private:
    int FFd;
    std::uint64_t FSize;
};

// The world folder refuses new files (read-only file system, no permission) or cannot hold this
// one: the private scratch folder may.
bool PlaceElsewhere(int error) {
    return error == EROFS || error == EACCES || error == EPERM || error == ENOSPC || error == EDQUOT;
}

std::string Reason(int error) {
    // strerror's buffer is shared: the file is made on the start-up work's thread.
    char buffer[256];
    std::string text = ::strerror_r(error, buffer, sizeof buffer);
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

std::string AbsoluteFolder(const std::string& dir) {
    char resolved[PATH_MAX];
    return ::realpath(dir.c_str(), resolved) ? std::string(resolved) : dir;
}

} // namespace

std::string DefaultScratchParent() {
    // What QDir::tempPath() gives on this platform, without Qt in this layer. Read on the GUI thread
    // only (the start-up work takes it before its thread starts), where Qt changes the environment.
    const char* tmpdir = std::getenv("TMPDIR"); // NOLINT(concurrency-mt-unsafe): see above
    return tmpdir && *tmpdir ? std::string(tmpdir) : std::string("/tmp");
}

bool TemporaryBitmapInMemory(const std::string& directory, const std::string& scratchParent) {
    // As Make tries them: a folder that refuses the file sends it to the scratch folder.
    return HeldInMemory(::access(directory.c_str(), W_OK) == 0 ? directory : scratchParent);
}

TTempBitmapFile::TestHook TTempBitmapFile::SetTestHook(TestHook hook) {
    return CurrentTestHook.exchange(hook);
}

TTempBitmapFile::TTempBitmapFile(const TBitmap& bitmap, const std::string& directory,
                                 const std::string& scratchParent) {
    Make(bitmap, directory, scratchParent, nullptr);
}

TTempBitmapFile::TTempBitmapFile(const TBitmap& bitmap, TTempBitmapWriteAhead& ahead,
                                 const std::string& scratchParent) {
    Make(bitmap, ahead.FDirectory, scratchParent, &ahead);
}

void TTempBitmapFile::Make(const TBitmap& bitmap, const std::string& directory,
                           const std::string& scratchParent, TTempBitmapWriteAhead* ahead) {
    const std::string dir = directory.empty() ? std::string(".") : directory;
    std::string worldPlace, scratchPlace;
    std::string aheadName;
    const int written = ahead ? ahead->Take(bitmap, aheadName) : -1;
    int worldError = 0;
    if (written >= 0) {
        // Written while the map was decoded: from here on it is the file the world folder got.
        worldPlace = dir;
        FFolder = dir;
        FName = std::move(aheadName);
        FDescriptor = written;
        worldError = AfterWrite(0);
    } else {
        worldError = TryPlace(bitmap, dir, false, worldPlace);
    }
    if (worldError == 0) return;
    int scratchError = 0;
    if (PlaceElsewhere(worldError)) {
        // A read-only or full world (installed, on read-only media, someone else's): a folder of
        // our own, which mkdtemp creates with mode 0700 under a name nobody else can have taken.
        scratchError =
            TryPlace(bitmap, scratchParent.empty() ? std::string(".") : scratchParent, true, scratchPlace);
        if (scratchError == 0) return;
    }
    std::string line = std::string("cannot create ") + PreferredName + " in the world folder " +
                       AbsoluteFolder(dir) + ": " + Reason(worldError);
    if (scratchError != 0) line += "; nor in " + scratchPlace + ": " + Reason(scratchError);
    PrintErrorLine(line);
    ThrowCreate();
}

int TTempBitmapFile::TryPlace(const TBitmap& bitmap, const std::string& dir, bool makeFolder,
                              std::string& placeTried) {
    placeTried = dir;
    {
        // A name exists at most from here to the end of this block: signals wait until it is gone.
        TTemporaryFileCreation creation;
        std::string folder;
        if (makeFolder) {
            folder = dir + "/skarnel-XXXXXX";
            if (!::mkdtemp(folder.data())) return errno;
            placeTried = folder;
        }
        std::string name;
        const int fd = CreateUnnamedFile(folder.empty() ? dir : folder, PreferredName, name);
        const int error = errno;
        // Empty again once the file has no name: only an empty folder goes, whatever else is there
        // (someone else's file renamed over ours) stays.
        if (!folder.empty()) ::rmdir(folder.c_str());
        if (fd < 0) return error;
        FFolder = folder.empty() ? dir : folder;
        FName = std::move(name);
        FDescriptor = fd;
    }
    DescriptorSink sink(FDescriptor);
    int error = 0;
    errno = 0;
    try {
        if (!WriteBmp(bitmap, sink) || !sink.Flush()) error = errno != 0 ? errno : EIO;
    } catch (...) {
        Close();
        throw;
    }
    return AfterWrite(error);
}

int TTempBitmapFile::AfterWrite(int error) {
    try {
        if (error == 0)
            if (const TestHook hook = CurrentTestHook.load()) error = hook(FFolder, FDescriptor);
    } catch (...) {
        Close();
        throw;
    }
    // A partial file goes at once, whatever the reason: its blocks are freed with the descriptor.
    if (error != 0) Close();
    return error;
}

TTempBitmapFile::~TTempBitmapFile() {
    Close();
}

void TTempBitmapFile::Close() {
    if (FDescriptor < 0) return;
    ::close(FDescriptor);
    FDescriptor = -1;
}

void TTempBitmapFile::Load(TBitmap& bitmap) const {
    struct stat st {};
    if (::fstat(FDescriptor, &st) != 0) ThrowOpen();
    const DescriptorSource source(FDescriptor, static_cast<std::uint64_t>(st.st_size));
    ReadBmp(source, bitmap);
}

} // namespace skarnel

namespace skarnel {

TTempBitmapWriteAhead::TTempBitmapWriteAhead(std::string directory)
    : FDirectory(directory.empty() ? std::string(".") : std::move(directory)) {}

TTempBitmapWriteAhead::~TTempBitmapWriteAhead() {
    Stop();
    if (FDescriptor >= 0) ::close(FDescriptor);
}

void TTempBitmapWriteAhead::Shaped(const TBitmap& bitmap) noexcept {
    if (FThread.joinable() || bitmap.PixelFormat() != TPixelFormat::pf24bit || bitmap.Width() <= 0 ||
        bitmap.Height() <= 0)
        return;
    FStore = bitmap.ScanLine(0);
    FStride = bitmap.Stride();
    FRowBytes = static_cast<std::size_t>(bitmap.Width()) * bitmap.BytesPerPixel();
    FWidth = bitmap.Width();
    FHeight = bitmap.Height();
    FBandRows = static_cast<int>(std::clamp<std::size_t>(BandBytes / FStride, 1, IOV_MAX / 2));
    // No thread: the file is written after the decode, as it was before.
    TryStartThread(FThread, [this] { Write(); });
}

void TTempBitmapWriteAhead::Finished(int rows) noexcept {
    if (!FThread.joinable()) return;
    const std::lock_guard<std::mutex> lock(FLock);
    FRows = rows;
    if (rows - FNotified >= FBandRows || rows >= FHeight) {
        FNotified = rows;
        FMoved.notify_one();
    }
}

void TTempBitmapWriteAhead::Abandon() noexcept {
    Stop();
}

void TTempBitmapWriteAhead::Stop() noexcept {
    if (!FThread.joinable()) return;
    {
        const std::lock_guard<std::mutex> lock(FLock);
        FStopping = true;
    }
    FMoved.notify_one();
    FThread.join();
}

int TTempBitmapWriteAhead::Take(const TBitmap& bitmap, std::string& name) {
    if (!FThread.joinable()) return -1;
    {
        // A decode that ended has finished every row, and the writer ends on its own; one that
        // did not is not waited for.
        const std::lock_guard<std::mutex> lock(FLock);
        if (FRows < FHeight) FStopping = true;
    }
    FMoved.notify_one();
    FThread.join();
    const bool same = bitmap.PixelFormat() == TPixelFormat::pf24bit && bitmap.Height() == FHeight &&
                      bitmap.Width() == FWidth && bitmap.ScanLine(0) == FStore;
    if (!FComplete || !same || FDescriptor < 0) return -1;
    name = std::move(FName);
    FTaken = true;
    return std::exchange(FDescriptor, -1);
}

// Rows first..end - 1 (top-down in the store), stored bottom-up from `rowsAt`: one gathered write,
// the last row first. Returns 0 or the error number.
int TTempBitmapWriteAhead::WriteRows(int first, int end, std::size_t rowsAt) const {
    static constexpr std::uint8_t padding[4] = {};
    const std::size_t paddedRow = TBitmap::StrideFor(FWidth, TPixelFormat::pf24bit);
    const std::size_t padBytes = paddedRow - FRowBytes;
    std::vector<iovec> pieces;
    pieces.reserve(2 * static_cast<std::size_t>(end - first));
    for (int row = end - 1; row >= first; --row) {
        pieces.push_back(
            {const_cast<std::uint8_t*>(FStore + FStride * static_cast<std::size_t>(row)), FRowBytes});
        if (padBytes > 0) pieces.push_back({const_cast<std::uint8_t*>(padding), padBytes});
    }
    const auto offset = static_cast<off_t>(rowsAt + paddedRow * static_cast<std::size_t>(FHeight - end));
    const std::size_t total = TotalBytes(pieces);
    errno = 0;
    const std::size_t written = TransferAll(pieces, [&](const iovec* part, int parts, std::size_t done) {
        const ssize_t n = ::pwritev(FDescriptor, part, parts, offset + static_cast<off_t>(done));
        if (n == 0) errno = ENOSPC;
        return n;
    });
    if (written == total) return 0;
    return errno != 0 ? errno : EIO;
}

void TTempBitmapWriteAhead::Write() noexcept {
    {
        // As TTempBitmapFile makes it: a name, if any, only inside this block.
        TTemporaryFileCreation creation;
        FDescriptor = CreateUnnamedFile(FDirectory, TTempBitmapFile::PreferredName, FName);
    }
    if (FDescriptor < 0) return;
    int error = 0;
    try {
        const std::vector<std::uint8_t> headers =
            EncodeBmpHeaders(FWidth, FHeight, TPixelFormat::pf24bit, {});
        std::vector<iovec> piece{{const_cast<std::uint8_t*>(headers.data()), headers.size()}};
        errno = 0;
        if (TransferAll(piece, [&](const iovec* part, int parts, std::size_t done) {
                const ssize_t n = ::pwritev(FDescriptor, part, parts, static_cast<off_t>(done));
                if (n == 0) errno = ENOSPC;
                return n;
            }) != headers.size())
            error = errno != 0 ? errno : EIO;
        for (int written = 0; error == 0 && written < FHeight;) {
            int finished = 0;
            {
                std::unique_lock<std::mutex> lock(FLock);
                FMoved.wait(lock,
                            [&] { return FStopping || FRows >= FHeight || FRows - written >= FBandRows; });
                if (FStopping) break;
                finished = FRows;
            }
            for (; error == 0 && written < finished; written = std::min(written + FBandRows, finished))
                error = WriteRows(written, std::min(written + FBandRows, finished), headers.size());
            if (error == 0 && written == FHeight) FComplete = true;
        }
    } catch (...) {
        error = EIO; // the headers' memory: the file is written after the decode instead
    }
    if (!FComplete) {
        // A partial file goes at once: its blocks are freed with the descriptor.
        ::close(FDescriptor);
        FDescriptor = -1;
    }
}

} // namespace skarnel
