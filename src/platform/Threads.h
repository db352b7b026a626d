// Every thread the program starts goes through here, so that the rule for a thread that cannot be
// had lives in one place: the work is then done by the calling thread, and what the user sees is
// what a run on one thread shows. A system gives no thread under a process limit (ulimit -u, a
// container's pids limit) or without memory for a stack.
#pragma once

#include <future>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>

namespace skarnel {

// Whether thread starts are refused as a system at its limit refuses them (for the tests of the
// fallbacks, which cannot count on a limit they are allowed to set).
bool ThreadStartsRefused();
void RefuseThreadStarts(bool refuse);

// Starts `work` on a new thread held by `thread`; false, with nothing started and `work` untouched,
// when no thread can be had. The caller then does the work itself, now or where it would have
// waited for the thread.
template <class Work> bool TryStartThread(std::thread& thread, Work&& work) {
    if (ThreadStartsRefused()) return false;
    try {
        thread = std::thread(std::forward<Work>(work));
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

// Starts `work` on a new thread held by `thread`, or does it here and now when none can be had.
template <class Work> void StartOrRunHere(std::thread& thread, Work&& work) {
    if (!TryStartThread(thread, work)) work();
}

// The result of `work`, computed on a new thread; when none can be had, computed by the thread
// that asks the future for it (a deferred future), so the result is the same either way.
template <class Work> std::future<std::invoke_result_t<std::decay_t<Work>>> StartAsync(Work&& work) {
    if (!ThreadStartsRefused()) {
        try {
            return std::async(std::launch::async, work);
        } catch (const std::system_error&) {
        }
    }
    return std::async(std::launch::deferred, std::forward<Work>(work));
}

} // namespace skarnel
