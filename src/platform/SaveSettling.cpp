// The quiet period after a change in the world folder.
#include "platform/SaveSettling.h"

#include <sys/stat.h>

namespace skarnel {

TFileState FileStateOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    return {true, static_cast<std::int64_t>(st.st_size),
            static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
            static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

void TSaveSettling::Take(const TFolderNews& news, TClock::time_point now, const TLook& look) {
    if (FGone) return;
    if (news.FolderGone) {
        // Whatever was waited for is dropped with the folder: the world shown stays.
        FGone = true;
        FPending = 0;
        FDue.reset();
        return;
    }
    FWriting = (FWriting & ~news.WriteClosed) | news.WriteOpen;
    if (news.Touched == 0) return;
    FPending |= news.Touched;
    FLastNews = now;
    LookAtFiles(look);
    FDue = now + QuietPeriod;
}

unsigned TSaveSettling::Settled(TClock::time_point now, const TLook& look) {
    if (!FDue || now < *FDue) return 0;
    // A writer with the file still open has more to write, unless it has been silent too long.
    if (FWriting & FPending) {
        const TClock::time_point patience = FLastNews + LongestWriterWait;
        if (now < patience) {
            FDue = patience;
            return 0;
        }
    }
    // News can be late or missing (a file system shared over the network tells nothing of another
    // machine's writes): the files themselves must have stood still over the period too.
    const std::vector<TFileState> before = FSeen;
    LookAtFiles(look);
    if (FSeen != before) {
        FDue = now + QuietPeriod;
        return 0;
    }
    const unsigned settled = FPending;
    FPending = 0;
    FWriting = 0;
    FDue.reset();
    return settled;
}

void TSaveSettling::LookAtFiles(const TLook& look) {
    for (std::size_t i = 0; i < FSeen.size(); ++i)
        FSeen[i] = look(i);
}

} // namespace skarnel
