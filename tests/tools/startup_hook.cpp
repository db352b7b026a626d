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
// it, or while it shows the progress window. So the work's thread never touches Qt on its own: what
// the GUI thread must do is handed to it as a queued call on the application object, at once when
// the object exists, else as soon as RunWindow hands it over. exit() destroys Qt's globals and runs
// only there, on the GUI thread, from its own event processing: the progress window the start-up
// shows while the work is held lets such calls through. The work waits in the hook meanwhile and
// touches nothing exit() destroys. A signal's handler or std::terminate ends the program without
// destroying anything, on whichever thread.
#include "app/Program.h"
#include "platform/Exceptions.h"
#include "platform/TempBitmapFile.h"
#include "widgets/Application.h"

#include <QApplication>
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
TApplication* Application = nullptr;  // guarded by GuiLock; set once the object exists
std::function<void()> PendingGuiCall; // guarded by GuiLock; asked for before the object existed

void PostToGuiThread(std::function<void()> call) {
    QMetaObject::invokeMethod(Application, std::move(call), Qt::QueuedConnection);
}

// Has the GUI thread run `call` from its event processing.
void OnGuiThread(std::function<void()> call) {
    const std::lock_guard guard(GuiLock);
    if (Application)
        PostToGuiThread(std::move(call));
    else
        PendingGuiCall = std::move(call);
}

void ApplicationStarted(TApplication& application) {
    const std::lock_guard guard(GuiLock);
    Application = &application;
    if (PendingGuiCall) PostToGuiThread(std::exchange(PendingGuiCall, nullptr));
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
