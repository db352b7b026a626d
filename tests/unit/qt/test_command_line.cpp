// The command line: what each form of it asks for, Qt's options set aside, and the checks on the
// world folder with the exact line printed when it cannot be followed.
#include "program/CommandLine.h"
#include "program/Display.h"

#include "GTestHelpers.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <QDir>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace skarnel {
namespace {

using test::CaseName;
using Action = TCommandLine::TAction;

// A scratch folder with: world/ (bigmap.jpg, mwmain.gdb, and copy.jpg, a second name of the map),
// empty/, folder-map/ (bigmap.jpg is a folder), "-dash world/" (a world whose name looks like an
// option) and linked/ (a world whose mwmain.gdb is a link to places.png beside it, not yet made).
class Worlds {
public:
    // The folders hold just enough for the checks on names and kinds of file. Rows of the table
    // refer to these entries by name, so renaming one here means changing the rows too.
    Worlds() {
        namespace fs = std::filesystem;
        for (const char* world : {"world", "-dash world"}) {
            fs::create_directory(FDir.File(world));
            // The content is no JPEG, yet the rows that name this world succeed, so parsing must
            // not depend on decoding the map. The temporary stream is closed at the end of the
            // statement, which leaves the file complete before it is used.
            std::ofstream(FDir.File(world) + "/bigmap.jpg") << "not looked at";
            std::ofstream(FDir.File(world) + "/mwmain.gdb") << "";
        }
        // A hard link is the same file under a second name, with nothing in its path to show it.
        // Comparing paths would let an export to copy.jpg replace the map, so the check has to
        // compare the files themselves.
        fs::create_hard_link(FDir.File("world/bigmap.jpg"), FDir.File("world/copy.jpg"));
        fs::create_directory(FDir.File("linked"));
        std::ofstream(FDir.File("linked/bigmap.jpg")) << "not looked at";
        // A relative link is resolved from the folder that holds it, so this one leads from
        // linked/ up to places.png in the scratch folder. The target is not created, and an export
        // to places.png must be refused even so: writing it would bring the place database into
        // being as a picture.
        fs::create_symlink("../places.png", FDir.File("linked/mwmain.gdb"));
        fs::create_directory(FDir.File("empty"));
        // Creates both levels at once, which makes bigmap.jpg a folder. A check that only asks
        // whether the name exists would accept this world.
        fs::create_directories(FDir.File("folder-map/bigmap.jpg"));
    }
    // "{name}" stands for the path of the scratch folder's entry of that name.
    QString Expand(const std::string& text) const {
        // Only the first pair of braces is replaced, and the text around it is kept, which is
        // enough for the arguments and messages of the tables. In "{world}/bigmap.jpg" the pair
        // spans 0 to 6, the name is the 5 characters from 1, and the 7 characters from 0 give way
        // to the folder's path.
        QString result = QString::fromStdString(text);
        const qsizetype open = result.indexOf(u'{');
        // Options, numbers and place names have no brace and pass through as they are.
        if (open < 0) return result;
        // A text with an opening brace must have a closing one after it, since both lengths below
        // are counted from its position.
        const qsizetype close = result.indexOf(u'}', open);
        const QString name = result.mid(open + 1, close - open - 1);
        return result.replace(open, close - open + 1, QString::fromStdString(FDir.File(name.toStdString())));
    }

private:
    // Arguments and expected texts must be expanded by the same object, as the paths depend on
    // this folder.
    test::TempDir FDir;
};

// An aggregate filled by position: a row may stop early and leave the rest at their defaults, but
// to reach place it has to spell out the three export fields before it. New fields therefore
// belong at the end.
struct CommandCase {
    const char* desc;
    std::vector<std::string> arguments; // after the program's name
    Action action;
    // Empty when no folder was named, which stands for the working directory, and also when the
    // command line is refused.
    std::string folder;  // expanded like the arguments
    std::string message; // expanded; for help the text must contain it
    // --export's level, file (expanded) and writer format; --place's name.
    int exportLevel = 0;
    std::string exportFile = "";
    std::string exportFormat = "";
    // No value means that --place was not given. An empty string is a name that was given and is
    // empty, and the two must stay apart.
    std::optional<std::string> place = std::nullopt;
};

class CommandLineCases : public testing::TestWithParam<CommandCase> {};

// Every field of the result is checked on every row, not only the ones its option sets. A refused
// command line is thus also shown to leave the others at their defaults: "--export 7" expects
// level 0, no file and no format besides its message.
TEST_P(CommandLineCases, GiveActionFolderAndMessage) {
    const Worlds worlds;
    QStringList arguments{QStringLiteral("/usr/bin/skarnel")};
    for (const std::string& argument : GetParam().arguments)
        arguments.append(worlds.Expand(argument));
    // The version is handed in, so the version rows can expect an exact line. The raw argv is left
    // out here, which is why names that are not text have tests of their own below.
    const TCommandLine result = ParseCommandLine(arguments, QStringLiteral("1.2.3"));
    // Compared as numbers so that a mismatch prints readably. The parser's message is added
    // because it usually tells why an unexpected failure came about.
    EXPECT_EQ(int(result.Action), int(GetParam().action)) << result.Message.toStdString();
    EXPECT_EQ(result.WorldFolder, worlds.Expand(GetParam().folder));
    // The help is long and its wording may change, so a row names just a part it must contain. The
    // other messages are compared whole.
    if (GetParam().action == Action::ShowHelp)
        EXPECT_TRUE(result.Message.contains(worlds.Expand(GetParam().message)))
            << result.Message.toStdString();
    else
        EXPECT_EQ(result.Message, worlds.Expand(GetParam().message));
    EXPECT_EQ(result.ExportLevel, GetParam().exportLevel);
    EXPECT_EQ(result.ExportFile, worlds.Expand(GetParam().exportFile));
    EXPECT_EQ(result.ExportFormat.toStdString(), GetParam().exportFormat);
    // Both sides are brought to an optional of std::string, which keeps a missing name distinct
    // from an empty one in the comparison.
    EXPECT_EQ(result.PlaceName ? std::optional(result.PlaceName->toStdString()) : std::nullopt,
              GetParam().place);
}

// The path of the map stands for its folder and is cut to it, while a trailing slash on a folder
// is kept as typed. A level must be a single digit from 0 to 6, so "03" is refused although it
// reads as a number. The value of --place is taken as it comes: "-x" is a name after it and an
// unknown option elsewhere. The file's extension chooses the format whatever its case. Rows that
// fail expect the first problem found, word for word.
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
                    "skarnel: one world folder at most (see skarnel --help)"},
        CommandCase{"export of a world folder",
                    {"--export", "3", "{out.png}", "{world}"},
                    Action::Export,
                    "{world}",
                    "",
                    3,
                    "{out.png}",
                    "png"},
        CommandCase{"export in the working directory, with equals and a JPEG name in capitals",
                    {"--export=0", "{out.JPG}"},
                    Action::Export,
                    "",
                    "",
                    0,
                    "{out.JPG}",
                    "jpeg"},
        CommandCase{"export as a bitmap after a Qt option",
                    {"-platform", "xcb", "-export", "6", "{out.bmp}", "{world}/bigmap.jpg"},
                    Action::Export,
                    "{world}",
                    "",
                    6,
                    "{out.bmp}",
                    "bmp"},
        CommandCase{"export level above 6",
                    {"--export", "7", "{out.png}"},
                    Action::Fail,
                    "",
                    "skarnel: the zoom level must be 0 to 6, not '7'"},
        CommandCase{"export level not a number",
                    {"--export", "two", "{out.png}"},
                    Action::Fail,
                    "",
                    "skarnel: the zoom level must be 0 to 6, not 'two'"},
        CommandCase{"export level negative",
                    {"--export=-1", "{out.png}"},
                    Action::Fail,
                    "",
                    "skarnel: the zoom level must be 0 to 6, not '-1'"},
        CommandCase{"export level with a leading zero",
                    {"--export", "03", "{out.png}"},
                    Action::Fail,
                    "",
                    "skarnel: the zoom level must be 0 to 6, not '03'"},
        CommandCase{"export to an unknown kind of file",
                    {"--export", "1", "{out.gif}"},
                    Action::Fail,
                    "",
                    "skarnel: cannot write a picture named {out.gif}: name it .png, .jpg or .bmp"},
        CommandCase{"export to a name without extension",
                    {"--export", "1", "{picture}"},
                    Action::Fail,
                    "",
                    "skarnel: cannot write a picture named {picture}: name it .png, .jpg or .bmp"},
        CommandCase{"export without a file",
                    {"--export", "1"},
                    Action::Fail,
                    "",
                    "skarnel: --export needs a LEVEL and a FILE (see skarnel --help)"},
        CommandCase{"export without a level",
                    {"--export"},
                    Action::Fail,
                    "",
                    "skarnel: Missing value after '--export'."},
        CommandCase{"export with two folders",
                    {"--export", "1", "{out.png}", "{world}", "{world}"},
                    Action::Fail,
                    "",
                    "skarnel: one world folder at most (see skarnel --help)"},
        CommandCase{"export of a folder without a map",
                    {"--export", "1", "{out.png}", "{empty}"},
                    Action::Fail,
                    "",
                    "skarnel: no bigmap.jpg in {empty}"},
        // An export never writes over the world it reads.
        CommandCase{"export over the world's map",
                    {"--export", "3", "{world}/bigmap.jpg", "{world}/bigmap.jpg"},
                    Action::Fail,
                    "",
                    "skarnel: will not write over the world's own bigmap.jpg: {world}/bigmap.jpg"},
        CommandCase{"export over the map by a path through its folder's parent",
                    {"--export", "0", "{world}/../world/bigmap.jpg", "{world}"},
                    Action::Fail,
                    "",
                    "skarnel: will not write over the world's own bigmap.jpg: {world}/bigmap.jpg"},
        CommandCase{"export over a second name of the map",
                    {"--export", "0", "{world}/copy.jpg", "{world}"},
                    Action::Fail,
                    "",
                    "skarnel: will not write over the world's own bigmap.jpg: {world}/copy.jpg"},
        CommandCase{"export to the file the place database links to",
                    {"--export", "0", "{places.png}", "{linked}"},
                    Action::Fail,
                    "",
                    "skarnel: will not write over the world's own mwmain.gdb: {places.png}"},
        CommandCase{"export of one world beside another's map",
                    {"--export", "0", "{world}/bigmap.jpg", "{-dash world}"},
                    Action::Export,
                    "{-dash world}",
                    "",
                    0,
                    "{world}/bigmap.jpg",
                    "jpeg"},
        CommandCase{"export and place together",
                    {"--place", "Harbour", "--export", "1", "{out.png}"},
                    Action::Fail,
                    "",
                    "skarnel: --export and --place cannot be combined (see skarnel --help)"},
        CommandCase{"place in a world folder",
                    {"--place", "Port Aldermere", "{world}"},
                    Action::Run,
                    "{world}",
                    "",
                    0,
                    "",
                    "",
                    "Port Aldermere"},
        CommandCase{"place with equals keeps the rest whole",
                    {"--place=A=B", "{world}"},
                    Action::Run,
                    "{world}",
                    "",
                    0,
                    "",
                    "",
                    "A=B"},
        CommandCase{"place named like an option", {"--place", "-x"}, Action::Run, "", "", 0, "", "", "-x"},
        CommandCase{"empty place name", {"-place", ""}, Action::Run, "", "", 0, "", "", ""},
        CommandCase{"last place wins", {"--place", "A", "--place", "B"}, Action::Run, "", "", 0, "", "", "B"},
        CommandCase{"place without a name",
                    {"--place"},
                    Action::Fail,
                    "",
                    "skarnel: Missing value after '--place'."}),
    CaseName);

// The place name is compared as bytes: taken from argv, it keeps bytes that are not text in the
// locale's encoding, wherever Qt's options and the equals form put it.
TEST(CommandLinePlace, NameKeepsItsBytes) {
    // E9 followed by a space is no valid UTF-8. In a UTF-8 locale the conversion to QString
    // replaces that byte, so the name can be recovered from argv only.
    const char* latin1 = "Caf\xe9 du Port";
    struct Form {
        std::vector<const char*> raw;
        std::string expected;
    };
    // The forms put the name at different places in argv: after Qt options that take a value,
    // behind an equals sign, and after an earlier --place that it overrides. The last form is
    // valid UTF-8 and must come through unchanged too.
    for (const Form& form : {Form{{"skarnel", "--place", latin1}, latin1},
                             Form{{"skarnel", "-platform", "xcb", "-place", latin1}, latin1},
                             Form{{"skarnel", "-style", "fusion", "--place=Caf\xe9"}, "Caf\xe9"},
                             Form{{"skarnel", "--place", "Harbour", "--place", latin1}, latin1},
                             Form{{"skarnel", "--place", "\xc3\xa9t\xc3\xa9"}, "\xc3\xa9t\xc3\xa9"}}) {
        // The parser gets the same command line twice, as converted strings and as raw pointers.
        // Both must hold the same arguments in the same order, since the name found in one is
        // looked up in the other.
        QStringList arguments;
        for (const char* argument : form.raw)
            arguments.append(QString::fromLocal8Bit(argument));
        // Copied because the form is const and the list needs a null pointer at its end, as the
        // argv of main has.
        std::vector<const char*> argv = form.raw;
        argv.push_back(nullptr);
        const TCommandLine result = ParseCommandLine(arguments, {}, argv.data());
        // Ends the test when there is no name, since the comparison below reads it.
        ASSERT_TRUE(result.PlaceName) << result.Message.toStdString();
        EXPECT_EQ(result.PlaceName->toStdString(), form.expected);
    }
}

// Only an argument that begins with a dash is an option: a world folder named like one ("Xexport",
// "Xplace") must not move where the place name's bytes are taken from.
TEST(CommandLinePlace, FolderNamedLikeTheOptionIsNotTheOption) {
    namespace fs = std::filesystem;
    // Holds two worlds whose names differ from the options only in their first character. Both
    // need a bigmap.jpg, or the command line would fail on the folder and give no place name at
    // all.
    const test::TempDir dir;
    // The working directory belongs to the whole process, so it is kept here and put back at the
    // end for the tests that follow.
    const fs::path previous = fs::current_path();
    for (const char* world : {"Xexport", "Xplace"}) {
        fs::create_directory(dir.File(world));
        std::ofstream(dir.File(world) + "/bigmap.jpg") << "not looked at";
    }
    // The names have to be given bare, as a full path would begin with a slash and not look like
    // the option. They can then be found only from inside their parent folder.
    fs::current_path(dir.Path());
    const char* latin1 = "Caf\xe9";
    // The folder stands once before the option and once after it. Taken for --export, the first
    // would swallow the two arguments after it, --place among them; taken for a later --place, the
    // second would have no name following it.
    for (const std::vector<const char*>& raw :
         {std::vector<const char*>{"skarnel", "Xexport", "--place", latin1},
          std::vector<const char*>{"skarnel", "--place", latin1, "Xplace"}}) {
        QStringList arguments;
        for (const char* argument : raw)
            arguments.append(QString::fromLocal8Bit(argument));
        std::vector<const char*> argv = raw;
        argv.push_back(nullptr);
        const TCommandLine result = ParseCommandLine(arguments, {}, argv.data());
        ASSERT_TRUE(result.PlaceName) << result.Message.toStdString();
        // The first argument, "Xexport" or "--place", tells in a failure which of the two forms it
        // was.
        EXPECT_EQ(result.PlaceName->toStdString(), latin1) << raw[1];
    }
    fs::current_path(previous);
}

// A FILE or FOLDER whose name is not text in the locale's encoding reaches Qt with its odd bytes
// replaced, naming some other file (perhaps another world, or someone's file to write over): such
// a name is refused. The place name keeps its bytes, and Qt's option values are Qt's.
TEST(CommandLineBytes, NamesThatAreNotTextAreRefused) {
    const Worlds worlds;
    // An absolute path in plain text, to which names with odd bytes can be joined without passing
    // through QString.
    const std::string world = worlds.Expand("{world}").toStdString();
    // A world whose name holds U+FFFD, the character an odd byte is replaced by: "w\xe9" must not
    // open it.
    const std::string replaced = worlds.Expand("{w\xef\xbf\xbd}").toStdString();
    // The folder has to exist and look like a world. If the parser went by the converted name,
    // "w\xe9" would then open it without complaint, and the test would show that.
    std::filesystem::create_directory(replaced);
    std::ofstream(replaced + "/bigmap.jpg") << "not looked at";
    // U+FFFD takes three bytes in UTF-8, EF BF BD. Taking them off the end leaves the path up to
    // "w", and the single byte E9 follows.
    const std::string odd = replaced.substr(0, replaced.size() - 3) + "\xe9";
    // Lies in a world that exists, so that nothing but the byte in the file's name can be the
    // reason for a refusal.
    const std::string oddFile = world + "/caf\xe9.png";
    struct Form {
        std::vector<std::string> raw;
        bool refused;
    };
    // The refused forms have the odd byte in a FILE, with and without a folder after it, and in a
    // FOLDER. The accepted ones have it in a place name, also in one that a later --place
    // overrides, and in the value of Qt's -title. In the last form the same letter is proper
    // UTF-8, C3 A9, so a name outside ASCII is no reason to refuse.
    for (const Form& form :
         {Form{{"skarnel", "--export", "0", oddFile, world}, true},
          Form{{"skarnel", "--export=0", world + "/caf\xe9.png"}, true}, Form{{"skarnel", odd}, true},
          Form{{"skarnel", "--place", "Caf\xe9", world}, false},
          Form{{"skarnel", "--place=Caf\xe9", "--place", "B\xe9", world}, false},
          Form{{"skarnel", "-title", "T\xe9", world}, false},
          Form{{"skarnel", "--export", "0", world + "/caf\xc3\xa9.png", world}, false}}) {
        QStringList arguments;
        std::vector<const char*> argv;
        for (const std::string& argument : form.raw) {
            arguments.append(QString::fromLocal8Bit(argument.c_str()));
            // Points into the strings of the form, which outlive the call. The strings are not
            // copied, so form.raw must not change while argv is in use.
            argv.push_back(argument.c_str());
        }
        argv.push_back(nullptr);
        const TCommandLine result = ParseCommandLine(arguments, {}, argv.data());
        // Holds in both directions: an accepted form that fails is reported as well as a refused
        // one that passes.
        EXPECT_EQ(result.Action == Action::Fail, form.refused)
            << form.raw[1] << ": " << result.Message.toStdString();
        // The failure alone would prove little, since the folder "w\xe9" does not exist and could
        // be refused for that. The end of the message shows that the encoding was the reason.
        if (form.refused) {
            EXPECT_TRUE(
                result.Message.endsWith(QStringLiteral("the name is not text in the system's encoding")));
        }
    }
}

// Qt reads "-name=value" only for -style, -stylesheet and -qmljsdebugger; the other options we
// accept so written reach Qt as the two arguments it reads, so that what we believe is what Qt does.
TEST(CommandLineQt, OptionsWithEqualsReachQtAsItReadsThem) {
    // Eight arguments that cover both sides of the rule: two to be split, one of the three that Qt
    // reads with an equals sign, one without any, one with no dash in front, and one after "--",
    // where options have ended.
    const std::vector<const char*> given{
        "skarnel", "-platform=offscreen", "--display=:3", "-style=fusion", "-reverse", "w=x", "--",
        "-title=t"};
    // The two that are split make ten arguments out of eight. The dashes stay as typed, so
    // "--display=:3" becomes "--display" and ":3". "w=x" and the "-title=t" after "--" are left
    // whole because neither is an option.
    const std::vector<std::string> expected{"skarnel", "-platform",     "offscreen", "--display",
                                            ":3",      "-style=fusion", "-reverse",  "w=x",
                                            "--",      "-title=t"};
    // The count is passed, so this list needs no null pointer at its end.
    EXPECT_EQ(ArgumentsForQt(static_cast<int>(given.size()), given.data()), expected);
}

// A relative FILE is named against the working directory the program was started in, before the
// world folder becomes the working directory.
TEST(CommandLineExport, RelativeFileIsMadeAbsolute) {
    // Neither maps/ nor out.png has to exist: the name is made absolute without looking at the
    // disk.
    const TCommandLine result = ParseCommandLine({QStringLiteral("skarnel"), QStringLiteral("--export"),
                                                  QStringLiteral("2"), QStringLiteral("maps/out.png")},
                                                 {});
    EXPECT_EQ(result.ExportFile, QDir::current().absoluteFilePath(QStringLiteral("maps/out.png")));
}

// Two limits apply, each with a message of its own: a fixed bound on the number, and the memory a
// map of that size would take.
TEST(CommandLineMaxPixels, TakesANumberUpToTheBoundAndTheMemory) {
    // Of type long long because 8 of them, 8,589,934,592 bytes, would overflow a 32-bit int.
    const long long gib = 1LL << 30;
    // The memory is counted at three bytes for a pixel. 500,000,000 pixels take 1,500,000,000
    // bytes, which is 1430 MB of 1,048,576 bytes and more than the 1024 MB given. The number one
    // over the bound would need about 3 GB of the 8 available, so that row can fail on the bound
    // only.
    const struct {
        const char* desc;
        std::vector<QString> arguments;
        long long available;
        // No value both when the option is absent and when its number is refused; the message
        // tells the two apart.
        std::optional<long long> pixels;
        QString message;
    } rows[] = {
        {"raised", {QStringLiteral("--max-pixels"), QStringLiteral("400000000")}, 8 * gib, 400'000'000, {}},
        {"with equals, beside --place",
         {QStringLiteral("--max-pixels=1000"), QStringLiteral("--place"), QStringLiteral("Inn")},
         8 * gib,
         1000,
         {}},
        {"not set", {}, 8 * gib, std::nullopt, {}},
        {"the bound",
         {QStringLiteral("--max-pixels"), QStringLiteral("1073740800")},
         8 * gib,
         1'073'740'800,
         {}},
        {"over the bound",
         {QStringLiteral("--max-pixels"), QStringLiteral("1073740801")},
         8 * gib,
         std::nullopt,
         QStringLiteral(
             "skarnel: --max-pixels takes a number of pixels from 1 to 1073740800, not '1073740801'")},
        {"zero",
         {QStringLiteral("--max-pixels"), QStringLiteral("0")},
         8 * gib,
         std::nullopt,
         QStringLiteral("skarnel: --max-pixels takes a number of pixels from 1 to 1073740800, not '0'")},
        {"not a number",
         {QStringLiteral("--max-pixels"), QStringLiteral("lots")},
         8 * gib,
         std::nullopt,
         QStringLiteral("skarnel: --max-pixels takes a number of pixels from 1 to 1073740800, not 'lots'")},
        {"more than the memory holds",
         {QStringLiteral("--max-pixels"), QStringLiteral("500000000")},
         gib,
         std::nullopt,
         QStringLiteral("skarnel: --max-pixels 500000000 allows a map of 1430 MB, more than the 1024 MB of "
                        "memory available")},
    };
    for (const auto& row : rows) {
        QStringList arguments{QStringLiteral("skarnel")};
        for (const QString& argument : row.arguments)
            arguments << argument;
        // The available memory is passed in bytes, so the result does not depend on the machine
        // the test runs on. argv is null because these arguments are plain ASCII and lose nothing
        // in QString.
        const TCommandLine result = ParseCommandLine(arguments, {}, nullptr, row.available);
        EXPECT_EQ(result.MaxPixels, row.pixels) << row.desc;
        EXPECT_EQ(result.Message, row.message) << row.desc;
        // A row without a message is one that runs. Leaving a message out of a failing row would
        // therefore turn its expected action around.
        EXPECT_EQ(int(result.Action), int(row.message.isEmpty() ? Action::Run : Action::Fail)) << row.desc;
    }
}

// Looks for the names a user has to type or click, not for whole sentences, so that the help can
// be reworded freely as long as none of them goes missing.
TEST(CommandLineHelp, NamesTheFilesTheControlsAndTheExitCodes) {
    const QString help = ParseCommandLine({QStringLiteral("skarnel"), QStringLiteral("--help")}, {}).Message;
    // The exit codes are searched with two spaces on either side. A bare "1" or "2" would be found
    // elsewhere in the text, such as in a range of levels, and prove nothing about the list of
    // codes.
    for (const char* part : {"bigmap.jpg", "mwmain.gdb", "Zoom In", "Zoom Out", "Actual Size", "scroll bars",
                             "drag", "mouse wheel", "Go", "--version", "-platform", "Exit codes", "  0  ",
                             "  2  ", "--place NAME", "--export LEVEL FILE", "  1  "})
        EXPECT_TRUE(help.contains(QLatin1String(part))) << part;
    // The help brings its own line end, as the version line does; the messages of a refused
    // command line have none.
    EXPECT_TRUE(help.endsWith(u'\n'));
}

// Whether looking for the session bus can fork a helper, which decides when the start-up's threads
// may begin: only an address without an autolaunch, or this user's bus socket, is found in place.
TEST(SessionBusLookup, ForksOnlyWhenNoBusIsFoundInPlace) {
    // Takes the place of a look at the file system: user 7 has a bus socket and everybody else has
    // none, whatever the machine running the test offers.
    const auto ownSocket = [](const char* path) { return std::string(path) == "/run/user/7/bus"; };
    struct Case {
        const char* Desc;
        // A null pointer stands for a value that is not set, here and in the runtime folder below.
        // An empty string is tried separately, as it must lead to the same answer.
        const char* Address;
        const char* RuntimeFolder;
        bool Forks;
    };
    // An address that is set decides alone. The second row has an autolaunch in its list and forks
    // although user 7's socket is there, so the socket counts only when the address is empty or
    // missing. An autolaunch is searched for in the whole list, not just at its start.
    const Case cases[] = {
        {"address set", "unix:path=/tmp/bus", nullptr, false},
        {"address with an autolaunch after it", "unix:path=/tmp/bus;autolaunch:", "/run/user/7", true},
        {"autolaunch alone", "autolaunch:", nullptr, true},
        {"empty address, bus socket in the runtime folder", "", "/run/user/7", false},
        {"no address, bus socket in the runtime folder", nullptr, "/run/user/7", false},
        {"no address, runtime folder without a bus socket", nullptr, "/run/user/8", true},
        {"no address, empty runtime folder", nullptr, "", true},
        {"nothing set", nullptr, nullptr, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SessionBusLookupForks(c.Address, c.RuntimeFolder, ownSocket), c.Forks) << c.Desc;
}

// --no-reload: the window follows its world unless told not to, wherever the option stands; it
// combines with every form that runs, and a value for it is refused.
TEST(CommandLineReload, FollowedUnlessNoReloadIsGiven) {
    // Needed for the rows to get past the checks on the folder; a world that could not be followed
    // would fail before the option is of interest.
    const Worlds worlds;
    const struct {
        const char* desc;
        std::vector<std::string> arguments;
        Action action;
        // The expected value of Reload, which is true unless the option was taken. The refused
        // "--no-reload=yes" leaves it at true, and an export carries false like a window does.
        bool reload;
    } cases[] = {
        {"a world folder", {"{world}"}, Action::Run, true},
        {"--no-reload before the folder", {"--no-reload", "{world}"}, Action::Run, false},
        {"-no-reload after it", {"{world}", "-no-reload"}, Action::Run, false},
        {"with --place", {"--place", "X", "--no-reload", "{world}"}, Action::Run, false},
        {"with --export", {"--no-reload", "--export", "1", "{out.png}", "{world}"}, Action::Export, false},
        {"a value for it", {"--no-reload=yes", "{world}"}, Action::Fail, true},
    };
    // The same steps as in the table of forms above, but the messages are not compared, only
    // printed when the action differs.
    for (const auto& c : cases) {
        QStringList arguments{QStringLiteral("/usr/bin/skarnel")};
        for (const std::string& argument : c.arguments)
            arguments.append(worlds.Expand(argument));
        const TCommandLine result = ParseCommandLine(arguments, QStringLiteral("1.2.3"));
        EXPECT_EQ(int(result.Action), int(c.action)) << c.desc << ": " << result.Message.toStdString();
        // Checked for the refused row too, which shows that an option with a value it does not
        // take has no effect besides the failure.
        EXPECT_EQ(result.Reload, c.reload) << c.desc;
    }
}

} // namespace
} // namespace skarnel
