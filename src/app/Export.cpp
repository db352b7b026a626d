// --export: the window's picture of one zoom level, written to a file without a display.
#include "app/Export.h"

#include "app/CommandLine.h"
#include "app/Display.h"
#include "app/MainUnit.h"
#include "platform/Messages.h"
#include "widgets/Application.h"

#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>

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

    // The picture as the window paints it, from the same code, whole.
    TBitmap whole = form.ImageMap->RenderAll();
    const QImage picture = ImageView(whole);
    // QSaveFile would write through a symbolic link to whatever it points at: an export replaces
    // only a file of its own name. Its temporary file is created afresh beside `file` (never an
    // existing file or a link) and renamed over it only once complete, which replaces the name,
    // never a link's target; in a folder that cannot take it, nothing is written at all.
    if (QFileInfo(file).isSymLink())
        return {WriteFailure(file, QStringLiteral("a symbolic link, which an export does not follow"))};
    QSaveFile output(file);
    output.setDirectWriteFallback(false);
    if (!output.open(QIODevice::WriteOnly)) return {WriteFailure(file, output.errorString())};
    QImageWriter writer(&output, format);
    // The least lossy JPEG; PNG and BMP are exact.
    if (format == "jpeg") writer.setQuality(100);
    if (!writer.write(picture)) {
        output.cancelWriting();
        return {WriteFailure(file, writer.errorString())};
    }
    if (!output.commit()) return {WriteFailure(file, output.errorString())};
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
