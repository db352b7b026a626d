// The command line: Qt's options set aside, ours parsed by QCommandLineParser, the world folder
// checked.
#include "program/CommandLine.h"

#include "platform/Memory.h"
#include "platform/TJPEGImage.h"
#include "platform/UnnamedFile.h"
#include "program/Publish.h"
#include "program/QtOptions.h"
#include "world/WorldFiles.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include <sys/stat.h>

namespace skarnel {

namespace {

QString HelpText() {
    return QStringLiteral(
        "Usage: skarnel [FOLDER]\n"
        "       skarnel --place NAME [FOLDER]\n"
        "       skarnel --export LEVEL FILE [FOLDER]\n"
        "       skarnel --publish DIR [--title TITLE] [FOLDER]\n"
        "Shows the map of a game world and its places.\n"
        "\n"
        "FOLDER is a world folder or the path of the bigmap.jpg in one; without it the working\n"
        "directory is the world folder. A world folder holds two files:\n"
        "  bigmap.jpg   the map picture, 660 x 760 pixels\n"
        "  mwmain.gdb   the place database, a text file of named places\n"
        "\n"
        "Controls:\n"
        "  Zoom In, Zoom Out, keypad + and -   one zoom level in or out\n"
        "  Actual Size                         back to the whole map\n"
        "  scroll bars, left-button drag       move the enlarged map\n"
        "  mouse wheel                         scroll 5 pixels; with Shift held, sideways\n"
        "  place list and Go                   zoom to the chosen place and centre it\n"
        "\n"
        "Options:\n"
        "  -h, --help             show this help and end\n"
        "  -v, --version          show the version and end\n"
        "  --place NAME           open the window and go to the place NAME, as choosing it\n"
        "                         in the list and pressing Go does\n"
        "  --export LEVEL FILE    write the map of zoom level LEVEL (0 to 6) with its markers\n"
        "                         to FILE (.png, .jpg or .bmp) and end, showing no window\n"
        "  --publish DIR          write the world as a web site into DIR (every zoom level\n"
        "                         in tiles, the places, a page for any browser) and end,\n"
        "                         showing no window; DIR must not exist, be empty, or hold\n"
        "                         a site published before, which is then replaced in one\n"
        "                         step, its unchanged files kept\n"
        "  --title TITLE          the site's title (default: the world folder's name)\n"
        "  --max-pixels N         open a map of up to N pixels (default 268435456, that is\n"
        "                         16384 x 16384; at most 1073740800, and as memory allows)\n"
        "  --no-reload            do not follow the world folder: by default a saved\n"
        "                         bigmap.jpg or mwmain.gdb is shown again in place\n"
        "  Qt's own options (-platform NAME, -style NAME, ...) are accepted as well.\n"
        "  --place, --export and --publish cannot be combined.\n"
        "\n"
        "Exit codes:\n"
        "  0  the window was closed, or the world folder lacks one of its files\n"
        "  1  --export wrote no picture, or --publish no site: the world could not be opened,\n"
        "     a level's picture is too large or empty, or the files could not be written;\n"
        "     or no thread could be had to draw with (a process limit)\n"
        "  2  the command line is wrong: an unknown option, no world in FOLDER, a bad LEVEL,\n"
        "     a FILE of an unknown kind, or a FILE that is a FIFO, a socket, a device or a\n"
        "     symbolic link;\n"
        "     a DIR that is not empty and holds no site, or that is in the world folder\n"
        "  3  no display: neither DISPLAY nor WAYLAND_DISPLAY is set, or Qt's platform failed\n"
        "  A signal (TERM, INT, HUP) ends it as that signal does, with nothing left behind.\n");
}

// The picture formats --export writes (its own writers), by file name extension.
QByteArray PictureFormatOf(const QString& file) {
    const QString extension = QFileInfo(file).suffix().toLower();
    QByteArray format;
    if (extension == QLatin1String("png"))
        format = "png";
    else if (extension == QLatin1String("jpg") || extension == QLatin1String("jpeg"))
        format = "jpeg";
    else if (extension == QLatin1String("bmp"))
        format = "bmp";
    return format;
}

TCommandLine Outcome(TCommandLine::TAction action, const QString& message) {
    TCommandLine result;
    result.Action = action;
    result.Message = message;
    return result;
}

TCommandLine Failure(const QString& message) {
    return Outcome(TCommandLine::TAction::Fail, QStringLiteral("skarnel: ") + message);
}

// Where a path leads once its folder's links and dots are resolved: a file that does not exist yet
// has no canonical path of its own, but its folder does. A symbolic link is followed to what it
// names, existing or not, since writing to the link's name would put a file there.
QString ResolvedPath(const QString& path) {
    QFileInfo info(path);
    for (int links = 0; info.isSymLink() && links < 40; ++links)
        info = QFileInfo(info.symLinkTarget());
    const QString folder = info.dir().canonicalPath();
    return folder.isEmpty() ? info.absoluteFilePath() : folder + u'/' + info.fileName();
}

// Which of the world's own files `file` is (by identity, or by path once resolved), or null: an
// export reads the world and must never write over it.
const char* WorldFileAt(const QString& file, const QString& worldFolder) {
    struct stat target {};
    const bool exists = ::stat(QFile::encodeName(file).constData(), &target) == 0;
    const QDir folder(worldFolder.isEmpty() ? QStringLiteral(".") : worldFolder);
    for (const char* name : {MapFileName, DatabaseFileName}) {
        const QString own = folder.absoluteFilePath(QLatin1String(name));
        struct stat ownStat {};
        if (exists && ::stat(QFile::encodeName(own).constData(), &ownStat) == 0 &&
            ownStat.st_dev == target.st_dev && ownStat.st_ino == target.st_ino)
            return name;
        if (ResolvedPath(file) == ResolvedPath(own)) return name;
    }
    return nullptr;
}

// A step's failure: the error line's text after "skarnel: ", or nothing when the step went well.
using TFailure = std::optional<QString>;

// Our arguments, Qt's set aside, and where each came from among the arguments as given.
struct TOurArguments {
    QStringList Text;
    std::vector<qsizetype> Origins;
    // Qt's -title (--title): the window's title, and a published site's.
    std::optional<QString> Title;
};

// Sets Qt's options aside, with their values, up to the end-of-options mark.
TFailure SetQtOptionsAside(const QStringList& arguments, TOurArguments& ours) {
    for (const TScannedArgument& seen : ScanArguments(arguments)) {
        if (!seen.QtOption) {
            ours.Text.append(arguments[seen.Index]);
            ours.Origins.push_back(seen.Index);
        } else if (seen.QtOption->TakesValue && !seen.Value) {
            return QStringLiteral("option '%1' needs a value").arg(arguments[seen.Index]);
        } else if (std::string_view(seen.QtOption->Name) == "title") {
            ours.Title = seen.Value;
        }
    }
    return std::nullopt;
}

// Our options, as QCommandLineParser reads them.
struct TOptions {
    TOptions() {
        Parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        for (const QCommandLineOption* option :
             {&Help, &Version, &ExportLevel, &Publish, &Place, &MaxPixels, &NoReload})
            Parser.addOption(*option);
        Parser.addPositionalArgument(QStringLiteral("FOLDER"), QString(), QStringLiteral("[FOLDER]"));
    }
    TFailure Parse(const QStringList& ours) {
        if (Parser.parse(ours)) return std::nullopt;
        const QStringList unknown = Parser.unknownOptionNames();
        if (unknown.isEmpty()) return Parser.errorText();
        // Named as it was written, dashes and all.
        QString written = unknown.first();
        for (const QString& argument : ours)
            if (argument.startsWith(u'-') && argument.section(u'=', 0, 0).endsWith(written)) {
                written = argument.section(u'=', 0, 0);
                break;
            }
        return QStringLiteral("unknown option '%1' (see skarnel --help)").arg(written);
    }

    QCommandLineParser Parser;
    const QCommandLineOption Help{{QStringLiteral("h"), QStringLiteral("help")}, QString()};
    const QCommandLineOption Version{{QStringLiteral("v"), QStringLiteral("version")}, QString()};
    const QCommandLineOption ExportLevel{QStringLiteral("export"), QString(), QStringLiteral("LEVEL")};
    const QCommandLineOption Publish{QStringLiteral("publish"), QString(), QStringLiteral("DIR")};
    const QCommandLineOption Place{QStringLiteral("place"), QString(), QStringLiteral("NAME")};
    const QCommandLineOption MaxPixels{QStringLiteral("max-pixels"), QString(), QStringLiteral("N")};
    const QCommandLineOption NoReload{QStringLiteral("no-reload"), QString()};
};

// --export LEVEL FILE: FILE is the first positional argument, taken from `positional`.
TFailure TakeExport(const TOptions& options, QStringList& positional, TCommandLine& result) {
    if (options.Parser.isSet(options.ExportLevel) && options.Parser.isSet(options.Place))
        return QStringLiteral("--export and --place cannot be combined (see skarnel --help)");
    if (!options.Parser.isSet(options.ExportLevel)) return std::nullopt;
    const QString level = options.Parser.value(options.ExportLevel);
    if (level.size() != 1 || level[0] < u'0' || level[0] > u'6')
        return QStringLiteral("the zoom level must be 0 to 6, not '%1'").arg(level);
    if (positional.isEmpty()) return QStringLiteral("--export needs a LEVEL and a FILE (see skarnel --help)");
    const QString file = positional.takeFirst();
    result.ExportFormat = PictureFormatOf(file);
    if (result.ExportFormat.isEmpty())
        return QStringLiteral("cannot write a picture named %1: name it .png, .jpg or .bmp").arg(file);
    result.Action = TCommandLine::TAction::Export;
    result.ExportLevel = level.toInt();
    result.ExportFile = QFileInfo(file).absoluteFilePath();
    return std::nullopt;
}

// --publish DIR [--title TITLE]. The title is Qt's own option, which names the window's title
// where there is a window.
TFailure TakePublish(const TOptions& options, const TOurArguments& ours, TCommandLine& result) {
    if (!options.Parser.isSet(options.Publish)) return std::nullopt;
    if (options.Parser.isSet(options.ExportLevel) || options.Parser.isSet(options.Place))
        return QStringLiteral("--publish cannot be combined with --export or --place (see skarnel --help)");
    const QString folder = options.Parser.value(options.Publish);
    if (folder.isEmpty()) return QStringLiteral("--publish needs a DIR (see skarnel --help)");
    result.Action = TCommandLine::TAction::Publish;
    result.PublishFolder = QFileInfo(folder).absoluteFilePath();
    result.PublishTitle = ours.Title.value_or(QString());
    return std::nullopt;
}

// --max-pixels N, bounded by the memory available.
TFailure TakeMaxPixels(const TOptions& options, long long availableMemory, TCommandLine& result) {
    if (!options.Parser.isSet(options.MaxPixels)) return std::nullopt;
    const QString value = options.Parser.value(options.MaxPixels);
    bool number = false;
    const long long pixels = value.toLongLong(&number);
    if (!number || pixels < 1 || pixels > TJPEGImage::MaxMapPixelsBound)
        return QStringLiteral("--max-pixels takes a number of pixels from 1 to %1, not '%2'")
            .arg(TJPEGImage::MaxMapPixelsBound)
            .arg(value);
    // The decoded map takes up to three bytes a pixel.
    const long long available = availableMemory > 0 ? availableMemory : AvailableMemoryBytes();
    if (available > 0 && pixels > available / 3)
        return QStringLiteral(
                   "--max-pixels %1 allows a map of %2 MB, more than the %3 MB of memory available")
            .arg(pixels)
            .arg(pixels * 3 / 1048576)
            .arg(available / 1048576);
    result.MaxPixels = pixels;
    return std::nullopt;
}

// Where the --place values stand among the arguments as given, so that their bytes can be taken
// from argv: each value's argument index, and the offset of the last one's value in its argument
// (after "--place=").
struct TPlaceValues {
    std::vector<qsizetype> Indexes;
    qsizetype LastOffset = 0;
};

// The value QCommandLineParser took is the last --place's, its next argument or what follows its
// "=". Only an argument that begins with a dash is an option: a folder named "Xplace" or "/export"
// is not.
TPlaceValues PlaceValuesAmong(const TOurArguments& ours) {
    TPlaceValues values;
    for (qsizetype j = 1; j < ours.Text.size() && ours.Text[j] != QLatin1String("--"); ++j) {
        const QString& argument = ours.Text[j];
        if (!argument.startsWith(u'-')) continue;
        const QString name = argument.mid(argument.startsWith(QStringLiteral("--")) ? 2 : 1);
        if (name == QLatin1String("place") || name == QLatin1String("export") ||
            name == QLatin1String("max-pixels") || name == QLatin1String("publish")) {
            if (name == QLatin1String("place") && j + 1 < ours.Text.size()) {
                values.Indexes.push_back(ours.Origins[j + 1]);
                values.LastOffset = 0;
            }
            ++j;
        } else if (name.startsWith(QLatin1String("place="))) {
            values.Indexes.push_back(ours.Origins[j]);
            values.LastOffset = argument.indexOf(u'=') + 1;
        }
    }
    return values;
}

// A name that is not text in the locale's encoding reaches us with its odd bytes replaced: a FILE
// or FOLDER so named would be some other file, perhaps someone else's. The place name keeps its
// bytes (from `rawArguments`, when given); any other such argument is refused.
TFailure TakePlaceName(const TOptions& options, const TOurArguments& ours, const char* const* rawArguments,
                       TCommandLine& result) {
    const TPlaceValues places = PlaceValuesAmong(ours);
    if (rawArguments)
        for (qsizetype j = 1; j < ours.Text.size(); ++j) {
            const qsizetype index = ours.Origins[static_cast<std::size_t>(j)];
            if (std::find(places.Indexes.begin(), places.Indexes.end(), index) != places.Indexes.end())
                continue;
            if (ours.Text[j].toLocal8Bit() != QByteArray(rawArguments[index]))
                return QStringLiteral("cannot use %1: the name is not text in the system's encoding")
                    .arg(ours.Text[j]);
        }
    if (!options.Parser.isSet(options.Place)) return std::nullopt;
    const QString name = options.Parser.value(options.Place);
    result.PlaceName = name.toLocal8Bit();
    if (rawArguments && !places.Indexes.empty()) {
        const QByteArray bytes(rawArguments[places.Indexes.back()] + places.LastOffset);
        if (QString::fromLocal8Bit(bytes) == name) result.PlaceName = bytes;
    }
    return std::nullopt;
}

// FOLDER: a folder holding the map, or the path of the map itself.
TFailure TakeWorldFolder(const QStringList& positional, TCommandLine& result) {
    if (positional.size() > 1) return QStringLiteral("one world folder at most (see skarnel --help)");
    if (positional.isEmpty()) return std::nullopt;
    const QString& given = positional.first();
    const QFileInfo info(given);
    QString folder;
    if (info.isDir())
        folder = given;
    else if (info.isFile() && info.fileName() == QLatin1String(MapFileName))
        folder = info.path();
    else if (!info.exists())
        return QStringLiteral("no such folder: %1").arg(given);
    else
        return QStringLiteral("not a world folder: %1").arg(given);
    if (!QFileInfo(QDir(folder), QLatin1String(MapFileName)).isFile())
        return QStringLiteral("no %1 in %2").arg(QLatin1String(MapFileName), folder);
    result.WorldFolder = folder;
    return std::nullopt;
}

// An export must never write over the world it reads, nor put a file where a FIFO, a socket or a
// device was: whoever reads or serves it would be left waiting on a name that is gone. A symbolic
// link is never written through (the file it names could be anyone's), nor replaced. Checked
// before anything is decoded.
TFailure CheckExportTarget(const TCommandLine& result) {
    if (result.Action != TCommandLine::TAction::Export) return std::nullopt;
    if (const char* own = WorldFileAt(result.ExportFile, result.WorldFolder))
        return QStringLiteral("will not write over the world's own %1: %2")
            .arg(QLatin1String(own), result.ExportFile);
    const std::string path = QFile::encodeName(result.ExportFile).toStdString();
    struct stat status {};
    if (::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
        // A reader waiting on a FIFO the link names is let go as well.
        ReleaseFifoReaders(path);
        return QStringLiteral("will not write a picture to %1: it is a symbolic link, which an export does "
                              "not follow")
            .arg(result.ExportFile);
    }
    if (const char* kind = SpecialFileKind(path)) {
        // A reader already waiting on the FIFO gets an empty stream rather than a wait without end.
        ReleaseFifoReaders(path);
        return QStringLiteral("will not write a picture to %1: it is %2, not a regular file")
            .arg(result.ExportFile, QLatin1String(kind));
    }
    return std::nullopt;
}

} // namespace

std::vector<std::string> ArgumentsForQt(int argc, const char* const* argv) {
    QStringList text;
    for (int i = 0; i < argc; ++i)
        text.append(QString::fromLocal8Bit(argv[i]));
    std::vector<std::string> result;
    for (const TScannedArgument& seen : ScanArguments(text)) {
        const std::string argument = argv[seen.Index];
        if (seen.ValueAfterEquals && !seen.QtOption->QtReadsEquals) {
            const std::size_t equals = argument.find('=');
            result.push_back(argument.substr(0, equals));
            result.push_back(argument.substr(equals + 1));
        } else {
            result.push_back(argument);
        }
        if (seen.Value && !seen.ValueAfterEquals) result.emplace_back(argv[seen.Index + 1]);
    }
    return result;
}

TCommandLine ParseCommandLine(const QStringList& arguments, const QString& version,
                              const char* const* rawArguments, long long availableMemory) {
    TOurArguments ours;
    if (const TFailure failure = SetQtOptionsAside(arguments, ours)) return Failure(*failure);
    TOptions options;
    if (const TFailure failure = options.Parse(ours.Text)) return Failure(*failure);
    if (options.Parser.isSet(options.Help)) return Outcome(TCommandLine::TAction::ShowHelp, HelpText());
    if (options.Parser.isSet(options.Version))
        return Outcome(TCommandLine::TAction::ShowVersion, QStringLiteral("skarnel %1\n").arg(version));

    TCommandLine result;
    QStringList positional = options.Parser.positionalArguments();
    if (const TFailure failure = TakeExport(options, positional, result)) return Failure(*failure);
    if (const TFailure failure = TakePublish(options, ours, result)) return Failure(*failure);
    if (const TFailure failure = TakeMaxPixels(options, availableMemory, result)) return Failure(*failure);
    result.Reload = !options.Parser.isSet(options.NoReload);
    if (const TFailure failure = TakePlaceName(options, ours, rawArguments, result)) return Failure(*failure);
    if (const TFailure failure = TakeWorldFolder(positional, result)) return Failure(*failure);
    if (const TFailure failure = CheckExportTarget(result)) return Failure(*failure);
    if (result.Action == TCommandLine::TAction::Publish)
        if (const std::optional<QString> refusal =
                PublishFolderRefusal(result.PublishFolder, result.WorldFolder))
            return Failure(*refusal);
    return result;
}

} // namespace skarnel
