// The program's test build: the program's own main() and start-up order, with these hooks in place
// of none (src/app/NoWindowHooks.cpp). SKARNEL_TEST_AT_TEMP_FILE decides what happens once the
// temporary bitmap is written:
//   pause   print "temporary file: /proc/PID/fd/N in FOLDER" on standard error and wait there for
//           a signal (the file has no name: /proc is the way to it)
//   close   close the main window from the GUI thread (the program then ends by itself)
//   throw   print "throwing" and fail the start-up step with an exception (the error box follows)
//   exit    end the program with exit(5) while the work holds the file open, from the GUI thread:
//           a thread other than the file's owner
//   abort   end it with std::terminate, as an exception that escapes a thread does
//
// The work may reach the file before the application object exists, while the GUI thread builds
// it, or while it shows the progress window. So the work's thread never touches Qt: it leaves what
// the GUI thread must do under a lock, and the GUI thread, given the application object by
// RunWindow, looks for it from its event processing. exit() destroys Qt's globals and runs only
// there, on the GUI thread: the progress window the start-up shows while the work is held lets the
// timer's events through. The work waits in the hook meanwhile and touches nothing exit()
// destroys. A signal's handler or std::terminate ends the program without destroying anything, on
// whichever thread.
#include "app/Program.h"
#include "platform/Exceptions.h"
#include "platform/TempBitmapFile.h"
#include "widgets/Application.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <mutex>
#include <utility>

#include <unistd.h>

namespace skarnel {

namespace {

std::mutex GuiLock;
std::function<void()> PendingGuiCall; // guarded by GuiLock

// Has the GUI thread run `call` from its event processing.
void OnGuiThread(std::function<void()> call) {
    const std::lock_guard guard(GuiLock);
    PendingGuiCall = std::move(call);
}

// From the moment the application object exists, the GUI thread looks for a call every few
// milliseconds. Qt's own hand-over between threads (a queued call) goes through locks that
// ThreadSanitizer cannot see, so the call crosses under a lock of ours instead.
void ApplicationStarted(TApplication& application) {
    auto* timer = new QTimer(&application);
    QObject::connect(timer, &QTimer::timeout, timer, [] {
        std::function<void()> call;
        {
            const std::lock_guard guard(GuiLock);
            call = std::exchange(PendingGuiCall, nullptr);
        }
        if (call) call();
    });
    timer->start(5);
}

[[noreturn]] void HoldHere() {
    for (;;)
        ::pause();
}

int AtTemporaryFile(const std::string& folder, int descriptor) {
    const char* mode = std::getenv("SKARNEL_TEST_AT_TEMP_FILE");
    if (!mode) return 0;
    if (std::strcmp(mode, "pause") == 0) {
        std::fprintf(stderr, "temporary file: /proc/%d/fd/%d in %s\n", static_cast<int>(::getpid()),
                     descriptor, folder.c_str());
        std::fflush(stderr);
        HoldHere();
    }
    if (std::strcmp(mode, "close") == 0) {
        OnGuiThread([] {
            for (QWidget* window : QApplication::topLevelWidgets())
                window->close();
        });
        return 0;
    }
    if (std::strcmp(mode, "throw") == 0) {
        std::fprintf(stderr, "throwing\n");
        std::fflush(stderr);
        throw EInvalidGraphic("Injected failure");
    }
    if (std::strcmp(mode, "exit") == 0) {
        OnGuiThread([] { std::exit(5); });
        HoldHere();
    }
    if (std::strcmp(mode, "abort") == 0) std::terminate();
    return 0;
}

} // namespace

TWindowHooks WindowHooksOfThisBuild() {
    return {.AtTemporaryFile = AtTemporaryFile, .ApplicationStarted = ApplicationStarted};
}

} // namespace skarnel
