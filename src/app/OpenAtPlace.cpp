// --place: choosing the place in the list and pressing Go, once the window has started.
#include "app/OpenAtPlace.h"

#include "app/MainUnit.h"

#include <cstdio>
#include <string>
#include <utility>

namespace skarnel {

QString GoToPlace(TMainForm& form, const QByteArray& name) {
    const std::string bytes = name.toStdString();
    for (int i = 0; i < form.CBLoc->count(); ++i) {
        if (form.CBLoc->ItemBytes(i) != bytes) continue;
        form.CBLoc->setCurrentIndex(i);
        // The button's own click: the same handler, error box and stepping as a press.
        form.ToolButtonGo->click();
        return {};
    }
    return QStringLiteral("skarnel: no place named '%1'").arg(QString::fromLocal8Bit(name));
}

void OpenAtPlace(TMainForm& form, const QByteArray& name, std::function<void(const QString&)> report) {
    if (!report)
        report = [](const QString& line) { std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData()); };
    form.AfterStartup = [&form, name, report = std::move(report)] {
        const QString line = GoToPlace(form, name);
        if (!line.isEmpty()) report(line);
    };
}

} // namespace skarnel
