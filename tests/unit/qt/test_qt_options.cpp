// Qt's options among the arguments: the one walk that the parser, the arguments handed to Qt and
// the display check read, and what each of them then believes of the platform.
#include "program/CommandLine.h"
#include "program/Display.h"
#include "program/QtOptions.h"

#include "GTestHelpers.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QtGlobal>

#include <optional>
#include <string>
#include <vector>

namespace skarnel {
namespace {

using test::CaseName;

struct ScanCase {
    const char* desc;
    std::vector<std::string> arguments; // after the program's name
    // What the walk met, one entry an argument: any other argument as it is; a Qt option as
    // "[name]", "[name value]" (the next argument), "[name=value]" or "[name ?]" (value missing).
    std::vector<std::string> met;
};

class QtOptionScan : public testing::TestWithParam<ScanCase> {};

std::string Described(const TScannedArgument& seen, const QStringList& arguments) {
    if (!seen.QtOption) return arguments[seen.Index].toStdString();
    std::string text = std::string("[") + seen.QtOption->Name;
    if (seen.QtOption->TakesValue)
        text += !seen.Value ? " ?" : (seen.ValueAfterEquals ? "=" : " ") + seen.Value->toStdString();
    return text + "]";
}

TEST_P(QtOptionScan, MeetsEachArgumentAsQtTakesIt) {
    QStringList arguments{QStringLiteral("skarnel")};
    for (const std::string& argument : GetParam().arguments)
        arguments.append(QString::fromStdString(argument));
    std::vector<std::string> met;
    for (const TScannedArgument& seen : ScanArguments(arguments))
        met.push_back(Described(seen, arguments));
    std::vector<std::string> expected{"skarnel"};
    expected.insert(expected.end(), GetParam().met.begin(), GetParam().met.end());
    EXPECT_EQ(met, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, QtOptionScan,
    testing::Values(
        ScanCase{"value in the next argument", {"-platform", "xcb", "world"}, {"[platform xcb]", "world"}},
        ScanCase{"two dashes and equals",
                 {"--platform=offscreen", "--display", ":3", "-style=fusion"},
                 {"[platform=offscreen]", "[display :3]", "[style=fusion]"}},
        ScanCase{"an option without a value takes none",
                 {"-reverse", "world", "--sync"},
                 {"[reverse]", "world", "[sync]"}},
        ScanCase{"a value that looks like an option is a value",
                 {"-title", "-platform", "xcb"},
                 {"[title -platform]", "xcb"}},
        ScanCase{"a value may be the end mark",
                 {"-qwindowtitle", "--", "-reverse"},
                 {"[qwindowtitle --]", "[reverse]"}},
        ScanCase{"nothing after the end mark is Qt's",
                 {"world", "--", "-platform", "xcb", "-reverse"},
                 {"world", "--", "-platform", "xcb", "-reverse"}},
        ScanCase{"a value missing at the end", {"world", "-style"}, {"world", "[style ?]"}},
        ScanCase{"ours and look-alikes are not Qt's",
                 {"--place", "x", "-platforms", "platform", "---platform", "-", "-export=2"},
                 {"--place", "x", "-platforms", "platform", "---platform", "-", "-export=2"}}),
    CaseName);

// The platform the display check believes in is the one Qt takes: the last -platform, in either
// form, never a value of another option nor anything after the end mark.
TEST(QtOptionScan, DisplayCheckBelievesThePlatformQtTakes) {
    const QByteArray kept = qgetenv("QT_QPA_PLATFORM");
    const bool wasSet = qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const struct {
        const char* desc;
        QStringList arguments;
        int threadsOfQt;
    } cases[] = {
        {"the environment's", {}, 0},
        {"one -platform", {QStringLiteral("-platform"), QStringLiteral("xcb")}, 2},
        {"the last one wins",
         {QStringLiteral("-platform"), QStringLiteral("xcb"), QStringLiteral("--platform=offscreen")},
         0},
        {"the last one wins, written with equals first",
         {QStringLiteral("-platform=offscreen"), QStringLiteral("-platform"), QStringLiteral("wayland")},
         2},
        {"a title is not a platform",
         {QStringLiteral("-platform"), QStringLiteral("xcb"), QStringLiteral("-title"),
          QStringLiteral("-platform"), QStringLiteral("offscreen")},
         2},
        {"after the end mark", {QStringLiteral("--"), QStringLiteral("-platform"), QStringLiteral("xcb")}, 0},
    };
    for (const auto& c : cases) {
        QStringList arguments{QStringLiteral("skarnel")};
        arguments.append(c.arguments);
        EXPECT_EQ(ThreadsOfQtForWindow(arguments), c.threadsOfQt) << c.desc;
    }
    if (wasSet)
        qputenv("QT_QPA_PLATFORM", kept);
    else
        qunsetenv("QT_QPA_PLATFORM");
}

// Qt reads the value of -title as the next argument whatever it looks like: handed to Qt as it was
// given, and set aside by the parser with it.
TEST(QtOptionScan, ValueThatLooksLikeAnOptionReachesQtUnchanged) {
    const std::vector<const char*> given{"skarnel", "-title", "-platform=x", "--", "-display=:1"};
    const std::vector<std::string> expected{"skarnel", "-title", "-platform=x", "--", "-display=:1"};
    EXPECT_EQ(ArgumentsForQt(static_cast<int>(given.size()), given.data()), expected);
}

} // namespace
} // namespace skarnel
