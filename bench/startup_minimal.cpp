// The yardstick of the viewer's start-up: a minimal Qt program that shows the same JPEG in a window
// of the same size as the viewer's. With --stay it prints nothing and runs until it is ended, for a
// driver that watches its window from outside (settled_driver).
#include "StartupMarks.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>

#include <cstring>

int main(int argc, char** argv) {
    using skarnel::bench::StartupMarks;
    static StartupMarks marks;
    marks.Mark("main");
    QApplication app(argc, argv);
    marks.Mark("application");
    QLabel window;
    window.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    window.setFixedSize(370, 464);
    window.setPixmap(QPixmap::fromImage(QImage(QStringLiteral("bigmap.jpg"))));
    marks.Mark("window");
    const bool stay = argc > 1 && std::strcmp(argv[argc - 1], "--stay") == 0;
    if (!stay) marks.Watch(&window, &window);
    window.show();
    marks.Mark("shown");
    return app.exec();
}
