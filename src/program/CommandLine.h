// The command line: `skarnel [FOLDER]`, --place, --export, --publish, --max-pixels, --no-reload,
// --help and --version, read before any window exists so that the informational options and the export need
// no display. Qt's own options are left for the application object.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <vector>

namespace skarnel {

struct TCommandLine {
    enum class TAction { Run, Export, Publish, ShowHelp, ShowVersion, Fail };
    TAction Action = TAction::Run;
    // The world folder to work in; empty for the working directory.
    QString WorldFolder;
    // The text to print: the help or version on standard output, one error line on standard error.
    QString Message;
    // --export: the zoom level, the picture file made absolute against the working directory the
    // program was started in (the world folder becomes the working directory later), and the
    // writer's format for its extension.
    int ExportLevel = 0;
    QString ExportFile;
    QByteArray ExportFormat;
    // --publish: the site's folder, made absolute against the working directory the program was
    // started in, and the title its page shows (--title; empty: the world folder's name).
    QString PublishFolder;
    QString PublishTitle;
    // --place: the name's bytes, compared with the places' names as Go compares them.
    std::optional<QByteArray> PlaceName;
    // --max-pixels: the largest map to open, in pixels (TJPEGImage::SetMaxMapPixels).
    std::optional<long long> MaxPixels;
    // The window reloads the world when its files are saved; --no-reload turns it off.
    bool Reload = true;
};

// The exit code of a command line that cannot be followed.
inline constexpr int ExitUsage = 2;
// The exit code of an export that wrote no picture.
inline constexpr int ExitExportFailed = 1;
// The exit code when Qt cannot be given a thread to draw with: the window cannot be shown, nor a
// picture written.
inline constexpr int ExitNoThread = 1;

// The program's arguments as Qt must see them, and as ParseCommandLine then takes them: a Qt option
// written "-name=value" (which we accept) becomes "-name" and "value" where Qt reads only that form,
// so the platform, display or title we believe in is the one Qt uses.
std::vector<std::string> ArgumentsForQt(int argc, const char* const* argv);

// `arguments` as the program received them, its own name first. FOLDER is checked here: it must be
// a folder holding bigmap.jpg, or the path of a bigmap.jpg (whose folder is then the world folder).
// A publish's DIR must be a folder the site may take (PublishFolderRefusal).
// An export's FILE must not be one of the world's own files (the same file, or the same path once
// links are followed): it would replace what the export reads.
// `rawArguments`, when given, are the same arguments as bytes (argv): the place name is taken from
// them, so that a name that is not valid in the locale's encoding keeps its bytes.
// `availableMemory` (bytes; 0 reads the system's figure) bounds --max-pixels.
TCommandLine ParseCommandLine(const QStringList& arguments, const QString& version,
                              const char* const* rawArguments = nullptr, long long availableMemory = 0);

} // namespace skarnel
