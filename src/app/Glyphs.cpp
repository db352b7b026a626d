// Glyph artwork: a magnifying glass (with plus, minus or plain), a green Go square, and the icon.
#include "app/Glyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace skarnel {

namespace {

// The glyphs are designed on a 16-pixel grid, the icon on a 32-pixel one; every size is drawn
// afresh from the vectors, so that a screen at 1.5 or 2 device pixels per pixel gets sharp pixels
// instead of an enlarged 16 × 16 picture.
constexpr int GlyphPixelSizes[] = {16, 24, 32, 48, 64};
constexpr int IconPixelSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

QImage Canvas(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

QImage Magnifier(TGlyph glyph, int size) {
    QImage image = Canvas(size);
    QPainter p(&image);
    p.scale(size / 16.0, size / 16.0);
    p.setRenderHint(QPainter::Antialiasing);
    // Handle first, so the lens rim covers its end.
    p.setPen(QPen(QColor(92, 64, 40), 3.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(10.2, 10.2), QPointF(14.3, 14.3));
    QRadialGradient glass(QPointF(5.2, 5.0), 6.5);
    glass.setColorAt(0.0, QColor(250, 253, 255));
    glass.setColorAt(1.0, QColor(170, 205, 235));
    p.setBrush(glass);
    p.setPen(QPen(QColor(40, 52, 70), 1.4));
    p.drawEllipse(QPointF(6.5, 6.5), 5.2, 5.2);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(20, 40, 90));
    if (glyph == TGlyph::ZoomIn || glyph == TGlyph::ZoomOut) p.drawRect(4, 6, 6, 2);
    if (glyph == TGlyph::ZoomIn) p.drawRect(6, 4, 2, 6);
    return image;
}

QImage GoSquare(int size) {
    QImage image = Canvas(size);
    QPainter p(&image);
    p.scale(size / 16.0, size / 16.0);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient face(0, 1, 0, 15);
    face.setColorAt(0.0, QColor(96, 196, 88));
    face.setColorAt(1.0, QColor(28, 128, 36));
    p.setBrush(face);
    p.setPen(QPen(QColor(18, 90, 24), 1.0));
    p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 2.0, 2.0);
    QPainterPath arrow;
    arrow.moveTo(3.5, 6.5);
    arrow.lineTo(8.0, 6.5);
    arrow.lineTo(8.0, 4.0);
    arrow.lineTo(12.5, 8.0);
    arrow.lineTo(8.0, 12.0);
    arrow.lineTo(8.0, 9.5);
    arrow.lineTo(3.5, 9.5);
    arrow.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPath(arrow);
    return image;
}

} // namespace

// The same drawing as resources/org.skarnel.Skarnel.svg, which the desktop shows.
QImage ApplicationIconImage(int size) {
    QImage image = Canvas(size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 32.0, size / 32.0);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(22, 30, 48));
    p.drawRoundedRect(QRectF(0, 0, 32, 32), 4, 4);
    QPainterPath island;
    island.moveTo(9, 5);
    island.cubicTo(17, 2, 24, 7, 22, 13);
    island.cubicTo(27, 16, 27, 24, 20, 27);
    island.cubicTo(14, 30, 7, 27, 8, 21);
    island.cubicTo(3, 17, 4, 9, 9, 5);
    p.setBrush(QColor(62, 120, 170));
    p.drawEllipse(QRectF(2.5, 2.5, 27, 27));
    p.setBrush(QColor(206, 190, 130));
    p.drawPath(island);
    p.setBrush(QColor(84, 140, 64));
    p.scale(0.8, 0.8);
    p.translate(3.8, 3.6);
    p.drawPath(island);
    p.setBrush(QColor(255, 241, 155));
    p.drawRect(QRectF(15, 14, 3, 3));
    return image;
}

QIcon GlyphIcon(TGlyph glyph) {
    QIcon icon;
    for (const int size : GlyphPixelSizes)
        icon.addPixmap(QPixmap::fromImage(glyph == TGlyph::Go ? GoSquare(size) : Magnifier(glyph, size)));
    return icon;
}

QIcon ApplicationIcon() {
    QIcon icon;
    for (const int size : IconPixelSizes)
        icon.addPixmap(QPixmap::fromImage(ApplicationIconImage(size)));
    return icon;
}

} // namespace skarnel
