/*
 * Keeps one process-wide flag that sends later thread starts to their fallbacks.
 */
#include "platform/Threads.h"

#include <atomic>

namespace skarnel {

namespace {
std::atomic<bool> Refused{false};
} // namespace

bool ThreadStartsRefused() {
    // Relaxed order suffices: the flag publishes no other data.
    return Refused.load(std::memory_order_relaxed);
}

void RefuseThreadStarts(bool refuse) {
    Refused.store(refuse, std::memory_order_relaxed);
}

} // namespace skarnel
