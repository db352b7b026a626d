// --export: the window started where no one sees it, zoomed to a level by its own zoom command,
// and that level's picture written to a file, computed a band at a time from the window's level
// view.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace skarnel {

class TMainForm;
class TQtArguments;
struct TCommandLine;

// Zooms the started window to `level` one Zoom In or Zoom Out at a time, as the user does, and
// writes the level's whole picture, markers included, to `file` in `format` ("png", "bmp" or
// "jpeg"), each band of rows computed from the level view as it is written: the picture is never
// held whole. The file has no name until it is complete and then takes
// `file`'s in one step (TReplacingFile), so a failure leaves any earlier file as it was; a FIFO, a
// socket or a device of that name is refused, and so are an empty level and a BMP past the
// format's 4 GiB, before anything is written. Returns what went wrong, as the error box would show
// it, one entry a message; nothing when the picture is written.
QStringList ExportPicture(TMainForm& form, int level, const QString& file, const QByteArray& format);

// Every file is made and written a band of this many rows at a time (0, the default: about 4 MB of
// pixels a band).
void SetExportBandRows(int rows);

// The whole export in the working directory: the application object on the offscreen platform
// (needing no display, whatever the environment or Qt's options name), the window's start-up
// sequence, ExportPicture. Failures go to standard error, one line each. Returns the exit code: 0,
// or ExitExportFailed when nothing was written.
int RunExport(TQtArguments& arguments, const TCommandLine& commandLine);

} // namespace skarnel
