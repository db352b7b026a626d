// Changes to a few named files of one folder, as Linux's inotify reports them: the descriptor to
// wait on, and what its events say once read. The folder is watched, not the files: a save may put
// a new file in place of the old (written aside, then renamed over it) as well as rewrite it where
// it is, and a watch on a file follows that file, not its name.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace skarnel {

// What a batch of the folder's events says. Bit i of each mask stands for the i-th name watched.
struct TFolderNews {
    // Written, replaced, removed, made again, or its mode or times changed.
    unsigned Touched = 0;
    // Written to, and not closed since within the batch: a writer may still have it open.
    unsigned WriteOpen = 0;
    // Closed after writing, replaced or removed, after any write of the batch: no writer of ours to
    // wait for.
    unsigned WriteClosed = 0;
    // The folder itself was removed, renamed, or its file system unmounted: the watch has ended.
    bool FolderGone = false;
};

// Reads `events`, a whole number of inotify records of the watch `watch`, for `names`. A record of
// another watch is passed over; a lost queue (the kernel's queue overflowed) touches every name.
TFolderNews FolderNewsOf(std::span<const std::byte> events, int watch, const std::vector<std::string>& names);

class TFolderWatch {
public:
    // Watches `folder` for changes to `names` (no more than an unsigned has bits). Null when the
    // system gives no watch (a limit on inotify's instances or watches reached, no right to read
    // the folder); `failure` then says why, in a few words.
    static std::unique_ptr<TFolderWatch> Open(const std::string& folder, std::vector<std::string> names,
                                              std::string& failure);
    ~TFolderWatch();
    TFolderWatch(const TFolderWatch&) = delete;
    TFolderWatch& operator=(const TFolderWatch&) = delete;

    // Readable when events wait; never blocks a read.
    int Descriptor() const { return FDescriptor; }
    const std::string& Folder() const { return FFolder; }
    const std::vector<std::string>& Names() const { return FNames; }
    // The path of the i-th name, for a look at the file.
    std::string PathOf(std::size_t index) const { return FFolder + '/' + FNames[index]; }

    // Every event waiting, read without waiting for more, and what they say together.
    TFolderNews Read();

private:
    TFolderWatch(int descriptor, int watch, std::string folder, std::vector<std::string> names);

    int FDescriptor;
    int FWatch;
    std::string FFolder;
    std::vector<std::string> FNames;
};

} // namespace skarnel
