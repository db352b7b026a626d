// The command line: what each form of it asks for, Qt's options set aside, and the checks on the
// world folder with the exact line printed when it cannot be followed.
#include "app/CommandLine.h"

#include "GTestHelpers.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace skarnel {
namespace {

using test::CaseName;
using Action = TCommandLine::TAction;

// A scratch folder with: world/ (bigmap.jpg, mwmain.gdb), empty/, folder-map/ (bigmap.jpg is a
// folder) and "-dash world/" (a world whose name looks like an option).
class Worlds {
public:
    // Builds the tree on disk anew for each case, since the test body makes its own Worlds. Paths
    // come from FDir.File, as in Expand, so what is created here and what the cases name are the
    // same entries.
    Worlds() {
        namespace fs = std::filesystem;
        // The second name has both a leading dash and a blank, so it is taken as a folder only
        // after "--". The map file holds plain text and the database is empty, and the Run cases
        // still pass: the parser may ask whether the files exist and of what kind, but not read a
        // picture from them.
        for (const char* world : {"world", "-dash world"}) {
            fs::create_directory(FDir.File(world));
            std::ofstream(FDir.File(world) + "/bigmap.jpg") << "not looked at";
            std::ofstream(FDir.File(world) + "/mwmain.gdb") << "";
        }
        fs::create_directory(FDir.File("empty"));
        // The plural call makes the parent folder-map as well. An entry named bigmap.jpg then
        // exists but is no file, which tells a check for existence apart from a check for a
        // regular file.
        fs::create_directories(FDir.File("folder-map/bigmap.jpg"));
    }
    // "{name}" stands for the path of the scratch folder's entry of that name.
    QString Expand(const std::string& text) const {
        QString result = QString::fromStdString(text);
        const qsizetype open = result.indexOf(u'{');
        // Options and empty strings hold no brace and pass through unchanged, so arguments,
        // folders and messages can all go through here.
        if (open < 0) return result;
        // Only the first placeholder is replaced, and it must be closed. For "{world}/bigmap.jpg"
        // open is 0 and close is 6: the name is the 5 characters from 1, and the 7 characters from
        // 0 give way to the path, leaving "/bigmap.jpg" behind it.
        const qsizetype close = result.indexOf(u'}', open);
        const QString name = result.mid(open + 1, close - open - 1);
        return result.replace(open, close - open + 1, QString::fromStdString(FDir.File(name.toStdString())));
    }

private:
    test::TempDir FDir;
};

struct CommandCase {
    const char* desc;
    std::vector<std::string> arguments; // after the program's name
    Action action;
    // Empty where the parser must leave WorldFolder empty: with no folder given, and for help,
    // version and failures, even when a folder stood among the arguments.
    std::string folder;  // expanded like the arguments
    std::string message; // expanded; for help the text must contain it
};

class CommandLineCases : public testing::TestWithParam<CommandCase> {};

TEST_P(CommandLineCases, GiveActionFolderAndMessage) {
    const Worlds worlds;
    // The program's own path comes first, as in argv, and must not be taken for a world folder.
    // The expected messages begin with plain "skarnel" all the same.
    QStringList arguments{QStringLiteral("/usr/bin/skarnel")};
    for (const std::string& argument : GetParam().arguments)
        arguments.append(worlds.Expand(argument));
    // The version is handed in, so the expected "skarnel 1.2.3" does not depend on the build.
    const TCommandLine result = ParseCommandLine(arguments, QStringLiteral("1.2.3"));
    EXPECT_EQ(int(result.Action), int(GetParam().action)) << result.Message.toStdString();
    // Compared as text, not as a path: "{world}/" must keep its slash, while "{world}/bigmap.jpg"
    // must be cut back to "{world}".
    EXPECT_EQ(result.WorldFolder, worlds.Expand(GetParam().folder));
    // Help is long, so a case names one piece of it. Other messages must match to the last
    // character, and for Run that means no message.
    if (GetParam().action == Action::ShowHelp)
        EXPECT_TRUE(result.Message.contains(worlds.Expand(GetParam().message)))
            << result.Message.toStdString();
    else
        EXPECT_EQ(result.Message, worlds.Expand(GetParam().message));
}

// Several cases fix an order of checks: "{empty}" before "--help" still gives help, so options are
// settled before the folder is looked at. A Qt option must take its value along, or "offscreen"
// would count as a folder and "{world}" as a second one. The text for "--version=2" is worded as
// QCommandLineParser words it, so a change in Qt's wording would show here.
INSTANTIATE_TEST_SUITE_P(
    Forms, CommandLineCases,
    testing::Values(
        CommandCase{"no arguments: the working directory", {}, Action::Run, "", ""},
        CommandCase{"world folder", {"{world}"}, Action::Run, "{world}", ""},
        CommandCase{"world folder with a trailing slash", {"{world}/"}, Action::Run, "{world}/", ""},
        CommandCase{"path of the map", {"{world}/bigmap.jpg"}, Action::Run, "{world}", ""},
        CommandCase{
            "folder after the end of options", {"--", "{-dash world}"}, Action::Run, "{-dash world}", ""},
        CommandCase{"Qt platform option with its value",
                    {"-platform", "offscreen", "{world}"},
                    Action::Run,
                    "{world}",
                    ""},
        CommandCase{"Qt options with two dashes and equals",
                    {"--platform=offscreen", "{world}", "-reverse"},
                    Action::Run,
                    "{world}",
                    ""},
        CommandCase{"Qt style options",
                    {"-style", "fusion", "-stylesheet", "a.qss", "-widgetcount"},
                    Action::Run,
                    "",
                    ""},
        CommandCase{"help", {"--help"}, Action::ShowHelp, "", "Usage: skarnel [FOLDER]\n"},
        CommandCase{"short help", {"-h"}, Action::ShowHelp, "", "mwmain.gdb"},
        CommandCase{"help wins over a bad folder", {"{empty}", "--help"}, Action::ShowHelp, "", "Exit codes"},
        CommandCase{"version", {"--version"}, Action::ShowVersion, "", "skarnel 1.2.3\n"},
        CommandCase{"short version after a Qt option",
                    {"-platform", "xcb", "-v"},
                    Action::ShowVersion,
                    "",
                    "skarnel 1.2.3\n"},
        CommandCase{"unknown long option",
                    {"--frobnicate", "{world}"},
                    Action::Fail,
                    "",
                    "skarnel: unknown option '--frobnicate' (see skarnel --help)"},
        CommandCase{"unknown short option",
                    {"-x"},
                    Action::Fail,
                    "",
                    "skarnel: unknown option '-x' (see skarnel --help)"},
        CommandCase{"option meant as a value",
                    {"--version=2"},
                    Action::Fail,
                    "",
                    "skarnel: Unexpected value after '--version'."},
        CommandCase{"Qt option without its value",
                    {"{world}", "-platform"},
                    Action::Fail,
                    "",
                    "skarnel: option '-platform' needs a value"},
        CommandCase{"folder that does not exist",
                    {"{nowhere}"},
                    Action::Fail,
                    "",
                    "skarnel: no such folder: {nowhere}"},
        CommandCase{
            "folder without a map", {"{empty}"}, Action::Fail, "", "skarnel: no bigmap.jpg in {empty}"},
        CommandCase{"folder whose map is a folder",
                    {"{folder-map}"},
                    Action::Fail,
                    "",
                    "skarnel: no bigmap.jpg in {folder-map}"},
        CommandCase{"path of another file of the world",
                    {"{world}/mwmain.gdb"},
                    Action::Fail,
                    "",
                    "skarnel: not a world folder: {world}/mwmain.gdb"},
        CommandCase{"two folders",
                    {"{world}", "{world}"},
                    Action::Fail,
                    "",
                    "skarnel: one world folder at most (see skarnel --help)"}),
    CaseName);

TEST(CommandLineHelp, NamesTheFilesTheControlsAndTheExitCodes) {
    const QString help = ParseCommandLine({QStringLiteral("skarnel"), QStringLiteral("--help")}, {}).Message;
    // The exit codes are looked for with two blanks on either side, so a 0 or 2 elsewhere in the
    // text does not satisfy the check.
    for (const char* part :
         {"bigmap.jpg", "mwmain.gdb", "Zoom In", "Zoom Out", "Actual Size", "scroll bars", "drag",
          "mouse wheel", "Go", "--version", "-platform", "Exit codes", "  0  ", "  2  "})
        EXPECT_TRUE(help.contains(QLatin1String(part))) << part;
    // The last line must be ended, or a shell's prompt would follow on the same line.
    EXPECT_TRUE(help.endsWith(u'\n'));
}

} // namespace
} // namespace skarnel
