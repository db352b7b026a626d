// TPrefault: the pages faulted in ahead of a writer never change what it writes.
#include "platform/Prefault.h"
#include "platform/TBitmap.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

namespace skarnel {
namespace {

// The pages of a fresh store faulted in on another thread while the store is written front to back:
// what the writer wrote is what the store holds, whether the other thread is ahead, behind or
// stopped part-way, and on a store below the floor, where it does nothing.
TEST(TPrefault, NeverChangesWhatTheWriterWrites) {
    for (const std::size_t bytes : {TPrefault::Floor / 2, TPrefault::Floor, std::size_t{40} << 20}) {
        for (const bool stopEarly : {false, true}) {
            TBitmap bitmap;
            bitmap.Reshape(static_cast<int>(bytes / 4096), 1024, TPixelFormat::pf32bit);
            std::uint8_t* store = bitmap.ScanLine(0);
            const std::size_t size = bitmap.Stride() * 1024;
            const auto write = [&] {
                for (std::size_t i = 0; i < size; i += 61)
                    store[i] = static_cast<std::uint8_t>(i / 61 * 7);
            };
            {
                TPrefault ahead;
                ahead.Start(store, size);
                if (!stopEarly) write();
            } // stops the other thread, however far it got
            if (stopEarly) write();
            std::size_t wrong = 0;
            for (std::size_t i = 0; i < size; i += 61)
                wrong += store[i] != static_cast<std::uint8_t>(i / 61 * 7);
            EXPECT_EQ(wrong, 0u) << bytes << " bytes";
        }
    }
}

} // namespace
} // namespace skarnel
