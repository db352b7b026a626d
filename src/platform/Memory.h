// The memory the system can give the program, as the decoder's header checks and --max-pixels
// weigh it.
#pragma once

namespace skarnel {

// MemAvailable of /proc/meminfo in bytes (what can be had without swapping); 0 when it cannot be
// read, which the callers take as "no bound known".
long long AvailableMemoryBytes();

// Makes every thread allocate from the one arena of the main thread, unless the user chose the
// arenas (MALLOC_ARENA_MAX, or GLIBC_TUNABLES naming arena_max). Our threads allocate little, but
// each arena of its own kept a few hundred kB resident for the whole run. Call before any thread
// starts.
void KeepOneAllocatorArena();

// Gives the allocator's free pages back to the system: for the end of the start-up, whose buffers
// (the decode's, the temporary bitmap's) are gone by then.
void ReturnFreeMemory();

// For the tests: makes AvailableMemoryBytes answer `bytes` (a negative number restores the
// system's answer). Returns the previous setting.
long long SetAvailableMemoryForTests(long long bytes);

} // namespace skarnel
