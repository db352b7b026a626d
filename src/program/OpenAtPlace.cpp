// --place: choosing the place in the list and pressing Go, once the window has started.
#include "program/OpenAtPlace.h"

#include "app/MainUnit.h"
#include "platform/Messages.h"

#include <string>
#include <utility>

namespace skarnel {

std::string GoToPlace(TMainForm& form, const QByteArray& name) {
    const std::string bytes = name.toStdString();
    for (int i = 0; i < form.CBLoc->count(); ++i) {
        if (form.CBLoc->ItemBytes(i) != bytes) continue;
        form.CBLoc->setCurrentIndex(i);
        // The button's own click: the same handler, error box and stepping as a press.
        form.ToolButtonGo->click();
        return {};
    }
    return "no place named '" + bytes + "'";
}

void OpenAtPlace(TMainForm& form, const QByteArray& name, std::function<void(const std::string&)> report) {
    if (!report) report = [](const std::string& message) { PrintErrorLine(message); };
    form.WhenStarted([&form, name, report = std::move(report)] {
        const std::string message = GoToPlace(form, name);
        if (!message.empty()) report(message);
    });
}

} // namespace skarnel
