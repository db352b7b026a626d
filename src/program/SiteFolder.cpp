#include "program/SiteFolder.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include <dirent.h>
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

int WriteAll(int descriptor, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(descriptor, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? errno : ENOSPC;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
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
        if (n <= 0 || (error = WriteAll(out, buffer.data(), static_cast<std::size_t>(n))) != 0) break;
    }
    // The copy keeps the time of the file it stands for: caches that know the old file stay valid.
    const timespec times[2] = {status.st_atim, status.st_mtim};
    if (error == 0 && ::futimens(out, times) != 0) error = errno;
    if (::close(out) != 0 && error == 0) error = errno;
    ::close(in);
    return error;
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
    int error = WriteAll(out, bytes.constData(), static_cast<std::size_t>(bytes.size()));
    if (::close(out) != 0 && error == 0) error = errno;
    return error;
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
    // What a SIGKILL left: folders of our pattern that carry our mark (or, once exchanged, the old
    // site's manifest).
    if (DIR* folder = ::opendir(FParent.c_str())) {
        std::vector<std::string> leftovers;
        while (const dirent* entry = ::readdir(folder)) {
            const std::string name = entry->d_name;
            if (!IsStagingName(name, FName)) continue;
            const std::string path = FParent + "/" + name;
            if (IsFolder(path) &&
                (Exists(path + "/" + SiteMakingMark) || Exists(path + "/skarnel-site.json")))
                leftovers.push_back(path);
        }
        ::closedir(folder);
        for (const std::string& path : leftovers)
            RemoveTree(path);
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

int TSiteStaging::Commit() {
    if (FPath.empty()) return EINVAL;
    if (::unlink((FPath + "/" + SiteMakingMark).c_str()) != 0) return errno;
    if (!Exists(FSite)) {
        if (::rename(FPath.c_str(), FSite.c_str()) != 0) return errno;
        FCommitted = true;
        return 0;
    }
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
    // The old site now has the folder's name being made: it goes.
    RemoveTree(FPath);
    return 0;
}

void TSiteStaging::Abandon() {
    if (!FPath.empty()) RemoveTree(FPath);
    FPath.clear();
}

} // namespace skarnel
