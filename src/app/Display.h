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

// While the returned guard lives, a fatal message from Qt (its platform plugin failed) ends the
// program with one line on standard error and ExitNoDisplay, instead of Qt's abort; Qt's other
// messages meanwhile are held and passed on when the guard goes.
class TPlatformStartGuard {
public:
    TPlatformStartGuard();
    ~TPlatformStartGuard();
    TPlatformStartGuard(const TPlatformStartGuard&) = delete;
    TPlatformStartGuard& operator=(const TPlatformStartGuard&) = delete;
};

} // namespace skarnel
