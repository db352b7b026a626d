// The program's build: the window's run has no test hooks. The start-up test build links
// tests/tools/startup_hook.cpp in this file's place, with the same main().
#include "program/Program.h"

namespace skarnel {

TWindowHooks WindowHooksOfThisBuild() {
    return {};
}

} // namespace skarnel
