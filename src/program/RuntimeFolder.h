// The runtime folder of a run without XDG_RUNTIME_DIR (cron, ssh -X): Qt asks for one while it
// chooses its platform, makes $TMPDIR/runtime-<user> and leaves it there for good, with a warning.
#pragma once

#include "platform/SignalCleanup.h"

#include <string>

namespace skarnel {

// While this object lives, a run without XDG_RUNTIME_DIR has one of its own: an empty private
// folder made in $TMPDIR, or in /tmp when $TMPDIR cannot take it, which it removes at its end, and
// which a terminating signal removes as well. Qt then makes no folder of its own, and a folder of
// that name that was there before is never touched. Does nothing when XDG_RUNTIME_DIR is set, or
// when neither place can take the folder (Qt then does what it always did: Missing() says so).
// Environment changes: make it before any thread starts and before the application object, and
// let it outlive the application object.
class TPrivateRuntimeFolder {
public:
    TPrivateRuntimeFolder();
    ~TPrivateRuntimeFolder();
    TPrivateRuntimeFolder(const TPrivateRuntimeFolder&) = delete;
    TPrivateRuntimeFolder& operator=(const TPrivateRuntimeFolder&) = delete;

    // XDG_RUNTIME_DIR is not set, and no folder could be made for it.
    bool Missing() const { return FMissing; }

private:
    std::string FFolder;
    bool FMissing = false;
    TCleanupTicket FTicket;
};

// Keeps Qt's warnings about a runtime folder it cannot have off standard error (one line of Qt's
// own and a second that begins with ": "): they say nothing the user can act on, and the window
// works without one. Other messages go where they went. Install it before the application object.
void QuietRuntimeFolderWarnings();

} // namespace skarnel
