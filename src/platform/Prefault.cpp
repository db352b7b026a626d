// The prefaulting thread: madvise(MADV_POPULATE_WRITE) a huge page at a time, stopped on request.
#include "platform/Prefault.h"

#include "platform/Threads.h"

#include <algorithm>
#include <sys/mman.h>
#include <unistd.h>

namespace skarnel {

namespace {

// A huge page at a time: the stores of large pictures are made of them, and a step that size keeps
// the thread ahead of a decoder without one call per small page.
constexpr std::size_t Step = std::size_t{2} << 20;

void Populate(std::uint8_t* store, std::size_t bytes, const std::atomic<bool>& stop) {
#ifdef MADV_POPULATE_WRITE
    // madvise takes a page-aligned start: from the first whole page on (the stores of large
    // pictures begin on one; a part page before it is left to the writer).
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto skip = static_cast<std::size_t>(
        (page - (reinterpret_cast<std::uintptr_t>(store) & (page - 1))) & (page - 1));
    if (skip >= bytes) return;
    std::uint8_t* const begin = store + skip;
    const std::size_t total = bytes - skip;
    for (std::size_t done = 0; done < total && !stop.load(std::memory_order_relaxed); done += Step) {
        // EINVAL: a kernel without the call. Any other failure (no memory now) leaves the rest to the
        // writer, which meets it on its own.
        if (::madvise(begin + done, std::min(Step, total - done), MADV_POPULATE_WRITE) != 0) return;
    }
#else
    (void)store;
    (void)bytes;
    (void)stop;
#endif
}

} // namespace

TPrefault::~TPrefault() {
    FStop.store(true, std::memory_order_relaxed);
    if (FThread.joinable()) FThread.join();
}

void TPrefault::Start(std::uint8_t* store, std::size_t bytes) {
    if (FThread.joinable() || !store || bytes < Floor) return;
    // No thread: the writer faults the pages in itself.
    TryStartThread(FThread, [this, store, bytes] { Populate(store, bytes, FStop); });
}

} // namespace skarnel
