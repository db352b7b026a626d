// The entry point: the command line read, then the window or the export (program/Program.h).
// Exit code 0 once the window has run (or ended by itself); 2 for a command line it cannot follow;
// 1 for an export or a publish that wrote nothing, or when no thread can be had for Qt to draw with (or, for
// the window, for Qt's event reader and session bus); 3 without a display; a terminating signal ends it with
// the signal's own status.
#include "platform/Memory.h"
#include "platform/SignalCleanup.h"
#include "program/CommandLine.h"
#include "program/Export.h"
#include "program/Program.h"
#include "program/Publish.h"

int main(int givenCount, char** given) {
    using namespace skarnel;
    // First of all, before any thread exists: whatever moment a signal ends the program in, the
    // temporary files of that moment go with it.
    InstallTerminationCleanup();
    KeepOneAllocatorArena();
    // The arguments as Qt reads them, from here on for everyone: what our parser believes of Qt's
    // options is what Qt does. Read before the application object: --help and --version must work
    // without a display.
    TQtArguments arguments(givenCount, given);
    const TCommandLine commandLine = ParseCommandLine(arguments.Text(), ProgramVersion(), arguments.Values());
    if (const std::optional<int> exitCode = AnswerWithoutRunning(commandLine)) return *exitCode;
    if (!ApplySettings(commandLine)) return ExitUsage;
    if (commandLine.Action == TCommandLine::TAction::Export) return RunExport(arguments, commandLine);
    if (commandLine.Action == TCommandLine::TAction::Publish) return RunPublish(arguments, commandLine);
    return RunWindow(arguments, commandLine, WindowHooksOfThisBuild());
}
