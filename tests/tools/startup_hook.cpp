// The program's test build: the program's own main() and start-up order, with these hooks in place
// of none (src/program/NoWindowHooks.cpp). SKARNEL_TEST_AT_TEMP_FILE decides what happens once the
// temporary bitmap is written:
//   pause   print "temporary file: /proc/PID/fd/N in FOLDER" on standard error and wait there for
//           a signal (the file has no name: /proc is the way to it)
//   close   close the main window from the GUI thread (the program then ends by itself)
//   throw   print "throwing" and fail the start-up step with an exception (the error box follows)
//   exit    end the program with exit(5) while the work holds the file open, from the GUI thread:
//           a thread other than the file's owner
//   abort   end it with std::terminate, as an exception that escapes a thread does
// SKARNEL_TEST_END_LOAD=HOW:WHERE holds the start-up work at WHERE until it is asked to end, and
// ends the load from the progress window once that window shows, with real events:
//   WHERE   decode (a tenth of the map decoded), temporary (the temporary bitmap written, about
//           to be read back), stuck (there, but deaf to the request to end, as a long write of
//           the file is) or end (the places read, the work's last step: the end is given as soon
//           as the request is on its way, not waited for); "holding the load at WHERE" is
//           printed on standard error
//   HOW     cancel (a click on Cancel; at end, queued behind the work's end), escape (the Escape
//           key), close (the window closed), destroy (the window system's DestroyNotify for the
//           window, as a window manager that destroys it sends) or wait (nothing: whatever ends
//           the load comes from outside, as another client destroying the window)
//
// The work may reach the file before the application object exists, while the GUI thread builds
// it, or while it shows the progress window. So the work's thread never touches Qt: it leaves what
// the GUI thread must do under a lock, and the GUI thread, given the application object by
// RunWindow, looks for it from its event processing. exit() destroys Qt's globals and runs only
// there, on the GUI thread: the progress window the start-up shows while the work is held lets the
// timer's events through. The work waits in the hook meanwhile and touches nothing exit()
// destroys. A signal's handler or std::terminate ends the program without destroying anything, on
// whichever thread.
#include "app/LoadProgress.h"
#include "platform/Exceptions.h"
#include "platform/TempBitmapFile.h"
#include "program/Program.h"
#include "widgets/Application.h"
#include "world/WorldLoad.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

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

// SKARNEL_TEST_END_LOAD, read by main()'s thread before any other thread exists.
std::string EndLoadHow;
std::string EndLoadWhere;
TWorldLoad::TStep EndLoadAt = TWorldLoad::TStep::Done;
std::atomic<bool> EndLoadAsked{false};
// At end: the click is on its way, and the work may end.
std::atomic<bool> EndLoadPosted{false};

// What the X server sends a client when a window of its was destroyed, handed to the application's
// native event filters as xcb hands it over.
void DestroyNotifyFor(QWidget& window) {
    struct {
        std::uint8_t ResponseType = 17; // XCB_DESTROY_NOTIFY
        std::uint8_t Pad = 0;
        std::uint16_t Sequence = 1;
        std::uint32_t Event = 0;
        std::uint32_t Window = 0;
        std::uint32_t Rest[5]{};
    } event;
    event.Event = event.Window = static_cast<std::uint32_t>(window.winId());
    qintptr result = 0;
    QAbstractEventDispatcher::instance()->filterNativeEvent("xcb_generic_event_t", &event, &result);
}

// Once the progress window shows, ends the load from it as the user would.
void EndLoadFromProgressWindow() {
    OnGuiThread([] {
        TLoadProgress* window = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* progress = dynamic_cast<TLoadProgress*>(widget); progress && progress->isVisible())
                window = progress;
        if (!window) return EndLoadFromProgressWindow(); // looked for again on the next tick
        if (EndLoadWhere == "end") {
            // Behind the work's end: the click waits in the queue while the work ends.
            QMetaObject::invokeMethod(
                window, [window] { QTest::mouseClick(window->findChild<QPushButton*>(), Qt::LeftButton); },
                Qt::QueuedConnection);
            EndLoadPosted = true;
        } else if (EndLoadHow == "destroy") {
            DestroyNotifyFor(*window);
        } else if (EndLoadHow == "cancel") {
            QTest::mouseClick(window->findChild<QPushButton*>(), Qt::LeftButton);
        } else if (EndLoadHow == "escape") {
            QWidget* focus = window->focusWidget();
            QTest::keyClick(focus ? focus : window, Qt::Key_Escape);
        } else {
            window->close();
        }
    });
}

void AtStep(TWorldLoad::TStep step, int decodedPermille, const std::atomic<bool>& cancelled) {
    if (step != EndLoadAt || (step == TWorldLoad::TStep::Decode && decodedPermille < 100)) return;
    if (!EndLoadAsked.exchange(true)) {
        std::fprintf(stderr, "holding the load at %s\n", EndLoadWhere.c_str());
        std::fflush(stderr);
        if (EndLoadHow != "wait") EndLoadFromProgressWindow();
    }
    if (EndLoadWhere == "end") {
        while (!EndLoadPosted)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return;
    }
    while (EndLoadWhere == "stuck" || !cancelled.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

} // namespace

TWindowHooks WindowHooksOfThisBuild() {
    if (const char* endLoad = std::getenv("SKARNEL_TEST_END_LOAD")) {
        const std::string value = endLoad;
        const std::size_t colon = value.find(':');
        EndLoadHow = value.substr(0, colon);
        EndLoadWhere = colon == std::string::npos ? "" : value.substr(colon + 1);
        EndLoadAt = EndLoadWhere == "decode" ? TWorldLoad::TStep::Decode
                    : EndLoadWhere == "end"  ? TWorldLoad::TStep::Done
                                             : TWorldLoad::TStep::ReadTemporary;
        TWorldLoad::SetTestHook(AtStep);
    }
    return {.AtTemporaryFile = AtTemporaryFile, .ApplicationStarted = ApplicationStarted};
}

} // namespace skarnel
