// The export's runtime folder: Qt asks for one while it chooses its platform, and without
// XDG_RUNTIME_DIR (cron, ssh) it makes $TMPDIR/runtime-<user> and leaves it there for good.
#pragma once

#include "platform/SignalCleanup.h"

#include <string>

namespace skarnel {

// While this object lives, a run without XDG_RUNTIME_DIR has one of its own: an empty private
// folder made in $TMPDIR (or /tmp), which it removes at its end, and which a terminating signal
// removes as well. Qt then makes no folder of its own, and a folder of that name that was there
// before is never touched. Does nothing when XDG_RUNTIME_DIR is set or the folder cannot be made
// (Qt then does what it always did). Environment changes: make it before any thread starts and
// before the application object, and let it outlive the application object.
class TPrivateRuntimeFolder {
public:
    TPrivateRuntimeFolder();
    ~TPrivateRuntimeFolder();
    TPrivateRuntimeFolder(const TPrivateRuntimeFolder&) = delete;
    TPrivateRuntimeFolder& operator=(const TPrivateRuntimeFolder&) = delete;

private:
    std::string FFolder;
    TCleanupTicket FTicket;
};

} // namespace skarnel
