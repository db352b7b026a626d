// The command line: Qt's options set aside, ours parsed by QCommandLineParser, the world folder
// checked.
#include "app/CommandLine.h"

#include "app/WorldFiles.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <array>

namespace skarnel {

namespace {

// The options that QGuiApplication, QApplication and the xcb platform take out of the command line
// themselves, and whether the next argument is their value. Qt also accepts them with two dashes
// and "-name=value".
struct TQtOption {
    // Stored without dashes, because QtOptionOf strips them before it compares.
    const char* Name;
    bool TakesValue;
};
// The order does not matter, since the search is linear. A Qt option left out of this table
// reaches our parser and is reported as unknown, and a wrong TakesValue either swallows the next
// argument or leaves the value behind as a FOLDER.
constexpr std::array QtOptions{
    TQtOption{"platform", true},      TQtOption{"platformpluginpath", true},
    TQtOption{"platformtheme", true}, TQtOption{"plugin", true},
    TQtOption{"qmljsdebugger", true}, TQtOption{"qwindowgeometry", true},
    TQtOption{"qwindowtitle", true},  TQtOption{"qwindowicon", true},
    TQtOption{"geometry", true},      TQtOption{"title", true},
    TQtOption{"icon", true},          TQtOption{"display", true},
    TQtOption{"name", true},          TQtOption{"visual", true},
    TQtOption{"session", true},       TQtOption{"style", true},
    TQtOption{"stylesheet", true},    TQtOption{"reverse", false},
    TQtOption{"testability", false},  TQtOption{"widgetcount", false},
    TQtOption{"nograb", false},       TQtOption{"dograb", false},
    TQtOption{"sync", false},
};

// Returns the table entry an argument names, or null when it is not one of Qt's options. The
// pointer leads into the constant table, so it stays valid.
const TQtOption* QtOptionOf(const QString& argument) {
    if (!argument.startsWith(u'-')) return nullptr;
    // Two dashes or one are dropped, then all from the first equals sign: "--style=fusion" becomes
    // "style". A lone "-" or "--" leaves an empty name, which matches no entry.
    QString name = argument.mid(argument.startsWith(QStringLiteral("--")) ? 2 : 1);
    name = name.section(u'=', 0, 0);
    const auto found = std::find_if(QtOptions.begin(), QtOptions.end(), [&](const TQtOption& option) {
        return name == QLatin1String(option.Name);
    });
    return found == QtOptions.end() ? nullptr : &*found;
}

QString HelpText() {
    return QStringLiteral(
        "Usage: skarnel [FOLDER]\n"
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
        "  -h, --help       show this help and end\n"
        "  -v, --version    show the version and end\n"
        "  Qt's own options (-platform NAME, -style NAME, ...) are accepted as well.\n"
        "\n"
        "Exit codes:\n"
        "  0  the window was closed, or the world folder lacks one of its files\n"
        "  2  the command line is wrong: an unknown option, or no world in FOLDER\n"
        "  3  no display: neither DISPLAY nor WAYLAND_DISPLAY is set, or Qt's platform failed\n"
        "  A signal (TERM, INT, HUP) ends it as that signal does, with nothing left behind.\n");
}

// The message gets no line end here, whereas the help and version texts carry their own.
TCommandLine Failure(const QString& message) {
    return {TCommandLine::TAction::Fail, {}, QStringLiteral("skarnel: ") + message};
}

} // namespace

TCommandLine ParseCommandLine(const QStringList& arguments, const QString& version) {
    // Set Qt's options aside, with their values, up to the end-of-options mark.
    QStringList ours;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // Index 0 is the program's own name and is kept whatever it looks like. Once "--" has gone
        // into ours, the rest passes through untouched, so a folder named "-style" can be given
        // after it.
        const TQtOption* qtOption =
            i > 0 && !ours.contains(QStringLiteral("--")) ? QtOptionOf(argument) : nullptr;
        if (!qtOption) {
            ours.append(argument);
            continue;
        }
        // The increment runs only for an option whose value is a separate argument, and it skips
        // that value even if it starts with a dash. With "skarnel -style", i goes from 1 to 2,
        // which equals the size, so the value is missing; with "skarnel -style fusion world" the
        // loop goes on at 3 with "world".
        if (qtOption->TakesValue && !argument.contains(u'=') && ++i >= arguments.size())
            return Failure(QStringLiteral("option '%1' needs a value").arg(argument));
    }

    QCommandLineParser parser;
    // Without this mode "-help" would be read as the four short options h, e, l and p.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // The descriptions stay empty because HelpText supplies the whole help.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QString());
    const QCommandLineOption showVersion({QStringLiteral("v"), QStringLiteral("version")}, QString());
    parser.addOption(help);
    parser.addOption(showVersion);
    parser.addPositionalArgument(QStringLiteral("FOLDER"), QString(), QStringLiteral("[FOLDER]"));
    // parse only reports failure, where process would print and end the program itself.
    if (!parser.parse(ours)) {
        // These names come without dashes, so "--foo=1" is listed as "foo" and the search below
        // recovers "--foo".
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty()) {
            // Named as it was written, dashes and all.
            QString written = unknown.first();
            for (const QString& argument : ours)
                if (argument.startsWith(u'-') && argument.section(u'=', 0, 0).endsWith(written)) {
                    written = argument.section(u'=', 0, 0);
                    break;
                }
            return Failure(QStringLiteral("unknown option '%1' (see skarnel --help)").arg(written));
        }
        // Reached for other errors, such as a value given to an option that takes none
        // ("--help=1").
        return Failure(parser.errorText());
    }
    // Help wins over version, and both are answered before FOLDER is looked at, so a bad folder
    // does not hinder them.
    if (parser.isSet(help)) return {TCommandLine::TAction::ShowHelp, {}, HelpText()};
    if (parser.isSet(showVersion))
        return {TCommandLine::TAction::ShowVersion, {}, QStringLiteral("skarnel %1\n").arg(version)};

    const QStringList positional = parser.positionalArguments();
    // The default result is Run with an empty folder; the working directory is not checked here.
    if (positional.isEmpty()) return {};
    if (positional.size() > 1)
        return Failure(QStringLiteral("one world folder at most (see skarnel --help)"));

    const QString& given = positional.first();
    const QFileInfo info(given);
    QString folder;
    if (info.isDir())
        folder = given;
    else if (info.isFile() && info.fileName() == QLatin1String(MapFileName))
        folder = info.path();
    else if (!info.exists())
        return Failure(QStringLiteral("no such folder: %1").arg(given));
    else
        return Failure(QStringLiteral("not a world folder: %1").arg(given));
    // Only the map picture is required at this point: a folder without the place database still
    // gives Run.
    if (!QFileInfo(QDir(folder), QLatin1String(MapFileName)).isFile())
        return Failure(QStringLiteral("no %1 in %2").arg(QLatin1String(MapFileName), folder));
    return {TCommandLine::TAction::Run, folder, {}};
}

} // namespace skarnel
