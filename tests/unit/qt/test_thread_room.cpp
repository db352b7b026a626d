// When the drawing threads start without probing for room first: only where no limit can refuse
// them. A wrong "ample" under a process limit would let Qt wait without end for a thread it cannot
// have (tests/desktop/thread_limit.sh runs the window under such limits through the probe).
#include "program/DrawingThreads.h"

#include <gtest/gtest.h>

namespace skarnel {
namespace {

TEST(ThreadRoom, AmpleOnlyWhenNoLimitComesNear) {
    struct Case {
        const char* Desc;
        long long ProcessLimit; // -1: unlimited
        long long SystemLimit;
        long long Tasks;
        bool GroupCapped;
        bool Ample;
    };
    const Case cases[] = {
        {"no process limit, a roomy system", -1, 100000, 300, false, true},
        {"a desktop's process limit", 60000, 100000, 300, false, true},
        {"ulimit -u 8", 8, 100000, 300, false, false},
        {"a process limit just above the tasks", 400, 100000, 300, false, false},
        {"the system's own limit near", -1, 1000, 300, false, false},
        {"a control group short of room", -1, 100000, 300, true, false},
        {"the task count unknown", -1, 100000, -1, false, false},
        {"the system's limit unknown", -1, -1, 300, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ThreadRoomIsAmple(c.ProcessLimit, c.SystemLimit, c.Tasks, c.GroupCapped, 7), c.Ample)
            << c.Desc;
}

} // namespace
} // namespace skarnel
