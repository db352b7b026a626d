// TPrefault: a store's fresh pages faulted in (prefaulted) on another thread, ahead of a writer that
// fills them front to back.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>

namespace skarnel {

// On a large picture the first write of each fresh page (the kernel zeroing it) cost about as much
// as decoding into it. Started on a store that is about to be filled front to back, this makes the
// kernel populate the store's pages on another thread, front to back, so that the writer finds them
// ready. The bytes themselves are never touched, so the two threads share no data; a kernel without
// the call, or a store below the floor, leaves the pages to the writer as before.
class TPrefault {
public:
    static constexpr std::size_t Floor = std::size_t{8} << 20;

    TPrefault() = default;
    // Stops at the next step and waits: the store may go once this is gone.
    ~TPrefault();
    TPrefault(const TPrefault&) = delete;
    TPrefault& operator=(const TPrefault&) = delete;

    // Once only; does nothing below Floor or when no thread can be had.
    void Start(std::uint8_t* store, std::size_t bytes);

private:
    std::atomic<bool> FStop{false};
    std::thread FThread;
};

} // namespace skarnel
