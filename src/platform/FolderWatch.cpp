// The folder's inotify watch and the reading of its records.
#include "platform/FolderWatch.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include <sys/inotify.h>
#include <unistd.h>

namespace skarnel {

namespace {

// What a save can do to a file of the folder, and what can happen to the folder itself (removed,
// renamed; an unmount and the watch's end come unasked). A file made by link() or mknod is seen
// by IN_CREATE, a chmod or touch by IN_ATTRIB. Reads are not asked for: the program's own reading
// of the world must not look like a save.
constexpr std::uint32_t WatchedEvents = IN_CLOSE_WRITE | IN_MODIFY | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE |
                                        IN_DELETE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR |
                                        IN_EXCL_UNLINK;
constexpr std::uint32_t FolderEnded = IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED;
// After these, no writer of the name is left to wait for: it closed its file, or the name now
// belongs to another file or to none.
constexpr std::uint32_t WriterGone = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE;

// The index of the record's name among `names`, or -1. The kernel pads the name with zeros.
int NameIndex(const inotify_event& record, const char* name, const std::vector<std::string>& names) {
    if (record.len == 0) return -1;
    const std::size_t length = ::strnlen(name, record.len);
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i].size() == length && std::memcmp(names[i].data(), name, length) == 0)
            return static_cast<int>(i);
    return -1;
}

void Note(TFolderNews& news, const inotify_event& record, unsigned bit) {
    news.Touched |= bit;
    if (record.mask & IN_MODIFY) {
        news.WriteOpen |= bit;
        news.WriteClosed &= ~bit;
    }
    if (record.mask & WriterGone) {
        news.WriteClosed |= bit;
        news.WriteOpen &= ~bit;
    }
}

std::string WatchFailure(const char* call, int error) {
    if (call == std::string_view("inotify_init1") && error == EMFILE)
        return "the limit of inotify instances is reached (fs.inotify.max_user_instances)";
    if (error == ENOSPC) return "the limit of inotify watches is reached (fs.inotify.max_user_watches)";
    // strerror's buffer is shared between threads.
    char buffer[256];
    return std::string(call) + ": " + ::strerror_r(error, buffer, sizeof buffer);
}

} // namespace

TFolderNews FolderNewsOf(std::span<const std::byte> events, int watch,
                         const std::vector<std::string>& names) {
    TFolderNews news;
    std::size_t at = 0;
    while (at + sizeof(inotify_event) <= events.size()) {
        inotify_event record{};
        std::memcpy(&record, events.data() + at, sizeof record);
        const std::size_t end = at + sizeof record + record.len;
        if (end > events.size()) break;
        const auto* name = reinterpret_cast<const char*>(events.data() + at + sizeof record);
        at = end;
        if (record.mask & IN_Q_OVERFLOW) {
            // Which names the lost records touched is not known: all of them, to be safe.
            news.Touched = names.size() >= 32 ? ~0U : (1U << names.size()) - 1;
            continue;
        }
        if (record.wd != watch) continue;
        if (record.mask & FolderEnded) news.FolderGone = true;
        const int index = NameIndex(record, name, names);
        if (index >= 0) Note(news, record, 1U << index);
    }
    return news;
}

std::unique_ptr<TFolderWatch> TFolderWatch::Open(const std::string& folder, std::vector<std::string> names,
                                                 std::string& failure) {
    const int descriptor = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (descriptor < 0) {
        failure = WatchFailure("inotify_init1", errno);
        return nullptr;
    }
    const int watch = ::inotify_add_watch(descriptor, folder.c_str(), WatchedEvents);
    if (watch < 0) {
        failure = WatchFailure("inotify_add_watch", errno);
        ::close(descriptor);
        return nullptr;
    }
    return std::unique_ptr<TFolderWatch>(new TFolderWatch(descriptor, watch, folder, std::move(names)));
}

TFolderWatch::TFolderWatch(int descriptor, int watch, std::string folder, std::vector<std::string> names)
    : FDescriptor(descriptor), FWatch(watch), FFolder(std::move(folder)), FNames(std::move(names)) {}

TFolderWatch::~TFolderWatch() {
    ::close(FDescriptor);
}

// A read returns whole records only; the buffer holds at least one of the longest.
TFolderNews TFolderWatch::Read() {
    alignas(inotify_event) std::byte buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
    TFolderNews news;
    for (;;) {
        const ssize_t got = ::read(FDescriptor, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        const TFolderNews batch =
            FolderNewsOf(std::span(buffer, static_cast<std::size_t>(got)), FWatch, FNames);
        news.Touched |= batch.Touched;
        news.WriteOpen = (news.WriteOpen & ~batch.WriteClosed) | batch.WriteOpen;
        news.WriteClosed = (news.WriteClosed & ~batch.WriteOpen) | batch.WriteClosed;
        news.FolderGone = news.FolderGone || batch.FolderGone;
    }
    return news;
}

} // namespace skarnel
