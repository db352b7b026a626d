// The shared QGuiApplication of the unit tests.
#include "GuiApp.h"

#include <QGuiApplication>

namespace skarnel::test {

void EnsureGuiApp() {
    if (QCoreApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt keeps references to argc and argv, so both must outlive the application object.
    static int argc = 1;
    static char name[] = "unit_tests";
    static char* argv[] = {name, nullptr};
    // Never destroyed: tests run to the end of the program and static destruction order with
    // Qt's own globals is not ours to decide.
    static auto* app = new QGuiApplication(argc, argv);
    (void)app;
}

} // namespace skarnel::test
