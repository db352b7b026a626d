// The split of a rectangle's row groups between threads, for the resampler's large rectangles.
#pragma once

#include "platform/Threads.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace skarnel {

// Set by SetResampleThreads (view/Color.h).
extern std::atomic<int> ResampleThreadCount; // 0: one a processor
extern std::atomic<std::size_t> ParallelResampleBytes;

inline int ResampleThreads() {
    const int set = ResampleThreadCount.load(std::memory_order_relaxed);
    if (set > 0) return set;
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// Runs body(first, last) over the row groups [0, groups): split between threads when the picture
// is large enough for the split to pay, else on the calling thread. Every group writes rows of its
// own, so the parts share nothing. A helper that cannot be started leaves its part to the calling
// thread.
template <class Body> void ForRowGroups(int groups, std::size_t pictureBytes, const Body& body) {
    const int threads = pictureBytes >= ParallelResampleBytes.load(std::memory_order_relaxed)
                            ? std::min(ResampleThreads(), groups)
                            : 1;
    if (threads <= 1) {
        body(0, groups);
        return;
    }
    std::vector<std::thread> helpers;
    helpers.reserve(static_cast<std::size_t>(threads - 1));
    int mine = threads; // parts a helper could not be started for stay here
    for (int t = 1; t < threads; ++t) {
        const int first = static_cast<int>(static_cast<long long>(groups) * t / threads);
        const int last = static_cast<int>(static_cast<long long>(groups) * (t + 1) / threads);
        std::thread helper;
        if (!TryStartThread(helper, [&body, first, last] { body(first, last); })) {
            mine = t;
            break;
        }
        helpers.push_back(std::move(helper));
    }
    body(0, static_cast<int>(static_cast<long long>(groups) / threads));
    if (mine < threads) body(static_cast<int>(static_cast<long long>(groups) * mine / threads), groups);
    for (std::thread& helper : helpers)
        helper.join();
}

} // namespace skarnel
