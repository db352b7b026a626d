// --place: the window goes to a place once it has started, as choosing it and pressing Go does.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace skarnel {

class TMainForm;

// Chooses the first list item whose bytes are `name` and presses Go. Returns the line for standard
// error when the list has no such item (the view is left alone), else an empty text.
QString GoToPlace(TMainForm& form, const QByteArray& name);

// Has the window run GoToPlace once its start-up sequence has ended; `report` receives the line
// about a name that is not in the list (by default it goes to standard error).
void OpenAtPlace(TMainForm& form, const QByteArray& name,
                 std::function<void(const QString&)> report = nullptr);

} // namespace skarnel
