// The folder a site is made in, beside the one it replaces, and the one step that puts it in place:
// a reader of the site's folder sees the old site or the new one, never half of one.
#pragma once

#include <QByteArray>
#include <QString>

#include <string>

namespace skarnel {

// The file inside a folder being made that says this program made it (with the folder's name
// pattern, what lets a later publish remove a folder a SIGKILL left behind).
inline constexpr const char* SiteMakingMark = ".skarnel-making";

class TSiteStaging {
public:
    // `site`: the absolute path of the site's folder, which need not exist.
    explicit TSiteStaging(std::string site);
    // Removes the folder being made unless it has been put in place.
    ~TSiteStaging();
    TSiteStaging(const TSiteStaging&) = delete;
    TSiteStaging& operator=(const TSiteStaging&) = delete;

    // Removes what earlier publishes into the same site left beside it (a kill in the middle), then
    // makes the new folder `.NAME.skarnel-XXXXXX` beside the site with its mark. 0, or the error.
    int Begin();
    const std::string& Path() const { return FPath; }
    // Flushes the folder's files to the disk, then puts it in the site's place in one step (a rename,
    // or an exchange with the old site, which is then removed) and flushes that. 0, or the error, with the
    // old site where it was.
    int Commit();
    // Removes the folder being made now (a failure, a signal).
    void Abandon();

private:
    std::string FSite, FParent, FName, FPath;
    bool FCommitted = false;
};

// Whether `name` is one of the folders a publish into the site named `siteName` makes beside it.
bool IsStagingName(const std::string& name, const std::string& siteName);

// Removes a folder and everything in it, following no link. 0, or the first error.
int RemoveTree(const std::string& path);

// Writes `bytes` to a new file at `path` (readable by all, as the umask allows). 0, or the error.
int WriteNewFile(const std::string& path, const QByteArray& bytes);

// A new file written a piece at a time; every call returns 0 or the first error.
class TNewFile {
public:
    explicit TNewFile(const std::string& path);
    ~TNewFile();
    TNewFile(const TNewFile&) = delete;
    TNewFile& operator=(const TNewFile&) = delete;
    int Append(const QByteArray& bytes);
    int Close();

private:
    int FDescriptor;
    int FError = 0;
};

// Gives `to` the file at `from`: a hard link, or where the file system has none, a copy with the
// same modification time. 0, or the error.
int LinkOrCopy(const std::string& from, const std::string& to);

} // namespace skarnel
