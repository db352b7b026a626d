// The two ways the program makes a file with no name: O_TMPFILE, and a name removed at once where
// the file system has no O_TMPFILE. Tests of unnamed files run each way.
#pragma once

#include "platform/UnnamedFile.h"

#include <gtest/gtest.h>

namespace skarnel::test {

struct Way {
    const char* desc;
    bool tmpfile;
};
inline constexpr Way Ways[] = {{"O_TMPFILE", true}, {"without O_TMPFILE", false}};

// Makes files one way while it lives, and names the way in any failure meanwhile.
class WayGuard {
public:
    explicit WayGuard(const Way& way)
        : FTrace(__FILE__, __LINE__, way.desc), FPrevious(AllowTmpfile(way.tmpfile)) {}
    ~WayGuard() { AllowTmpfile(FPrevious); }
    WayGuard(const WayGuard&) = delete;
    WayGuard& operator=(const WayGuard&) = delete;

private:
    testing::ScopedTrace FTrace;
    bool FPrevious;
};

} // namespace skarnel::test
