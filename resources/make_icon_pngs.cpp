// Writes the program's icon as PNG files of the hicolor sizes: make_icon_pngs <folder> <size>...
// makes <folder>/<size>x<size>/apps/org.skarnel.Skarnel.png for each size.
#include "app/Glyphs.h"

#include <QDir>
#include <QImage>
#include <QString>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: make_icon_pngs <folder> <size>...\n");
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    for (int i = 2; i < argc; ++i) {
        const int size = QString::fromLocal8Bit(argv[i]).toInt();
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(root).arg(size);
        const QString file = folder + QStringLiteral("/org.skarnel.Skarnel.png");
        if (size <= 0 || !QDir().mkpath(folder) || !skarnel::ApplicationIconImage(size).save(file, "PNG")) {
            std::fprintf(stderr, "make_icon_pngs: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
