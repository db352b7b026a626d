// The offscreen run that --export and --publish share: no display, no window shown to anyone.
#include "program/Offscreen.h"

#include "app/MainUnit.h"
#include "platform/Messages.h"
#include "program/CommandLine.h"
#include "program/Display.h"
#include "program/Program.h"
#include "program/RuntimeFolder.h"
#include "widgets/Application.h"

#include <cstdio>

namespace skarnel {

TErrorCollector::TErrorCollector()
    : FPrevious(SetErrorBoxHook([this](const QString&, const QString& text) { Messages << text; })) {}

TErrorCollector::~TErrorCollector() {
    SetErrorBoxHook(std::move(FPrevious));
}

namespace {

// Standard error holds the run's own failures only: Qt's notes about the environment (a runtime
// folder not set, fonts) say nothing about the output and would break the one-line rule.
void KeepQtQuiet(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

} // namespace

QStringList ZoomFormTo(TMainForm& form, int level) {
    TErrorCollector errors;
    while (form.ZoomIndex != level && errors.Messages.isEmpty()) {
        const int before = form.ZoomIndex;
        (form.ZoomIndex < level ? form.ToolButtonZoomIn : form.ToolButtonZoomOut)->click();
        if (form.ZoomIndex == before && errors.Messages.isEmpty())
            errors.Messages << ErrorBoxText(QStringLiteral("Zoom level %1 cannot be reached").arg(level));
    }
    return errors.Messages;
}

int RunOnWorldOffscreen(TQtArguments& arguments, const TOffscreenWork& work) {
    // Before any thread, and outliving the application object: the run leaves no folder of Qt's.
    const TPrivateRuntimeFolder runtimeFolder;
    // Qt takes the last -platform it is given.
    arguments.Append("-platform");
    arguments.Append("offscreen");
    const std::unique_ptr<TApplication> application =
        StartApplication(arguments, [] { qInstallMessageHandler(KeepQtQuiet); });

    QStringList failures;
    bool done = false;
    {
        TErrorCollector errors;
        try {
            TMainForm form;
            bool started = false;
            form.WhenStarted([&started] { started = true; });
            form.LoadProgressAfter.reset();
            form.show();
            // The start-up sequence ends with its hooks run, or with the program ending (a missing
            // file, whose line it has printed itself).
            while (!started && !application->Terminated())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            if (started && errors.Messages.isEmpty()) {
                failures = work(form);
                done = failures.isEmpty();
            }
            form.hide();
        } catch (const std::exception& error) {
            errors.Messages << ErrorBoxText(QString::fromUtf8(error.what()));
        }
        failures = errors.Messages + failures;
    }
    for (const QString& failure : failures)
        PrintErrorLine(failure.toUtf8().toStdString());
    return done ? 0 : ExitExportFailed;
}

} // namespace skarnel
