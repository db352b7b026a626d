// The entry point: the command line, the application object, the main window, the message loop.
// Exit code 0 once the window has run (or ended by itself); 2 for a command line it cannot follow;
// 1 for an export that wrote nothing; 3 without a display; a terminating signal ends it with the
// signal's own status.
#include "app/CommandLine.h"
#include "app/Display.h"
#include "app/Export.h"
#include "app/FontWarmup.h"
#include "app/MainUnit.h"
#include "app/OpenAtPlace.h"
#include "platform/Messages.h"
#include "platform/SignalCleanup.h"
#include "widgets/Application.h"

#include <QDir>

#include <cstdio>
#include <optional>

#ifdef SKARNEL_STARTUP_TEST_HOOK
namespace skarnel {
// The test build's stop at the temporary bitmap (tests/tools/startup_hook.cpp).
void InstallStartupTestHook();
} // namespace skarnel
#endif

#ifndef SKARNEL_VERSION
#define SKARNEL_VERSION "0.0.0"
#endif

int main(int argc, char** argv) {
    using namespace skarnel;
    // First of all, before any thread exists: whatever moment a signal ends the program in, the
    // temporary files of that moment go with it.
    InstallTerminationCleanup();
#ifdef SKARNEL_STARTUP_TEST_HOOK
    InstallStartupTestHook();
#endif
    // Read before the application object: --help and --version must work without a display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const TCommandLine commandLine = ParseCommandLine(arguments, QStringLiteral(SKARNEL_VERSION), argv);
    switch (commandLine.Action) {
    case TCommandLine::TAction::ShowHelp:
    case TCommandLine::TAction::ShowVersion:
        std::fputs(commandLine.Message.toLocal8Bit().constData(), stdout);
        return 0;
    case TCommandLine::TAction::Fail:
        std::fprintf(stderr, "%s\n", EscapeControls(commandLine.Message.toLocal8Bit().toStdString()).c_str());
        return ExitUsage;
    case TCommandLine::TAction::Run:
    case TCommandLine::TAction::Export:
        break;
    }
    if (commandLine.MaxPixels) TJPEGImage::SetMaxMapPixels(*commandLine.MaxPixels);
    // The program names its files relative to the working directory: a world folder given on the
    // command line becomes it, exactly as if the program had been started there.
    if (!commandLine.WorldFolder.isEmpty() && !QDir::setCurrent(commandLine.WorldFolder)) {
        PrintErrorLine("cannot enter " + commandLine.WorldFolder.toLocal8Bit().toStdString());
        return ExitUsage;
    }
    if (commandLine.Action == TCommandLine::TAction::Export) return RunExport(argc, argv, commandLine);

    if (const QString missing = MissingDisplayMessage(arguments); !missing.isEmpty()) {
        PrintErrorLine(missing.toStdString());
        return ExitNoDisplay;
    }
    // The work that needs no window starts here, in the world folder, and runs while Qt loads its
    // platform and the window is built; the window's start-up sequence takes its results. The
    // screen's depth is not known before the application object: a true-colour screen is assumed.
    const TFontWarmup fonts;
#ifdef SKARNEL_STARTUP_TEST_HOOK
    // The test build ends the program at the temporary file, exit() included, on the thread that
    // writes it: begun at the window's showing, the work runs while the GUI thread only waits for
    // it, instead of racing exit()'s destruction of Qt's globals while the application is built.
    std::unique_ptr<TStartupWork> startupWork;
#else
    auto startupWork = std::make_unique<TStartupWork>(24);
#endif

    std::optional<TPlatformStartGuard> platformStart(std::in_place);
    TApplication application(argc, argv);
    platformStart.reset();
    // The application's identity: the Wayland app id and the desktop entry's name, and the X11
    // window class ("skarnel", "Skarnel").
    QCoreApplication::setApplicationName(QStringLiteral("Skarnel"));
    QCoreApplication::setApplicationVersion(QStringLiteral(SKARNEL_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.skarnel.Skarnel"));
    application.SetTitle(QStringLiteral("Skarnel"));
    try {
        TMainForm mainForm;
        mainForm.TakeStartupWork(std::move(startupWork));
        if (commandLine.PlaceName) OpenAtPlace(mainForm, *commandLine.PlaceName);
        application.Run(mainForm);
    } catch (const std::exception& error) {
        ShowException(error);
    }
    return 0;
}
