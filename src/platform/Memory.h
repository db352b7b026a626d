// The memory the system can give the program, as the decoder's header checks and --max-pixels
// weigh it.
#pragma once

namespace skarnel {

// MemAvailable of /proc/meminfo in bytes (what can be had without swapping); 0 when it cannot be
// read, which the callers take as "no bound known".
long long AvailableMemoryBytes();

// For the tests: makes AvailableMemoryBytes answer `bytes` (a negative number restores the
// system's answer). Returns the previous setting.
long long SetAvailableMemoryForTests(long long bytes);

} // namespace skarnel
