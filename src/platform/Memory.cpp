// The memory the program may have: the system's, its control group's and its address space's.
#include "platform/Memory.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <linux/magic.h>
#include <sys/statfs.h>

#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

namespace skarnel {

namespace {

std::atomic<long long> AvailableForTests{-1};
std::mutex SourcesMutex;
TMemorySources SourcesForTests; // guarded by SourcesMutex

// A group's limit past this is no limit: v1 writes "unlimited" as the largest page multiple.
constexpr long long NoLimit = 1LL << 60;

// The number after `key` on the line of `file` that begins with it, times `unit`; -1 when absent.
long long FieldOf(const std::string& file, const std::string& key, long long unit = 1) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, key.size(), key) == 0) {
            char* end = nullptr;
            const long long value = std::strtoll(line.c_str() + key.size(), &end, 10);
            return end == line.c_str() + key.size() || value < 0 ? -1 : value * unit;
        }
    return -1;
}

// The whole of a one-number file ("max" and the like give -1).
long long NumberIn(const std::string& file) {
    std::ifstream in(file);
    std::string text;
    if (!(in >> text) || text.find_first_not_of("0123456789") != std::string::npos) return -1;
    return std::strtoll(text.c_str(), nullptr, 10);
}

// The group's path and each above it, up to the file system's root ("" for the root itself): in
// a container the path the process sees may lie outside the group file system it has mounted, whose
// root is then its own group.
std::vector<std::string> GroupAndAbove(std::string path) {
    std::vector<std::string> groups;
    while (!path.empty() && path.back() == '/')
        path.pop_back();
    while (true) {
        groups.push_back(path);
        const std::size_t slash = path.rfind('/');
        if (path.empty() || slash == std::string::npos) break;
        path.erase(slash);
    }
    return groups;
}

// The least room of the process's control group and the groups above it, or -1 for none known.
long long ControlGroupRoom(const TMemorySources& sources) {
    std::ifstream in(sources.Proc + "/self/cgroup");
    std::string line;
    long long room = -1;
    const auto take = [&room](long long limit, long long used, long long dropped) {
        if (limit < 0 || limit >= NoLimit || used < 0) return;
        const long long left = std::max(0LL, limit - std::max(0LL, used - std::max(0LL, dropped)));
        room = room < 0 ? left : std::min(room, left);
    };
    while (std::getline(in, line)) {
        // "ID:CONTROLLERS:PATH"; v2's one line is "0::PATH".
        const std::size_t first = line.find(':');
        const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos) continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string path = line.substr(second + 1);
        if (line.compare(0, first, "0") == 0 && controllers.empty()) {
            for (const std::string& group : GroupAndAbove(path)) {
                const std::string folder = sources.Cgroups + group;
                take(NumberIn(folder + "/memory.max"), NumberIn(folder + "/memory.current"),
                     FieldOf(folder + "/memory.stat", "inactive_file "));
            }
            continue;
        }
        std::stringstream list(controllers);
        std::string controller;
        bool memory = false;
        while (std::getline(list, controller, ','))
            memory = memory || controller == "memory";
        if (!memory) continue;
        for (const std::string& group : GroupAndAbove(path)) {
            const std::string folder = sources.Cgroups + "/memory" + group;
            long long dropped = FieldOf(folder + "/memory.stat", "total_inactive_file ");
            if (dropped < 0) dropped = FieldOf(folder + "/memory.stat", "inactive_file ");
            take(NumberIn(folder + "/memory.limit_in_bytes"), NumberIn(folder + "/memory.usage_in_bytes"),
                 dropped);
        }
    }
    return room;
}

// The address-space limit less the address space in use, or -1 for no limit.
long long AddressSpaceRoom(const TMemorySources& sources) {
    rlim_t limit = RLIM_INFINITY;
    if (sources.AddressSpaceLimit) {
        limit = *sources.AddressSpaceLimit;
    } else {
        rlimit own{};
        if (::getrlimit(RLIMIT_AS, &own) == 0) limit = own.rlim_cur;
    }
    if (limit == RLIM_INFINITY || limit >= static_cast<rlim_t>(NoLimit)) return -1;
    const long long used = FieldOf(sources.Proc + "/self/status", "VmSize:", 1024);
    if (used < 0) return -1;
    return std::max(0LL, static_cast<long long>(limit) - used);
}

} // namespace

TMemoryRoom AvailableMemory(const TMemorySources& sources) {
    TMemoryRoom room;
    const auto consider = [&room](long long bytes, TMemoryBound bound) {
        if (bytes < 0) return;
        if (room.Bound == TMemoryBound::None || bytes < room.Bytes) room = {bytes, bound};
    };
    const long long forced = AvailableForTests.load(std::memory_order_relaxed);
    consider(forced >= 0 ? forced : FieldOf(sources.Proc + "/meminfo", "MemAvailable:", 1024),
             TMemoryBound::System);
    if (forced >= 0) return room;
    consider(ControlGroupRoom(sources), TMemoryBound::ControlGroup);
    consider(AddressSpaceRoom(sources), TMemoryBound::AddressSpace);
    return room;
}

TMemoryRoom AvailableMemory() {
    TMemorySources sources;
    {
        const std::lock_guard lock(SourcesMutex);
        sources = SourcesForTests;
    }
    return AvailableMemory(sources);
}

long long AvailableMemoryBytes() {
    return AvailableMemory().Bytes;
}

bool HeldInMemory(const std::string& folder) {
    struct statfs fs {};
    if (::statfs(folder.c_str(), &fs) != 0) return false;
    return fs.f_type == TMPFS_MAGIC || fs.f_type == RAMFS_MAGIC;
}

void KeepOneAllocatorArena() {
#ifdef M_ARENA_MAX
    // NOLINTBEGIN(concurrency-mt-unsafe): called by main() before any other thread exists.
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    if (std::getenv("MALLOC_ARENA_MAX") || (tunables && std::strstr(tunables, "arena_max"))) return;
    mallopt(M_ARENA_MAX, 1);
    // NOLINTEND(concurrency-mt-unsafe)
#endif
}

void ReturnFreeMemory() {
#if __has_include(<malloc.h>)
    malloc_trim(0);
#endif
}

long long SetAvailableMemoryForTests(long long bytes) {
    return AvailableForTests.exchange(bytes < 0 ? -1 : bytes, std::memory_order_relaxed);
}

TMemorySources SetMemorySourcesForTests(const TMemorySources& sources) {
    const std::lock_guard lock(SourcesMutex);
    return std::exchange(SourcesForTests, sources);
}

} // namespace skarnel
