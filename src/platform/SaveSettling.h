// When a save in the world folder has finished: the folder's news (FolderWatch.h) starts a quiet
// period, and the files it touched are handed on only once the period has passed with no more
// news, no writer left holding one open, and each file's size and time the same at its end as at
// its start. A half-written file is then never read, and a save made in several steps (a file
// truncated and written in parts, the map and then the places) is handed on once. The clock is
// passed in, so the decisions can be followed without waiting.
#pragma once

#include "platform/FolderWatch.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace skarnel {

// What a look at a file shows of a save: whether it is there, its size, its modification time and
// which file it is.
struct TFileState {
    bool Exists = false;
    std::int64_t Size = 0;
    std::int64_t ModifiedNs = 0;
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    bool operator==(const TFileState&) const = default;
};

// The file's state as stat() sees it (through a link); a file that cannot be looked at is missing.
TFileState FileStateOf(const std::string& path);

class TSaveSettling {
public:
    using TClock = std::chrono::steady_clock;
    // The state of the i-th file.
    using TLook = std::function<TFileState(std::size_t index)>;

    // How long the folder must be quiet before a save counts as finished.
    static constexpr std::chrono::milliseconds QuietPeriod{300};
    // How long a writer may hold a file open without writing to it before the save is taken as it
    // stands: a program that keeps its file open must not stop every reload.
    static constexpr std::chrono::milliseconds LongestWriterWait{3000};

    explicit TSaveSettling(std::size_t fileCount) : FSeen(fileCount) {}

    // News read at `now`: when it touches a file, the quiet period begins again, from the files'
    // states now.
    void Take(const TFolderNews& news, TClock::time_point now, const TLook& look);
    // When Settled must be asked next; nothing while no save is waited for, and once the folder has
    // gone.
    std::optional<TClock::time_point> Due() const { return FDue; }
    // The files whose save has finished by `now` (bit i for the i-th), no longer waited for; 0 when
    // it is not due yet or must be waited for again (Due has moved on).
    unsigned Settled(TClock::time_point now, const TLook& look);
    // The folder was removed, renamed or unmounted: nothing more is handed on.
    bool FolderGone() const { return FGone; }

private:
    void LookAtFiles(const TLook& look);

    std::vector<TFileState> FSeen;
    unsigned FPending = 0;
    unsigned FWriting = 0;
    TClock::time_point FLastNews{};
    std::optional<TClock::time_point> FDue;
    bool FGone = false;
};

} // namespace skarnel
