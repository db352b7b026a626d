#include "program/SiteFolder.h"

#include "platform/Files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace skarnel {

namespace {

constexpr const char* StagingInfix = ".skarnel-";
constexpr std::size_t StagingSuffix = 6; // mkdtemp's XXXXXX

bool IsFolder(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool Exists(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

int CopyFile(const std::string& from, const std::string& to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0) return errno;
    struct stat status {};
    if (::fstat(in, &status) != 0) {
        const int error = errno;
        ::close(in);
        return error;
    }
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        return error;
    }
    int error = 0;
    std::vector<char> buffer(std::size_t{1} << 16);
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error = errno;
        if (n <= 0 || (error = WriteAllBytes(out, buffer.data(), static_cast<std::size_t>(n))) != 0) break;
    }
    // The copy keeps the time of the file it stands for: caches that know the old file stay valid.
    const timespec times[2] = {status.st_atim, status.st_mtim};
    if (error == 0 && ::futimens(out, times) != 0) error = errno;
    if (::close(out) != 0 && error == 0) error = errno;
    ::close(in);
    return error;
}

// Removes a folder this program made beside a site, its mark last: a kill in the middle leaves a
// folder the next publish still knows as its own.
void RemoveMarked(const std::string& path) {
    // Never through a link: what took the folder's name by an exchange is removed, not followed.
    if (!IsFolder(path)) {
        ::unlink(path.c_str());
        return;
    }
    std::vector<std::string> entries;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(path, error))
        if (entry.path().filename() != SiteMakingMark) entries.push_back(entry.path().string());
    for (const std::string& entry : entries)
        RemoveTree(entry);
    ::unlink((path + "/" + SiteMakingMark).c_str());
    ::rmdir(path.c_str());
}

} // namespace

bool IsStagingName(const std::string& name, const std::string& siteName) {
    const std::string prefix = "." + siteName + StagingInfix;
    return name.size() == prefix.size() + StagingSuffix && name.compare(0, prefix.size(), prefix) == 0;
}

int RemoveTree(const std::string& path) {
    std::error_code error;
    std::filesystem::remove_all(path, error); // links are removed, never followed
    return error.value();
}

int WriteNewFile(const std::string& path, const QByteArray& bytes) {
    const int out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (out < 0) return errno;
    int error = WriteAllBytes(out, bytes.constData(), static_cast<std::size_t>(bytes.size()));
    if (::close(out) != 0 && error == 0) error = errno;
    return error;
}

TNewFile::TNewFile(const std::string& path)
    : FDescriptor(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666)) {
    if (FDescriptor < 0) FError = errno;
}

TNewFile::~TNewFile() {
    if (FDescriptor >= 0) ::close(FDescriptor);
}

int TNewFile::Append(const QByteArray& bytes) {
    if (FError == 0)
        FError = WriteAllBytes(FDescriptor, bytes.constData(), static_cast<std::size_t>(bytes.size()));
    return FError;
}

int TNewFile::Close() {
    if (FDescriptor >= 0 && ::close(FDescriptor) != 0 && FError == 0) FError = errno;
    FDescriptor = -1;
    return FError;
}

int LinkOrCopy(const std::string& from, const std::string& to) {
    if (::link(from.c_str(), to.c_str()) == 0) return 0;
    // No hard links here (another file system, one without them, a limit on links): a copy.
    if (errno == EEXIST || errno == ENOENT || errno == ENOSPC || errno == EDQUOT) return errno;
    return CopyFile(from, to);
}

TSiteStaging::TSiteStaging(std::string site) : FSite(std::move(site)) {
    while (FSite.size() > 1 && FSite.back() == '/')
        FSite.pop_back();
    const std::size_t slash = FSite.rfind('/');
    FParent = slash == 0 ? "/" : FSite.substr(0, slash);
    FName = FSite.substr(slash + 1);
}

TSiteStaging::~TSiteStaging() {
    if (!FCommitted) Abandon();
}

int TSiteStaging::Begin() {
    // What a SIGKILL left: folders of our pattern that carry our mark or a site's manifest, and
    // empty ones (killed before the mark was made).
    {
        std::vector<std::string> leftovers;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(FParent, error))
            if (IsStagingName(entry.path().filename().string(), FName) && IsFolder(entry.path().string()))
                leftovers.push_back(entry.path().string());
        for (const std::string& path : leftovers) {
            // An old site killed after the exchange, before it was marked: marked now.
            if (!Exists(path + "/" + SiteMakingMark) && Exists(path + "/skarnel-site.json"))
                WriteNewFile(path + "/" + SiteMakingMark, QByteArray());
            if (Exists(path + "/" + SiteMakingMark))
                RemoveMarked(path);
            else
                ::rmdir(path.c_str()); // only while empty
        }
    }
    std::string pattern = FParent + "/." + FName + StagingInfix + "XXXXXX";
    if (!::mkdtemp(pattern.data())) return errno;
    FPath = pattern;
    // mkdtemp's folder is the owner's alone; a site is for everyone to read, as the umask allows.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(FPath.c_str(), 0777 & ~mask);
    return WriteNewFile(FPath + "/" + SiteMakingMark, QByteArray());
}

namespace {

// The new site's files reach the disk before its name does: after a power cut DIR holds the old
// site or the whole new one, never names of tiles whose bytes were still in memory. One syncfs
// flushes the thousands of tiles at once, where a flush of each would wait on each.
int FlushFolderFileSystem(const std::string& folder) {
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (descriptor < 0) return errno;
    const int error = ::syncfs(descriptor) == 0 ? 0 : errno;
    ::close(descriptor);
    return error;
}

// The rename itself outlives a power cut once the parent folder is flushed; a parent that cannot
// be opened for it (a drop box) keeps what syncfs already wrote, and the site is in place anyway.
void FlushParent(const std::string& parent) {
    const int descriptor = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return;
    ::fsync(descriptor);
    ::close(descriptor);
}

} // namespace

int TSiteStaging::Commit() {
    if (FPath.empty()) return EINVAL;
    if (const int error = FlushFolderFileSystem(FPath); error != 0) return error;
    if (::unlink((FPath + "/" + SiteMakingMark).c_str()) != 0) return errno;
    struct stat status {};
    if (::lstat(FSite.c_str(), &status) != 0) {
        if (errno != ENOENT) return errno;
        if (::rename(FPath.c_str(), FSite.c_str()) != 0) return errno;
        FCommitted = true;
        FlushParent(FParent);
        return 0;
    }
    // Something else has taken the site's name since the command line was read (a link, a file):
    // it is neither replaced nor followed.
    if (!S_ISDIR(status.st_mode)) return S_ISLNK(status.st_mode) ? ELOOP : ENOTDIR;
    if (::renameat2(AT_FDCWD, FPath.c_str(), AT_FDCWD, FSite.c_str(), RENAME_EXCHANGE) != 0) {
        const int error = errno;
        if (error != EINVAL && error != ENOSYS) return error;
        // A file system that cannot exchange: the old site steps aside, then the new one takes its
        // name; for a moment between the two renames there is no site.
        std::string aside = FParent + "/." + FName + StagingInfix + "XXXXXX";
        if (!::mkdtemp(aside.data())) return errno;
        if (::rename(FSite.c_str(), aside.c_str()) != 0) {
            const int failed = errno;
            ::rmdir(aside.c_str());
            return failed;
        }
        if (::rename(FPath.c_str(), FSite.c_str()) != 0) {
            const int failed = errno;
            ::rename(aside.c_str(), FSite.c_str());
            return failed;
        }
        FPath = aside;
    }
    FCommitted = true;
    FlushParent(FParent);
    // The old site now has the name of the folder being made: marked as ours, it goes.
    WriteNewFile(FPath + "/" + SiteMakingMark, QByteArray());
    RemoveMarked(FPath);
    return 0;
}

void TSiteStaging::Abandon() {
    if (!FPath.empty()) RemoveMarked(FPath);
    FPath.clear();
}

} // namespace skarnel
