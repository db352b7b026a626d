// The program's test build: main() calls this first, and SKARNEL_TEST_AT_TEMP_FILE decides what
// happens once the temporary bitmap is written:
//   pause   print "temporary file: /proc/PID/fd/N in FOLDER" on standard error and wait there for
//           a signal (the file has no name: /proc is the way to it)
//   close   close the main window once the message loop runs (the program then ends by itself)
//   throw   print "throwing" and fail the start-up step with an exception (the error box follows)
//   exit    end the program with exit(5) there, as a thread other than the file's owner might
//   abort   end it with std::terminate, as an exception that escapes a thread does
#include "platform/Exceptions.h"
#include "platform/TempBitmapFile.h"

#include <QApplication>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include <unistd.h>

namespace skarnel {

namespace {

int AtTemporaryFile(const std::string& folder, int descriptor) {
    const char* mode = std::getenv("SKARNEL_TEST_AT_TEMP_FILE");
    if (!mode) return 0;
    if (std::strcmp(mode, "pause") == 0) {
        std::fprintf(stderr, "temporary file: /proc/%d/fd/%d in %s\n", static_cast<int>(::getpid()),
                     descriptor, folder.c_str());
        std::fflush(stderr);
        for (;;)
            ::pause();
    }
    if (std::strcmp(mode, "close") == 0) {
        // The file is written by the start-up work's thread, which may run before the application
        // object exists: the windows are closed on the GUI thread, by its message loop.
        QCoreApplication* application = nullptr;
        while (!(application = QCoreApplication::instance()))
            ::usleep(1000);
        QMetaObject::invokeMethod(
            application,
            [] {
                for (QWidget* window : QApplication::topLevelWidgets())
                    window->close();
            },
            Qt::QueuedConnection);
        return 0;
    }
    if (std::strcmp(mode, "throw") == 0) {
        std::fprintf(stderr, "throwing\n");
        std::fflush(stderr);
        throw EInvalidGraphic("Injected failure");
    }
    if (std::strcmp(mode, "exit") == 0) std::exit(5);
    if (std::strcmp(mode, "abort") == 0) std::terminate();
    return 0;
}

} // namespace

void InstallStartupTestHook() {
    TTempBitmapFile::SetTestHook(AtTemporaryFile);
}

} // namespace skarnel
