// The error box: how a failure reaches the user, and the hook tests and tools put in its place.
#pragma once

#include <QDialog>
#include <QString>

#include <exception>
#include <functional>
#include <memory>

namespace skarnel {

// The message as the error box shows it: a full stop is added when the code of the last character
// is above that of ".".
QString ErrorBoxText(const QString& message);

// Shows a message with the application's title, an error icon and OK. Tests replace the hook to read
// the message instead of blocking on a modal dialog; SetErrorBoxHook returns the previous hook.
using ErrorBoxHook = std::function<void(const QString& title, const QString& text)>;
ErrorBoxHook SetErrorBoxHook(ErrorBoxHook hook);

// The box the default hook shows: the text exactly as given, on one line when it is narrower than
// half the screen, else wrapped (inside over-long words too) to half the screen's width.
std::unique_ptr<QDialog> MakeErrorBox(const QString& title, const QString& text);

// Hands a failure to the error box under the application's title.
void ShowException(const std::exception& error);

} // namespace skarnel
