// The memory the program may have, as the decoder's header checks and --max-pixels weigh it.
#pragma once

#include <optional>
#include <string>

#include <sys/resource.h>

namespace skarnel {

// What bounds the memory the program may have.
enum class TMemoryBound {
    None,         // nothing could be read: no bound known
    System,       // what the system can give without swapping (MemAvailable of /proc/meminfo)
    ControlGroup, // the room the process's control group leaves (a container's --memory)
    AddressSpace, // the headroom under the address-space limit (ulimit -v, prlimit --as)
};

struct TMemoryRoom {
    long long Bytes = 0; // 0 when Bound is None
    TMemoryBound Bound = TMemoryBound::None;
};

// Where the figures are read: the system's own places, or files of the tests standing in for them.
struct TMemorySources {
    std::string Proc = "/proc";             // meminfo, self/cgroup, self/status
    std::string Cgroups = "/sys/fs/cgroup"; // the control groups' file system (v1: its memory folder)
    // The address-space limit (RLIMIT_AS); RLIM_INFINITY for none, nothing for the process's own.
    std::optional<rlim_t> AddressSpaceLimit;
};

// The smallest room of three: the system's MemAvailable; the room of the process's control group
// and of every group above it (v2: memory.max less the memory in use, v1: memory.limit_in_bytes
// less memory.usage_in_bytes), where the memory in use does not count the file cache the group's
// own reclaim drops first (its inactive files, as the usual working-set figure leaves them out);
// and the address-space limit less the address space the process has (VmSize). A source that
// cannot be read, or sets no bound, is left out.
TMemoryRoom AvailableMemory(const TMemorySources& sources);
TMemoryRoom AvailableMemory();

// AvailableMemory().Bytes: 0 when no bound is known, which the callers take as "no bound".
long long AvailableMemoryBytes();

// Whether a file written in `folder` is held in memory (tmpfs, ramfs): a temporary bitmap there
// costs its size in memory beside the map.
bool HeldInMemory(const std::string& folder);

// Makes every thread allocate from the one arena of the main thread, unless the user chose the
// arenas (MALLOC_ARENA_MAX, or GLIBC_TUNABLES naming arena_max). Our threads allocate little, but
// each arena of its own kept a few hundred kB resident for the whole run. Call before any thread
// starts.
void KeepOneAllocatorArena();

// Gives the allocator's free pages back to the system: for the end of the start-up, whose buffers
// (the decode's, the temporary bitmap's) are gone by then.
void ReturnFreeMemory();

// For the tests: makes AvailableMemory answer `bytes` as the system's room (a negative number
// restores the system's answer). Returns the previous setting.
long long SetAvailableMemoryForTests(long long bytes);

// For the tests: the sources AvailableMemory reads when given none (the system's own once more
// for TMemorySources{}). Returns the previous ones.
TMemorySources SetMemorySourcesForTests(const TMemorySources& sources);

} // namespace skarnel
