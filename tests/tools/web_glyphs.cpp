// Writes the page's tool-bar glyphs (web/glyphs/) from the window's own drawing, at each designed
// size: `web_glyphs FOLDER`. The unit tests check that the files there still equal the drawing.
#include "app/Glyphs.h"

#include <QDir>
#include <QImage>
#include <QString>

#include <cstdio>

namespace {

struct TNamedGlyph {
    skarnel::TGlyph Glyph;
    const char* Name;
};

constexpr TNamedGlyph WebGlyphs[] = {{skarnel::TGlyph::ZoomIn, "zoom-in"},
                                     {skarnel::TGlyph::ZoomOut, "zoom-out"},
                                     {skarnel::TGlyph::ZoomActual, "zoom-actual"},
                                     {skarnel::TGlyph::Go, "go"}};

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: web_glyphs FOLDER\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    for (const TNamedGlyph& named : WebGlyphs)
        for (const int size : skarnel::GlyphPixelSizes) {
            const QString file =
                folder.filePath(QStringLiteral("%1-%2.png").arg(QLatin1String(named.Name)).arg(size));
            // Straight alpha: what a PNG holds, and what the page's browser blends.
            if (!skarnel::GlyphImage(named.Glyph, size)
                     .convertToFormat(QImage::Format_ARGB32)
                     .save(file, "PNG")) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
                return 1;
            }
        }
    return 0;
}
