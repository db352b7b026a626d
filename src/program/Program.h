// The program's road from its command line to the window or the export: the arguments as Qt reads
// them, what a command line that runs nothing prints, the application object both runs start, the
// start-up work begun before the window exists, and the window's run.
#pragma once

#include "platform/TempBitmapFile.h"
#include "program/FontWarmup.h"
#include "world/WorldLoad.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace skarnel {

class TApplication;
class TFolderWatch;
class TMainForm;
struct TCommandLine;

// The version --version prints and the application object carries.
QString ProgramVersion();

// The program's arguments as Qt must see them (ArgumentsForQt), kept for as long as the application
// object lives: Qt holds on to the count and the array, and takes its own options out of them.
class TQtArguments {
public:
    TQtArguments(int count, const char* const* given);
    TQtArguments(const TQtArguments&) = delete;
    TQtArguments& operator=(const TQtArguments&) = delete;

    // As text in the locale's encoding, for the command line's parser and the display check.
    QStringList Text() const;
    // As Qt's constructor takes them: the count and the array, ended by a null.
    int& Count() { return FCount; }
    char** Values() { return FPointers.data(); }
    // One more argument, before the application object is made.
    void Append(const std::string& argument);

private:
    void PointAtArguments();

    std::vector<std::string> FArguments;
    std::vector<char*> FPointers;
    int FCount = 0;
};

// Prints what a command line that runs nothing prints: the help or the version on standard output,
// or its one error line. Returns its exit code; nothing for a command line that runs.
std::optional<int> AnswerWithoutRunning(const TCommandLine& commandLine);

// Makes the settings the command line asks for before anything runs: the largest map, and the world
// folder as the working directory. False, after one line, when the folder cannot be entered.
bool ApplySettings(const TCommandLine& commandLine);

// What a window asks of the threads to be had, besides the export's drawing.
struct TWindowThreads {
    // The threads Qt starts for the window on its own (ThreadsOfQtForWindow), left room for.
    int OfQt = 0;
    // The start-up's own threads that would begin before the application object.
    int OfOurs = 0;
    // Set before `beforeApplication` runs: whether there is room for both. Without it, ours begin
    // only after Qt's (RunWindow), and do their work on the calling thread when none is left.
    bool Spare = true;
};

// The application object of the window and of the export, on the platform `arguments` name: Qt's
// drawing threads first (when not one can be had the program ends at once, with its line; for a
// window, also when the threads Qt starts for it could not be had besides), then
// `beforeApplication`, then the application object (a platform that fails ends the program with
// one line, and so does a window's platform that could not start its event reader), then its
// identity: the name, the version, the desktop entry's name (the Wayland app id; the X11 window
// class "skarnel", "Skarnel") and the error box's title.
std::unique_ptr<TApplication> StartApplication(TQtArguments& arguments,
                                               const std::function<void()>& beforeApplication = nullptr,
                                               TWindowThreads* window = nullptr);

// The start-up work begun before the window exists, so that it overlaps Qt loading its platform
// and the window being built: the font configuration warmed and the window-free work
// (TWorldLoad) for a screen of the guessed depth, each on a thread of its own (or done here when
// none can be had). The work begins in the working directory, which must stay.
class TEarlyStartup {
public:
    explicit TEarlyStartup(int guessedScreenBits = 24);
    // Hands the work to the window, whose start-up sequence takes its results on its first showing.
    void HandTo(TMainForm& form);

private:
    TFontWarmup FFonts;
    std::unique_ptr<TWorldLoad> FWork;
};

// What the start-up test build adds to the window's run (tests/tools/startup_hook.cpp); the program
// has none.
struct TWindowHooks {
    // Installed before the start-up work begins: called on the work's thread once the temporary
    // bitmap is written (TTempBitmapFile::SetTestHook).
    TTempBitmapFile::TestHook AtTemporaryFile = nullptr;
    // Called on the GUI thread as soon as the application object exists, before the window: the way
    // for the hook above to reach the GUI thread, which may not have made the object yet when the
    // work reaches the file.
    void (*ApplicationStarted)(TApplication& application) = nullptr;
};

// The hooks this build passes to RunWindow: none in the program (program/NoWindowHooks.cpp); the start-up
// test build links its own in their place.
TWindowHooks WindowHooksOfThisBuild();

// The world folder's watch for a window's run (app/WorldWatcher): none for --no-reload or an
// export, and none, after one line on standard error, when the system gives none.
std::unique_ptr<TFolderWatch> WorldWatchFor(const TCommandLine& commandLine);

// The window's run in the working directory: the display checked, the start-up work begun as early
// as it safely can, the application object, the main window (and the place the command line names)
// and the message loop. Returns the exit code: 0, or ExitNoDisplay when no display can be opened.
int RunWindow(TQtArguments& arguments, const TCommandLine& commandLine, const TWindowHooks& hooks = {});

} // namespace skarnel
