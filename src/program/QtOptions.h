// Qt's own options among the program's arguments: the one table of them and the one walk over the
// arguments that the command line's parser, the arguments handed to Qt and the display check all
// read, so that none of them can believe something of Qt's options that Qt does not do.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace skarnel {

// An option that QGuiApplication, QApplication or the xcb platform takes out of the command line
// itself.
struct TQtOption {
    const char* Name; // without its dash
    // Whether it has a value: the next argument, or (as we accept for all of them) what follows
    // "-name=".
    bool TakesValue;
    // Whether Qt itself reads the value after an "=" (only -style, -stylesheet and -qmljsdebugger);
    // for the others the program hands Qt "-name" and the value as two arguments.
    bool QtReadsEquals = false;
};

// One argument as the walk met it.
struct TScannedArgument {
    // Where it stands among the arguments.
    qsizetype Index = 0;
    // The Qt option it is; null for any other argument, and for every argument after "--".
    const TQtOption* QtOption = nullptr;
    // A Qt option's value: what follows its "=", or the next argument, which the walk then steps
    // over. Nothing when the option takes no value, or when its value is missing at the end.
    std::optional<QString> Value;
    // Whether the value followed an "=" in the same argument.
    bool ValueAfterEquals = false;
};

// Walks `arguments` (the program's name first, never an option) as Qt takes its options out of
// them: each of Qt's options ("-name", "--name", either with "=value") with its value, every other
// argument as it is. "--" ends Qt's
// options: what follows it is the program's, whatever it looks like. Qt reads on past "--", but
// our parser then takes any Qt option there for a FOLDER and refuses the command line before Qt
// sees it.
std::vector<TScannedArgument> ScanArguments(const QStringList& arguments);

} // namespace skarnel
