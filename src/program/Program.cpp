// The program's road from its command line to the window or the export.
#include "program/Program.h"

#include "app/MainUnit.h"
#include "app/WorldWatcher.h"
#include "platform/Memory.h"
#include "platform/Messages.h"
#include "platform/SignalCleanup.h"
#include "platform/TJPEGImage.h"
#include "program/CommandLine.h"
#include "program/Display.h"
#include "program/DrawingThreads.h"
#include "program/OpenAtPlace.h"
#include "program/RuntimeFolder.h"
#include "widgets/Application.h"

#include <QDir>
#include <QTimer>

#include <cstdio>

#ifndef SKARNEL_VERSION
#define SKARNEL_VERSION "0.0.0"
#endif

namespace skarnel {

QString ProgramVersion() {
    return QStringLiteral(SKARNEL_VERSION);
}

TQtArguments::TQtArguments(int count, const char* const* given) : FArguments(ArgumentsForQt(count, given)) {
    PointAtArguments();
}

QStringList TQtArguments::Text() const {
    QStringList text;
    for (const std::string& argument : FArguments)
        text.append(QString::fromLocal8Bit(argument.c_str()));
    return text;
}

void TQtArguments::Append(const std::string& argument) {
    FArguments.push_back(argument);
    PointAtArguments();
}

// The strings may have moved: the array is made again, whole.
void TQtArguments::PointAtArguments() {
    FPointers.clear();
    FPointers.reserve(FArguments.size() + 1);
    for (std::string& argument : FArguments)
        FPointers.push_back(argument.data());
    FPointers.push_back(nullptr);
    FCount = static_cast<int>(FArguments.size());
}

std::optional<int> AnswerWithoutRunning(const TCommandLine& commandLine) {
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
    case TCommandLine::TAction::Publish:
        break;
    }
    return std::nullopt;
}

namespace {

// The world folder as the command line gave it, made absolute against the directory the program
// started in (a link kept as a link): the watch follows it through that path. Empty: the working
// directory.
std::string& GivenWorldFolder() {
    static std::string folder;
    return folder;
}

} // namespace

bool ApplySettings(const TCommandLine& commandLine) {
    if (commandLine.MaxPixels) TJPEGImage::SetMaxMapPixels(*commandLine.MaxPixels);
    if (!commandLine.WorldFolder.isEmpty())
        GivenWorldFolder() = QDir(commandLine.WorldFolder).absolutePath().toLocal8Bit().toStdString();
    // The program names its files relative to the working directory: a world folder given on the
    // command line becomes it, exactly as if the program had been started there.
    if (!commandLine.WorldFolder.isEmpty() && !QDir::setCurrent(commandLine.WorldFolder)) {
        PrintErrorLine("cannot enter " + commandLine.WorldFolder.toLocal8Bit().toStdString());
        return false;
    }
    return true;
}

namespace {

// At once: Qt's pool, missing a thread, would wait for it at the end as well, and a window without
// its event reader would never be shown.
[[noreturn]] void EndWithoutThreads(const std::string& line) {
    PrintErrorLine(line);
    ExitRemovingTemporaryFiles(ExitNoThread);
}

// The start-up's threads that TEarlyStartup may begin: the fonts' warm-up, the start-up work and
// the pages it faults ahead.
constexpr int EarlyThreads = 3;

// Long after the first frame on the sample world, and before a user's first steps can be expected.
constexpr int StartupSettledMs = 500;

} // namespace

std::unique_ptr<TApplication> StartApplication(TQtArguments& arguments,
                                               const std::function<void()>& beforeApplication,
                                               TWindowThreads* window) {
    // Before any other thread: Qt must never wait for a thread it cannot have.
    if (window) {
        const TWindowThreadRoom room = StartDrawingThreadsForWindow(window->OfQt, window->OfOurs);
        if (!room.Failure.empty()) EndWithoutThreads(room.Failure);
        window->Spare = room.Spare;
    } else if (const std::string reason = StartDrawingThreads(); !reason.empty()) {
        EndWithoutThreads("cannot start a thread to draw with: " + reason);
    }
    if (beforeApplication) beforeApplication();
    std::optional<TPlatformStartGuard> platformStart(std::in_place);
    auto application = std::make_unique<TApplication>(arguments.Count(), arguments.Values());
    // Another process of the same user may have taken the room meanwhile.
    if (window && window->OfQt > 0 && platformStart->ThreadRefused())
        EndWithoutThreads(WindowThreadsMissing());
    platformStart.reset();
    QCoreApplication::setApplicationName(QStringLiteral("Skarnel"));
    QCoreApplication::setApplicationVersion(ProgramVersion());
    QGuiApplication::setDesktopFileName(QStringLiteral("org.skarnel.Skarnel"));
    application->SetTitle(QStringLiteral("Skarnel"));
    return application;
}

// The fonts' warm-up begins first (its member comes first), then the work.
TEarlyStartup::TEarlyStartup(int guessedScreenBits)
    : FWork(std::make_unique<TWorldLoad>(guessedScreenBits)) {}

void TEarlyStartup::HandTo(TMainForm& form) {
    form.TakeStartupWork(std::move(FWork));
}

std::unique_ptr<TFolderWatch> WorldWatchFor(const TCommandLine& commandLine) {
    if (!commandLine.Reload || commandLine.Action != TCommandLine::TAction::Run) return nullptr;
    // No watch to be had: the window runs as it would with --no-reload, and says nothing, so that a
    // window whose files do not change is the same with a watch or without.
    std::string failure;
    return WatchWorldFolder(failure, GivenWorldFolder());
}

int RunWindow(TQtArguments& arguments, const TCommandLine& commandLine, const TWindowHooks& hooks) {
    if (const QString missing = MissingDisplayMessage(arguments.Text()); !missing.isEmpty()) {
        PrintErrorLine(missing.toStdString());
        return ExitNoDisplay;
    }
    // Before any thread, and outliving the application object: the window leaves no folder of Qt's.
    const TPrivateRuntimeFolder runtimeFolder;
    if (runtimeFolder.Missing()) QuietRuntimeFolderWarnings();
    if (hooks.AtTemporaryFile) TTempBitmapFile::SetTestHook(hooks.AtTemporaryFile);
    // The world folder is watched before anything reads it: a save made while the window starts
    // is reloaded once the start-up has ended.
    std::unique_ptr<TFolderWatch> worldWatch = WorldWatchFor(commandLine);
    // The work that needs no window begins just before the application object, in the world
    // folder; the screen's depth is not known before the application object: a true-colour screen
    // is assumed. Without a session bus to be found, the helper libdbus forks to look for one must
    // not meet our threads: they begin once the application object has had it looked for.
    // Under a process limit, the threads Qt starts for the window come first: ours would take their
    // room, and Qt waits for its own without end. Ours then begin after the bus's connection has
    // started, and do their work here when no thread is left.
    std::optional<TEarlyStartup> early;
    const bool lookupForks = SessionBusLookupForks();
    TWindowThreads threads{ThreadsOfQtForWindow(arguments.Text()), EarlyThreads};
    const std::unique_ptr<TApplication> application = StartApplication(
        arguments,
        [&] {
            if (!lookupForks && threads.Spare) early.emplace();
        },
        &threads);
    if (hooks.ApplicationStarted) hooks.ApplicationStarted(*application);
    if (!early) {
        // The bridge's connection to the bus is a thread Qt waits for.
        if (!threads.Spare && threads.OfQt > 0 && !ThreadCanStart())
            EndWithoutThreads(WindowThreadsMissing());
        LookForSessionBusNow();
        early.emplace();
    }
    try {
        TMainForm mainForm;
        early->HandTo(mainForm);
        if (worldWatch) FollowWorldFolder(mainForm, std::move(worldWatch));
        if (commandLine.PlaceName) OpenAtPlace(mainForm, *commandLine.PlaceName);
        // The start-up's buffers are gone by then; what they leave free in the allocator goes back.
        QTimer::singleShot(StartupSettledMs, [] { ReturnFreeMemory(); });
        application->Run(mainForm);
    } catch (const std::exception& error) {
        ShowException(error);
    }
    return 0;
}

} // namespace skarnel
