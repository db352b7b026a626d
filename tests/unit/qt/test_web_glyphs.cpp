// The page's tool-bar glyphs (web/glyphs/, written by tests/tools/web_glyphs) are the window's
// drawing at every designed size: a change to the drawing that leaves them behind fails here.
#include "app/Glyphs.h"

#include <QImage>
#include <QString>

#include <gtest/gtest.h>

namespace skarnel {
namespace {

TEST(WebGlyphs, EqualTheWindowsDrawingAtEverySize) {
    const std::pair<TGlyph, const char*> glyphs[] = {{TGlyph::ZoomIn, "zoom-in"},
                                                     {TGlyph::ZoomOut, "zoom-out"},
                                                     {TGlyph::ZoomActual, "zoom-actual"},
                                                     {TGlyph::Go, "go"}};
    for (const auto& [glyph, name] : glyphs)
        for (const int size : GlyphPixelSizes) {
            const QString file =
                QStringLiteral(SKARNEL_WEB_GLYPHS "/%1-%2.png").arg(QLatin1String(name)).arg(size);
            const QImage stored(file);
            ASSERT_FALSE(stored.isNull()) << file.toStdString() << " is missing: run web_glyphs web/glyphs";
            const QImage drawn = GlyphImage(glyph, size).convertToFormat(QImage::Format_ARGB32);
            EXPECT_EQ(stored.convertToFormat(QImage::Format_ARGB32), drawn)
                << file.toStdString() << " differs from the drawing: run web_glyphs web/glyphs";
        }
}

} // namespace
} // namespace skarnel
