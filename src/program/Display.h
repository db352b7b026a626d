// Whether the program can open a display, asked before the application object exists: without
// one, Qt would end the program with an abort and several lines of its own.
#pragma once

#include <QStringList>

namespace skarnel {

// The exit code when no display can be opened.
inline constexpr int ExitNoDisplay = 3;

// The one line to print (without "skarnel: ") when the platform asked for (-platform, or
// QT_QPA_PLATFORM, or Qt's default) needs a display and neither DISPLAY nor WAYLAND_DISPLAY is
// set; empty when the program may go on. A -display option counts as a display.
QString MissingDisplayMessage(const QStringList& arguments);

// The threads Qt starts on its own for a window on the platform asked for, and waits for without
// end when one cannot be had: the display's event reader and the session bus's connection (the
// accessibility bridge looks for the bus). None for a platform without a display.
int ThreadsOfQtForWindow(const QStringList& arguments);

// Whether looking for the session bus may make libdbus fork a helper process: no address in
// DBUS_SESSION_BUS_ADDRESS (or one that lists an autolaunch), and no bus socket of this user's in
// the runtime folder. Qt's accessibility bridge looks for the bus when the first widget changes,
// and a child forked while another thread holds a lock (the allocator's, under a sanitizer) can
// stay stuck before it runs the helper, and the program with it. Read before any thread starts.
bool SessionBusLookupForks();
// The same decision from the two variables' values (null when unset) and whether `socketPath` is
// a socket of this user's.
bool SessionBusLookupForks(const char* address, const char* runtimeFolder, bool (*isOwnSocket)(const char*));

// Has the platform's accessibility bridge look for the session bus now, on this thread, so that a
// helper it forks meets none of the program's threads at work: only Qt's drawing pool exists then,
// idle, since nothing has been drawn yet. Needs the application object.
void LookForSessionBusNow();

// While the returned guard lives, a fatal message from Qt (its platform plugin failed) ends the
// program with one line on standard error and ExitNoDisplay, instead of Qt's abort; Qt's other
// messages meanwhile are held and passed on when the guard goes.
class TPlatformStartGuard {
public:
    TPlatformStartGuard();
    ~TPlatformStartGuard();
    // Whether Qt said meanwhile that it could not start a thread (the display's event reader,
    // without which no event would ever arrive).
    bool ThreadRefused() const;
    TPlatformStartGuard(const TPlatformStartGuard&) = delete;
    TPlatformStartGuard& operator=(const TPlatformStartGuard&) = delete;
};

} // namespace skarnel
