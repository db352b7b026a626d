// The program's test build: main() calls this first, and SKARNEL_TEST_AT_TEMP_FILE decides what
// happens once the temporary bitmap is written:
//   pause   print "temporary file: PATH" on standard error and wait there for a signal
//   close   close the main window (the start-up then goes on and the program ends by itself)
//   throw   print "throwing" and fail the start-up step with an exception (the error box follows)
#include "platform/Exceptions.h"
#include "platform/TempBitmapFile.h"

#include <QApplication>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace skarnel {

namespace {

int AtTemporaryFile(const std::string& path) {
    const char* mode = std::getenv("SKARNEL_TEST_AT_TEMP_FILE");
    if (!mode) return 0;
    if (std::strcmp(mode, "pause") == 0) {
        std::fprintf(stderr, "temporary file: %s\n", path.c_str());
        std::fflush(stderr);
        for (;;)
            ::pause();
    }
    if (std::strcmp(mode, "close") == 0) {
        for (QWidget* window : QApplication::topLevelWidgets())
            window->close();
        return 0;
    }
    if (std::strcmp(mode, "throw") == 0) {
        std::fprintf(stderr, "throwing\n");
        std::fflush(stderr);
        throw EInvalidGraphic("Injected failure");
    }
    return 0;
}

} // namespace

void InstallStartupTestHook() {
    TTempBitmapFile::SetTestHook(AtTemporaryFile);
}

} // namespace skarnel
