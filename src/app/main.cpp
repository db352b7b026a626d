// The entry point: the application object, the main window, the message loop; exit code 0.
#include "app/MainUnit.h"
#include "platform/Application.h"

int main(int argc, char** argv) {
    using namespace skarnel;
    TApplication application(argc, argv);
    application.SetTitle(QStringLiteral("Skarnel"));
    try {
        TMainForm mainForm;
        application.Run(mainForm);
    } catch (const std::exception& error) {
        ShowException(error);
    }
    return 0;
}
