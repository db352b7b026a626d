// The entry point: the command line, the application object, the main window, the message loop.
// Exit code 0 once the window has run (or ended by itself); 2 for a command line it cannot follow;
// 1 for an export that wrote nothing, or when no thread can be had for Qt to draw with; 3 without a
// display; a terminating signal ends it with the
// signal's own status.
#include "app/CommandLine.h"
#include "app/Display.h"
#include "app/DrawingThreads.h"
#include "app/Export.h"
#include "app/FontWarmup.h"
#include "app/MainUnit.h"
#include "app/OpenAtPlace.h"
#include "platform/Messages.h"
#include "platform/SignalCleanup.h"
#include "platform/TJPEGImage.h"
#include "widgets/Application.h"

#include <QDir>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#ifdef SKARNEL_STARTUP_TEST_HOOK
namespace skarnel {
// The test build's stop at the temporary bitmap (tests/tools/startup_hook.cpp).
void InstallStartupTestHook();
} // namespace skarnel
#endif

#ifndef SKARNEL_VERSION
#define SKARNEL_VERSION "0.0.0"
#endif

int main(int givenCount, char** given) {
    using namespace skarnel;
    // First of all, before any thread exists: whatever moment a signal ends the program in, the
    // temporary files of that moment go with it.
    InstallTerminationCleanup();
#ifdef SKARNEL_STARTUP_TEST_HOOK
    InstallStartupTestHook();
#endif
    // The arguments as Qt reads them, from here on for everyone: what our parser believes of Qt's
    // options is what Qt does.
    std::vector<std::string> qtArguments = ArgumentsForQt(givenCount, given);
    std::vector<char*> argumentPointers;
    argumentPointers.reserve(qtArguments.size() + 1);
    for (std::string& argument : qtArguments)
        argumentPointers.push_back(argument.data());
    argumentPointers.push_back(nullptr);
    int argc = static_cast<int>(qtArguments.size());
    char** argv = argumentPointers.data();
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
    if (commandLine.Action == TCommandLine::TAction::Run) {
        if (const QString missing = MissingDisplayMessage(arguments); !missing.isEmpty()) {
            PrintErrorLine(missing.toStdString());
            return ExitNoDisplay;
        }
    }
    // Before any other thread: Qt's drawing must never wait for a thread it cannot have.
    if (const std::string reason = StartDrawingThreads(); !reason.empty()) {
        PrintErrorLine("cannot start a thread to draw with: " + reason);
        // At once: Qt's pool, missing a thread, would wait for it at the end as well.
        ExitRemovingTemporaryFiles(ExitNoThread);
    }
    if (commandLine.Action == TCommandLine::TAction::Export) return RunExport(argc, argv, commandLine);

    // The work that needs no window starts here, in the world folder, and runs while Qt loads its
    // platform and the window is built; the window's start-up sequence takes its results. The
    // screen's depth is not known before the application object: a true-colour screen is assumed.
    // Without a session bus to be found, the helper libdbus forks to look for one must not meet
    // our threads: they start once the application object has had it looked for.
    std::optional<TFontWarmup> fonts;
    std::unique_ptr<TStartupWork> startupWork;
    const auto startWork = [&] {
        fonts.emplace();
#ifndef SKARNEL_STARTUP_TEST_HOOK
        // The test build ends the program at the temporary file, exit() included, on the thread
        // that writes it: begun at the window's showing, the work runs while the GUI thread only
        // waits for it, instead of racing exit()'s destruction of Qt's globals while the
        // application is built.
        startupWork = std::make_unique<TStartupWork>(24);
#endif
    };
    const bool lookupForks = SessionBusLookupForks();
    if (!lookupForks) startWork();

    std::optional<TPlatformStartGuard> platformStart(std::in_place);
    TApplication application(argc, argv);
    platformStart.reset();
    if (lookupForks) {
        LookForSessionBusNow();
        startWork();
    }
    // The application's identity: the Wayland app id and the desktop entry's name, and the X11
    // window class ("skarnel", "Skarnel").
    QCoreApplication::setApplicationName(QStringLiteral("Skarnel"));
    QCoreApplication::setApplicationVersion(QStringLiteral(SKARNEL_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.skarnel.Skarnel"));
    application.SetTitle(QStringLiteral("Skarnel"));
    try {
        TMainForm mainForm;
        mainForm.TakeStartupWork(std::move(startupWork));
#ifdef SKARNEL_STARTUP_TEST_HOOK
        // The test build holds the work at the temporary file for as long as a test needs, and may
        // end the program there with exit(), whose destruction of Qt's globals the GUI thread must
        // not meet while it draws a progress window: it only waits.
        mainForm.LoadProgressAfter.reset();
#endif
        if (commandLine.PlaceName) OpenAtPlace(mainForm, *commandLine.PlaceName);
        application.Run(mainForm);
    } catch (const std::exception& error) {
        ShowException(error);
    }
    return 0;
}
