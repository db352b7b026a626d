// Runs the program's start-up in the working directory exactly as the program does (application
// object, main window, FormCreate on show) and, instead of entering the message loop, prints what
// came of it: the error box's messages, the picture shown, the elapsed time and the peak resident
// size. The limit measurements and the end-to-end tests read this; it needs no display.
#include "app/MainUnit.h"
#include "program/Program.h"
#include "widgets/Application.h"

#include <QElapsedTimer>

#include <cstdio>
#include <sys/resource.h>

int main(int argc, char** argv) {
    using namespace skarnel;
    QElapsedTimer clock;
    clock.start();
    TEarlyStartup early;
    TApplication application(argc, argv);
    application.SetTitle(QStringLiteral("Skarnel"));
    SetErrorBoxHook(
        [](const QString&, const QString& text) { std::printf("error: %s\n", qPrintable(text)); });
    {
        TMainForm form;
        early.HandTo(form);
        form.show(); // runs FormCreate
        const QSize shown = form.ImageMap->HasPicture() ? form.ImageMap->size() : QSize(0, 0);
        std::printf("picture: %d x %d\n", shown.width(), shown.height());
        std::printf("source: %d x %d\n", form.SourceBitmap ? form.SourceBitmap->Width() : 0,
                    form.SourceBitmap ? form.SourceBitmap->Height() : 0);
        std::printf("places: %d\n", form.CBLoc->count());
        std::printf("seconds: %.3f\n", static_cast<double>(clock.nsecsElapsed()) / 1e9);
    }
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("peak MB: %.0f\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
    return 0;
}
