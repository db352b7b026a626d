// --place: the window goes to a place once it has started, as choosing it and pressing Go does.
#pragma once

#include <QByteArray>

#include <functional>
#include <string>

namespace skarnel {

class TMainForm;

// Chooses the first list item whose bytes are `name` and presses Go. Returns the message for standard
// error, the name's bytes as given, when the list has no such item (the view is left alone), else
// an empty text.
std::string GoToPlace(TMainForm& form, const QByteArray& name);

// Has the window run GoToPlace once its start-up sequence has ended; `report` receives the message
// about a name that is not in the list (by default it goes to standard error as one escaped line).
void OpenAtPlace(TMainForm& form, const QByteArray& name,
                 std::function<void(const std::string&)> report = nullptr);

} // namespace skarnel
