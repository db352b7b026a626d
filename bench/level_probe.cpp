// What a large map costs past the start-up, in the working directory's world, measured in a process of
// its own so that the peak resident size is the map's alone (no display needed):
//   level_probe levels              starts as the program does, then zooms in one step at a time to
//                                   the last level, each step painted; prints how many levels were
//                                   reached with no error (level 0 included), the pixels painting
//                                   computed and the peak resident size;
//   level_probe firststep           starts as the program does, runs its message loop for 0.3 s (a
//                                   user's first clicks come no sooner), zooms in step by step to
//                                   level 5, then times the first step into level 6 as the window
//                                   takes it (the handler and the painted viewport), and then warm
//                                   steps from 5 into 6; prints the first and the warm steps' median
//                                   in ms. In a process of its own: nothing of level 6 (its markers,
//                                   its labels' pixels, the allocator's pages) is there before;
//   level_probe export LEVEL FILE   the program's --export of LEVEL to FILE (the writer's format
//                                   from the name), then the peak resident size.
#include "app/MainUnit.h"
#include "platform/Memory.h"
#include "program/CommandLine.h"
#include "program/Export.h"
#include "program/Program.h"
#include "widgets/Application.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

using namespace skarnel;

double PeakMegabytes() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void RunMessageLoopFor(int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

double Milliseconds(const QElapsedTimer& clock) {
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

// The step into level 6 from level 5, painted, in ms.
double StepIntoSix(TMainForm& form) {
    QElapsedTimer clock;
    clock.start();
    form.ZoomButtonClick(form.ToolButtonZoomIn);
    QCoreApplication::processEvents();
    return Milliseconds(clock);
}

int FirstStep(int argc, char** argv) {
    // As the entry point does before the application object.
    KeepOneAllocatorArena();
    TEarlyStartup early;
    TApplication application(argc, argv);
    application.SetTitle(QStringLiteral("Skarnel"));
    SetErrorBoxHook(
        [](const QString&, const QString& text) { std::printf("error: %s\n", qPrintable(text)); });
    TMainForm form;
    early.HandTo(form);
    form.show(); // runs FormCreate
    RunMessageLoopFor(300);
    while (form.ZoomIndex < ZoomLevelCount - 2) {
        form.ZoomButtonClick(form.ToolButtonZoomIn);
        QCoreApplication::processEvents();
    }
    const double first = StepIntoSix(form);
    constexpr int WarmSteps = 21;
    std::vector<double> warm;
    for (int i = 0; i < WarmSteps; ++i) {
        form.ZoomButtonClick(form.ToolButtonZoomOut);
        QCoreApplication::processEvents();
        warm.push_back(StepIntoSix(form));
    }
    std::sort(warm.begin(), warm.end());
    if (form.ZoomIndex != ZoomLevelCount - 1) return 1;
    std::printf("first ms: %.3f\nwarm ms: %.3f\n", first, warm[warm.size() / 2]);
    return 0;
}

int Levels(int argc, char** argv) {
    TEarlyStartup early;
    TApplication application(argc, argv);
    application.SetTitle(QStringLiteral("Skarnel"));
    int errors = 0;
    SetErrorBoxHook([&errors](const QString&, const QString& text) {
        ++errors;
        std::printf("error: %s\n", qPrintable(text));
    });
    int reached = 0;
    std::uint64_t pixels = 0;
    {
        TMainForm form;
        early.HandTo(form);
        form.show(); // runs FormCreate
        QCoreApplication::processEvents();
        if (errors == 0 && form.ImageMap->HasPicture()) {
            reached = 1;
            for (int level = 1; level < ZoomLevelCount; ++level) {
                form.ZoomButtonClick(form.ToolButtonZoomIn);
                QCoreApplication::processEvents();
                if (errors != 0 || form.ZoomIndex != level) break;
                ++reached;
            }
        }
        pixels = form.ImageMap->PixelsComputed();
        std::printf("source: %d x %d\n", form.SourceBitmap ? form.SourceBitmap->Width() : 0,
                    form.SourceBitmap ? form.SourceBitmap->Height() : 0);
    }
    std::printf("levels: %d\n", reached);
    std::printf("pixels computed: %llu\n", static_cast<unsigned long long>(pixels));
    std::printf("peak MB: %.0f\n", PeakMegabytes());
    return reached == ZoomLevelCount ? 0 : 1;
}

int Export(char** argv) {
    const QStringList arguments{QStringLiteral("skarnel"), QStringLiteral("--export"),
                                QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3])};
    const TCommandLine commandLine = ParseCommandLine(arguments, QStringLiteral("bench"));
    if (commandLine.Action != TCommandLine::TAction::Export) {
        std::fprintf(stderr, "%s\n", qPrintable(commandLine.Message));
        return 2;
    }
    TQtArguments programOnly(1, argv);
    const int code = RunExport(programOnly, commandLine);
    std::printf("exit: %d\n", code);
    std::printf("peak MB: %.0f\n", PeakMegabytes());
    return code;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "levels") == 0) return Levels(argc, argv);
    if (argc == 2 && std::strcmp(argv[1], "firststep") == 0) return FirstStep(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "export") == 0) return Export(argv);
    std::fprintf(stderr,
                 "usage: level_probe levels | level_probe firststep | level_probe export LEVEL FILE\n");
    return 2;
}
