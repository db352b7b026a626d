// The memory the system reports as available, read from /proc/meminfo.
#include "platform/Memory.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

namespace skarnel {

namespace {
std::atomic<long long> AvailableForTests{-1};
} // namespace

long long AvailableMemoryBytes() {
    const long long forced = AvailableForTests.load(std::memory_order_relaxed);
    if (forced >= 0) return forced;
    std::FILE* file = std::fopen("/proc/meminfo", "re");
    if (!file) return 0;
    long long kib = 0;
    char line[256];
    while (std::fgets(line, sizeof line, file))
        if (std::strncmp(line, "MemAvailable:", 13) == 0) {
            if (std::sscanf(line + 13, "%lld", &kib) != 1) kib = 0;
            break;
        }
    std::fclose(file);
    return kib * 1024;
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

} // namespace skarnel
