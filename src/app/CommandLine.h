// The command line: `skarnel [FOLDER]`, --help and --version, read before any window exists so that
// the informational options need no display. Qt's own options are left for the application object.
#pragma once

#include <QString>
#include <QStringList>

namespace skarnel {

struct TCommandLine {
    enum class TAction { Run, ShowHelp, ShowVersion, Fail };
    TAction Action = TAction::Run;
    // The world folder to work in; empty for the working directory.
    QString WorldFolder;
    // The text to print: the help or version on standard output, one error line on standard error.
    QString Message;
};

// The exit code of a command line that cannot be followed.
inline constexpr int ExitUsage = 2;

// `arguments` as the program received them, its own name first. FOLDER is checked here: it must be
// a folder holding bigmap.jpg, or the path of a bigmap.jpg (whose folder is then the world folder).
TCommandLine ParseCommandLine(const QStringList& arguments, const QString& version);

} // namespace skarnel
