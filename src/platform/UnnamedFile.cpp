// Unnamed files: O_TMPFILE first, a name removed at once (or kept registered until a rename) where
// the file system has no O_TMPFILE.
#include "platform/UnnamedFile.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <set>

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace skarnel {

namespace {

std::atomic<bool> TmpfileAllowed{true};

// What open() says where O_TMPFILE is missing: the file system lacks it (EOPNOTSUPP), or the kernel
// does not know the flag and took the folder for a file to open (EISDIR).
bool NoTmpfileHere(int error) {
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

std::string DescriptorPath(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

// Six letters or digits nobody can guess, for a name that must not be taken already.
std::string RandomLetters() {
    static constexpr char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::uint8_t bytes[6];
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        // No random source: the clock and the process still make a clash unlikely, and O_EXCL or
        // linkat refuse a name that is taken whatever it is.
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        auto mix = static_cast<std::uint64_t>(now.tv_nsec) ^ (static_cast<std::uint64_t>(::getpid()) << 32);
        for (std::uint8_t& byte : bytes) {
            byte = static_cast<std::uint8_t>(mix);
            mix = mix * 6364136223846793005u + 1442695040888963407u;
            mix ^= mix >> 29;
        }
    }
    std::string text;
    for (const std::uint8_t byte : bytes)
        text += Letters[byte % (sizeof Letters - 1)];
    return text;
}

// "~temp.bmp" → "~temp-XXXXXX.bmp": the unique name of a file whose own name is taken.
std::string UniqueVariant(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    const std::size_t stem = dot == std::string::npos || dot == 0 ? name.size() : dot;
    return name.substr(0, stem) + "-" + RandomLetters() + name.substr(stem);
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes `path` only while it still names the file open as `fd`: one renamed over it stays.
void UnlinkIfOurs(const std::string& path, int fd) {
    struct stat ours {
    }, named{};
    if (::fstat(fd, &ours) == 0 && ::lstat(path.c_str(), &named) == 0 && SameFile(ours, named))
        ::unlink(path.c_str());
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// What a named temporary of an export adds to FILE's name, before six letters or digits: the mark
// by which the next export into that folder knows one that a kill left.
constexpr char PartMark[] = ".skarnel-";
constexpr std::size_t PartLetters = 6;

std::string PartName(const std::string& target) {
    return target + PartMark + RandomLetters();
}

bool IsPartName(const std::string& name) {
    const std::size_t mark = name.rfind(PartMark);
    if (mark == std::string::npos || mark == 0 || name.size() != mark + sizeof PartMark - 1 + PartLetters)
        return false;
    for (std::size_t i = mark + sizeof PartMark - 1; i < name.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
    return true;
}

// The lock an export holds on its file while it writes it (an open file description's, released
// when the descriptor is closed, however the process ends): a named temporary whose lock can be
// had is one nobody writes any more. False where the file system has no locks.
bool LockFile(int fd, bool wait) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    int result = 0;
    while ((result = ::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock)) != 0 && errno == EINTR) {
    }
    return result == 0;
}

// Removes from `folder` the named temporaries that exports killed meanwhile left there: those
// whose lock can be had, so never one that an export still writes. A folder that cannot be read,
// or a file system without locks, keeps what it has.
void RemoveLeftParts(const std::string& folder) {
    // Once a folder in a run: a run that writes many files into one folder reads it once.
    static std::mutex cleanedMutex;
    static std::set<std::string> cleaned;
    {
        const std::lock_guard lock(cleanedMutex);
        if (!cleaned.insert(folder).second) return;
    }
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    const int dirFd = ::dirfd(dir);
    // NOLINTNEXTLINE(concurrency-mt-unsafe): a stream of this call's own, which no other thread reads
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        struct stat named {};
        if (!IsPartName(name) || ::fstatat(dirFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(named.st_mode))
            continue;
        const int fd = ::openat(dirFd, name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat opened {};
        if (::fstat(fd, &opened) == 0 && SameFile(opened, named) && LockFile(fd, false) &&
            ::fstatat(dirFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(opened, named))
            ::unlinkat(dirFd, name.c_str(), 0);
        ::close(fd);
    }
    ::closedir(dir);
}

constexpr int NameTries = 100;

// Makes a file (or a link) under a fresh name: `make(path)` for each name `nameOf()` gives, returning
// 0 or the error, tried again while the name is taken (EEXIST), up to NameTries names. Returns the
// last try's error, 0 when made; `path` holds the name last tried.
template <typename TNameOf, typename TMake>
int MakeUnderFreshName(std::string& path, const TNameOf& nameOf, const TMake& make) {
    int error = EEXIST;
    for (int tries = 0; error == EEXIST && tries < NameTries; ++tries) {
        path = nameOf();
        error = make(path);
    }
    return error;
}

// Opens a new file of that name for reading and writing, refusing one that exists (a symbolic link
// of that name too, dangling or not, so no link is followed). Returns 0 or the error.
int OpenNewFile(const std::string& path, mode_t mode, int& fd) {
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    return fd < 0 ? errno : 0;
}

// Opens a new named temporary (as OpenNewFile) and locks it. Returns 0 or the error: EEXIST when
// another export's clean-up took the name between the two, for another name to be tried.
int OpenLockedPart(const std::string& name, int& fd) {
    const int error = OpenNewFile(name, 0666, fd);
    // Without locks on this file system the clean-up takes no file either.
    if (error != 0 || !LockFile(fd, true)) return error;
    struct stat ours {
    }, named{};
    if (::fstat(fd, &ours) == 0 && ::lstat(name.c_str(), &named) == 0 && SameFile(ours, named)) return 0;
    ::close(fd);
    fd = -1;
    return EEXIST;
}

// A name given or replaced in `folder` lasts only once the folder itself is on the disk. A file
// system that cannot flush a folder (EINVAL) keeps its names its own way. A folder that may be
// written but not read (a drop box, mode 0333) cannot be opened to be flushed: its whole file
// system is then, through the file (`fd`), which is in it. Nothing here is a failure: the file has
// its name already, and saying that nothing was written would be false.
void SyncFolder(const std::string& folder, int fd) {
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) {
        ::syncfs(fd);
        return;
    }
    while (::fsync(folderFd) != 0 && errno == EINTR) {
    }
    ::close(folderFd);
}

} // namespace

const char* SpecialFileKind(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return nullptr;
    if (S_ISFIFO(status.st_mode)) return "a FIFO";
    if (S_ISSOCK(status.st_mode)) return "a socket";
    if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode)) return "a device";
    return nullptr;
}

void ReleaseFifoReaders(const std::string& path) {
    // Opened for writing only once it is known to be a FIFO: opening a device can do things. A
    // link is followed: the reader waits on what it names.
    const int handle = ::open(path.c_str(), O_PATH | O_CLOEXEC);
    if (handle < 0) return;
    struct stat status {};
    if (::fstat(handle, &status) == 0 && S_ISFIFO(status.st_mode)) {
        // Non-blocking: with no reader waiting, the open fails at once (ENXIO).
        const int fd = ::open(DescriptorPath(handle).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) ::close(fd);
    }
    ::close(handle);
}

bool AllowTmpfile(bool allowed) {
    return TmpfileAllowed.exchange(allowed);
}

int CreateUnnamedFile(const std::string& dir, const std::string& name, std::string& usedName) {
    usedName.clear();
    if (TmpfileAllowed.load()) {
        // O_EXCL: this file is never to be linked anywhere.
        const int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0 || !NoTmpfileHere(errno)) return fd;
    }
    std::string path = dir + "/" + name;
    int fd = -1;
    // Someone else's file of that name is left as it is.
    if (OpenNewFile(path, 0600, fd) == EEXIST)
        MakeUnderFreshName(
            path, [&] { return dir + "/" + UniqueVariant(name); },
            [&](const std::string& variant) { return OpenNewFile(variant, 0600, fd); });
    if (fd < 0) return -1;
    UnlinkIfOurs(path, fd);
    usedName = path.substr(path.rfind('/') + 1);
    return fd;
}

TReplacingFile::TReplacingFile(std::string target) : FTarget(std::move(target)) {
    struct stat existing {};
    bool exists = false;
    if (FTarget.empty()) {
        FError = ENOENT;
        return;
    }
    if (::lstat(FTarget.c_str(), &existing) == 0) {
        if (S_ISLNK(existing.st_mode))
            FError = ELOOP;
        else if (S_ISDIR(existing.st_mode))
            FError = EISDIR;
        // A file the user made read-only is one not to be replaced, though its folder would allow it.
        else if (::faccessat(AT_FDCWD, FTarget.c_str(), W_OK, AT_EACCESS) != 0)
            FError = errno;
        if (FError != 0) return;
        exists = true;
    } else if (errno != ENOENT) {
        FError = errno;
        return;
    }
    const std::string folder = FolderOf(FTarget);
    RemoveLeftParts(folder);
    if (TmpfileAllowed.load()) {
        const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
        struct stat linkable {};
        // Linked into place from /proc at the end: without /proc, a named temporary it is. Locked
        // at once, for the moment it has a name before the rename.
        if (fd >= 0 && ::stat(DescriptorPath(fd).c_str(), &linkable) == 0) {
            FDescriptor = fd;
            LockFile(fd, false);
        } else if (fd >= 0) {
            ::close(fd);
        } else if (!NoTmpfileHere(errno)) {
            FError = errno;
        }
        if (FError != 0) return;
    }
    if (FDescriptor < 0) {
        // Created and registered are one step: no signal between the two leaves the name.
        TTemporaryFileCreation creation;
        int fd = -1;
        std::string path;
        FError = MakeUnderFreshName(
            path, [this] { return PartName(FTarget); },
            [&fd](const std::string& name) { return OpenLockedPart(name, fd); });
        if (FError != 0) return;
        struct stat made {};
        ::fstat(fd, &made);
        FDescriptor = fd;
        FTemporary = std::move(path);
        FTicket = creation.Publish(FTemporary.c_str(), made.st_dev, made.st_ino, nullptr);
    }
    if (exists) ::fchmod(FDescriptor, existing.st_mode & 0777);
}

TReplacingFile::~TReplacingFile() {
    Discard();
}

void TReplacingFile::Discard() {
    if (FDescriptor < 0) return;
    if (!FTemporary.empty()) UnlinkIfOurs(FTemporary, FDescriptor);
    ::close(FDescriptor);
    FDescriptor = -1;
    FTemporary.clear();
    // Withdrawn last: a signal in between finds the name gone, or someone else's, and leaves it.
    WithdrawTemporaryFile(FTicket);
}

int TReplacingFile::Commit() {
    if (FDescriptor < 0) return FError != 0 ? FError : EBADF;
    int error = 0;
    if (::fdatasync(FDescriptor) != 0) error = errno;
    if (error == 0 && FTemporary.empty()) {
        const std::string source = DescriptorPath(FDescriptor);
        // No file of that name: the complete file takes it in one step, and never had another.
        if (::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, FTarget.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            SyncFolder(FolderOf(FTarget), FDescriptor);
            ::close(FDescriptor);
            FDescriptor = -1;
            return 0;
        }
        if (errno != EEXIST) error = errno;
        // An existing file is replaced by a rename, which takes a name to rename from: one beside
        // it, published for the handlers for the moment it exists.
        if (error == 0) {
            TTemporaryFileCreation creation;
            std::string path;
            error = MakeUnderFreshName(
                path, [this] { return PartName(FTarget); },
                [&source](const std::string& name) {
                    return ::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0
                               ? 0
                               : errno;
                });
            if (error == 0) {
                struct stat made {};
                ::fstat(FDescriptor, &made);
                FTemporary = std::move(path);
                FTicket = creation.Publish(FTemporary.c_str(), made.st_dev, made.st_ino, nullptr);
            }
        }
    }
    // rename() replaces the name: a link that has taken it meanwhile is replaced, never followed.
    if (error == 0 && ::rename(FTemporary.c_str(), FTarget.c_str()) != 0) error = errno;
    if (error != 0) {
        Discard();
        return error;
    }
    FTemporary.clear(); // the name is the target's now
    WithdrawTemporaryFile(FTicket);
    SyncFolder(FolderOf(FTarget), FDescriptor);
    ::close(FDescriptor);
    FDescriptor = -1;
    return 0;
}

} // namespace skarnel
