// The whole program's run: the main window is closed while Go is between two of its steps. The
// message loop must end, nothing may touch the window after it went, and the exit code is 0.
#include "MainFormFixture.h"

#include <QTimer>
#include <QtTest>

#include <cstdio>

using namespace skarnel;
using namespace skarnel::test;

int main(int argc, char** argv) {
    // Offscreen unless a platform is asked for: scripts/test runs this on a real display too.
    if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication application(argc, argv);
    application.SetTitle(QStringLiteral("Skarnel"));
    World world({.Database = DatabaseRecord("Centre", 4, 0, 0)});
    TMainForm form;
    int stepsTaken = -1;
    QTimer::singleShot(0, &form, [&] {
        if (!ChooseItem(form, "Centre")) return;
        // Runs when Go first lets pending events through, after its first step.
        QMetaObject::invokeMethod(
            &form, [&] { form.close(); }, Qt::QueuedConnection);
        QTest::mouseClick(form.ToolButtonGo, Qt::LeftButton);
        stepsTaken = form.ZoomIndex;
    });
    const int code = application.Run(form);
    if (stepsTaken != 1) {
        std::fprintf(stderr, "the walk went on to level %d after the window was closed\n", stepsTaken);
        return 1;
    }
    return code;
}
