// The yardstick of the viewer's start-up: a minimal Qt program that shows the same JPEG in a window
// of the same size as the viewer's.
#include "StartupMarks.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>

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
    marks.Watch(&window, &window);
    window.show();
    marks.Mark("shown");
    return app.exec();
}
