// The table of Qt's options and the walk over the arguments.
#include "program/QtOptions.h"

#include <algorithm>
#include <array>
#include <utility>

namespace skarnel {

namespace {

// Qt also accepts each of them with two dashes. -geometry, -title and -icon are Qt's only while the
// platform asked for so far is xcb; they are set aside on every platform all the same.
constexpr std::array QtOptions{
    TQtOption{"platform", true},
    TQtOption{"platformpluginpath", true},
    TQtOption{"platformtheme", true},
    TQtOption{"plugin", true},
    TQtOption{"qmljsdebugger", true, true},
    TQtOption{"qwindowgeometry", true},
    TQtOption{"qwindowtitle", true},
    TQtOption{"qwindowicon", true},
    TQtOption{"geometry", true},
    TQtOption{"title", true},
    TQtOption{"icon", true},
    TQtOption{"display", true},
    TQtOption{"name", true},
    TQtOption{"visual", true},
    TQtOption{"session", true},
    TQtOption{"style", true, true},
    TQtOption{"stylesheet", true, true},
    TQtOption{"reverse", false},
    TQtOption{"testability", false},
    TQtOption{"widgetcount", false},
    TQtOption{"nograb", false},
    TQtOption{"dograb", false},
    TQtOption{"sync", false},
};

const TQtOption* QtOptionOf(const QString& argument) {
    if (!argument.startsWith(u'-')) return nullptr;
    QString name = argument.mid(argument.startsWith(QStringLiteral("--")) ? 2 : 1);
    name = name.section(u'=', 0, 0);
    const auto found = std::find_if(QtOptions.begin(), QtOptions.end(), [&](const TQtOption& option) {
        return name == QLatin1String(option.Name);
    });
    return found == QtOptions.end() ? nullptr : &*found;
}

} // namespace

std::vector<TScannedArgument> ScanArguments(const QStringList& arguments) {
    std::vector<TScannedArgument> scanned;
    bool ended = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        TScannedArgument seen;
        seen.Index = i;
        seen.QtOption = i > 0 && !ended ? QtOptionOf(argument) : nullptr;
        ended = ended || (i > 0 && argument == QLatin1String("--"));
        if (seen.QtOption && seen.QtOption->TakesValue) {
            const qsizetype equals = argument.indexOf(u'=');
            seen.ValueAfterEquals = equals >= 0;
            if (seen.ValueAfterEquals)
                seen.Value = argument.mid(equals + 1);
            else if (i + 1 < arguments.size())
                seen.Value = arguments[++i];
        }
        scanned.push_back(std::move(seen));
    }
    return scanned;
}

} // namespace skarnel
