// A world opened where no one sees it: the window's start-up sequence on Qt's offscreen platform,
// then one piece of work on the started window. What --export and --publish share.
#pragma once

#include "widgets/ErrorBox.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace skarnel {

class TMainForm;
class TQtArguments;

// Collects what the error box would show, for as long as it lives.
class TErrorCollector {
public:
    TErrorCollector();
    ~TErrorCollector();
    TErrorCollector(const TErrorCollector&) = delete;
    TErrorCollector& operator=(const TErrorCollector&) = delete;
    QStringList Messages;

private:
    ErrorBoxHook FPrevious;
};

// Brings `form` to `level` as the user does: the zoom command, one level a step, as often as it
// takes. Returns what the error box would show (a refused picture keeps its level); nothing once the
// level is shown.
QStringList ZoomFormTo(TMainForm& form, int level);

// The work done on a started world: what went wrong, one entry a message, as the error box would
// show it; nothing when it did all it was asked.
using TOffscreenWork = std::function<QStringList(TMainForm& form)>;

// In the working directory: the application object on the offscreen platform (needing no display,
// whatever the environment or Qt's options name), the window's start-up sequence, then `work`
// once the world is loaded. Failures go to standard error, one line each (the start-up's own
// first). Returns the exit code: 0, or ExitExportFailed when the world could not be opened or the
// work failed.
int RunOnWorldOffscreen(TQtArguments& arguments, const TOffscreenWork& work);

} // namespace skarnel
