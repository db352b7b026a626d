// --export: the window's picture of one zoom level, written to a file without a display.
#include "app/Export.h"

#include "app/CommandLine.h"
#include "app/Display.h"
#include "app/MainUnit.h"
#include "platform/Messages.h"
#include "platform/UnnamedFile.h"
#include "widgets/Application.h"

#include <QFile>
#include <QFileInfo>
#include <QImageWriter>

#include <cstdio>
#include <optional>
#include <vector>

namespace skarnel {

namespace {

// Collects what the error box would show, for as long as it lives.
class TErrorCollector {
public:
    TErrorCollector()
        : FPrevious(SetErrorBoxHook([this](const QString&, const QString& text) { Messages << text; })) {}
    ~TErrorCollector() { SetErrorBoxHook(std::move(FPrevious)); }
    TErrorCollector(const TErrorCollector&) = delete;
    TErrorCollector& operator=(const TErrorCollector&) = delete;
    QStringList Messages;

private:
    ErrorBoxHook FPrevious;
};

// An export's standard error holds its own failures only: Qt's notes about the environment (a
// runtime folder not set, fonts) say nothing about the picture and would break the one-line rule.
void KeepQtQuiet(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

// The system's words for an error number, as Qt gives them for its own files.
QString SystemReason(int error) {
    return qt_error_string(error);
}

QString WriteFailure(const QString& file, const QString& reason) {
    return ErrorBoxText(QStringLiteral("Cannot write %1: %2").arg(file, reason));
}

} // namespace

QStringList ExportPicture(TMainForm& form, int level, const QString& file, const QByteArray& format) {
    TErrorCollector errors;
    // The zoom command, one level a step, as often as it takes; a refused picture keeps the level.
    while (form.ZoomIndex != level && errors.Messages.isEmpty()) {
        const int before = form.ZoomIndex;
        (form.ZoomIndex < level ? form.ToolButtonZoomIn : form.ToolButtonZoomOut)->click();
        if (form.ZoomIndex == before && errors.Messages.isEmpty())
            errors.Messages << ErrorBoxText(QStringLiteral("Zoom level %1 cannot be reached").arg(level));
    }
    if (!errors.Messages.isEmpty()) return errors.Messages;

    // The picture as the window holds and paints it, shared, not copied.
    const QImage picture = ImageView(form.ImageMap->PictureBitmap());
    // The file has no name until it is complete (O_TMPFILE in FILE's folder), then takes FILE's
    // name in one step: a failure or a kill leaves an earlier FILE as it was and nothing beside it.
    // A link of FILE's name is refused rather than written through.
    if (QFileInfo(file).isSymLink())
        return {WriteFailure(file, QStringLiteral("a symbolic link, which an export does not follow"))};
    TReplacingFile target(QFile::encodeName(file).toStdString());
    if (target.Descriptor() < 0) return {WriteFailure(file, SystemReason(target.Error()))};
    QFile output;
    if (!output.open(target.Descriptor(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
        return {WriteFailure(file, output.errorString())};
    QImageWriter writer(&output, format);
    // The least lossy JPEG; PNG and BMP are exact.
    if (format == "jpeg") writer.setQuality(100);
    if (!writer.write(picture)) return {WriteFailure(file, writer.errorString())};
    if (!output.flush()) return {WriteFailure(file, output.errorString())};
    output.close();
    if (const int error = target.Commit(); error != 0) return {WriteFailure(file, SystemReason(error))};
    return {};
}

int RunExport(int argc, char** argv, const TCommandLine& commandLine) {
    // Qt takes the last -platform it is given.
    qInstallMessageHandler(KeepQtQuiet);
    std::vector<char*> arguments(argv, argv + argc);
    char platformOption[] = "-platform";
    char offscreen[] = "offscreen";
    arguments.push_back(platformOption);
    arguments.push_back(offscreen);
    arguments.push_back(nullptr);
    int count = static_cast<int>(arguments.size()) - 1;
    std::optional<TPlatformStartGuard> platformStart(std::in_place);
    TApplication application(count, arguments.data());
    platformStart.reset();
    QCoreApplication::setApplicationName(QStringLiteral("Skarnel"));
    application.SetTitle(QStringLiteral("Skarnel"));

    QStringList failures;
    bool written = false;
    {
        TErrorCollector errors;
        try {
            TMainForm form;
            bool started = false;
            form.AfterStartup = [&started] { started = true; };
            form.show();
            // The start-up sequence ends with AfterStartup, or with the program ending (a missing
            // file, whose line it has printed itself).
            while (!started && !application.Terminated())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            if (started && errors.Messages.isEmpty()) {
                failures = ExportPicture(form, commandLine.ExportLevel, commandLine.ExportFile,
                                         commandLine.ExportFormat);
                written = failures.isEmpty();
            }
            form.hide();
        } catch (const std::exception& error) {
            errors.Messages << ErrorBoxText(QString::fromUtf8(error.what()));
        }
        failures = errors.Messages + failures;
    }
    for (const QString& failure : failures)
        PrintErrorLine(failure.toUtf8().toStdString());
    return written ? 0 : ExitExportFailed;
}

} // namespace skarnel
