// Glyph artwork: a magnifying glass (with plus, minus or plain), a green Go square, and the icon.
#include "app/Glyphs.h"

#include "platform/Threads.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>
#include <future>
#include <map>
#include <memory>
#include <span>
#include <vector>

namespace skarnel {

namespace {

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

QImage GlyphImage(TGlyph glyph, int size) {
    return glyph == TGlyph::Go ? GoSquare(size) : Magnifier(glyph, size);
}

namespace {

// An icon of pictures drawn at a few designed sizes, each drawn the first time it is asked for: a
// screen at one device pixel per pixel uses one size of each glyph, and drawing all of them for
// every glyph took longer than building the rest of the window. Asked for any size, mode or state,
// it answers exactly as an icon holding all the pictures would: it picks the designed size such an
// icon picks (the smallest at least as large as asked, else the largest) and lets an icon of that
// one picture scale it or make the disabled look of it.
class TDrawnIconEngine : public QIconEngine {
public:
    using TDraw = std::function<QImage(int size)>;

    TDrawnIconEngine(TDraw draw, std::span<const int> sizes)
        : FDrawn(std::make_shared<TDrawn>(TDrawn{std::move(draw), {sizes.begin(), sizes.end()}, {}, {}})) {}

    // Every size drawn at once on another thread, for an icon that will be asked for all of them.
    void DrawAhead() {
        // No thread: every size is drawn on the first ask.
        FDrawn->Ahead = StartAsync([draw = FDrawn->Draw, sizes = FDrawn->Sizes] {
            std::vector<QImage> images;
            images.reserve(sizes.size());
            for (const int size : sizes)
                images.push_back(draw(size));
            return images;
        });
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        const QSize size = rect.size() * ratio;
        painter->drawPixmap(rect, scaledPixmap(size, mode, state, ratio));
    }

    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return IconOfDesignedSize(size).actualSize(size, mode, state);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return IconOfDesignedSize(size).pixmap(size, 1.0, mode, state);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal /*scale*/) override {
        // Every picture is drawn at one device pixel per pixel: the scale picks nothing else.
        return pixmap(size, mode, state);
    }

    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        QList<QSize> sizes;
        if (mode != QIcon::Normal || state != QIcon::Off) return sizes; // as the pictures were given
        for (const int size : FDrawn->Sizes)
            sizes.append(QSize(size, size));
        return sizes;
    }

    QIconEngine* clone() const override { return new TDrawnIconEngine(*this); }
    QString key() const override { return QStringLiteral("skarnel-drawn"); }
    bool isNull() override { return FDrawn->Sizes.empty(); }

private:
    struct TDrawn {
        TDraw Draw;
        std::vector<int> Sizes;                 // ascending
        std::map<int, QIcon> Icons;             // one picture each, by designed size
        std::future<std::vector<QImage>> Ahead; // every size, in the order of Sizes
    };

    void TakeDrawnAhead() {
        if (!FDrawn->Ahead.valid()) return;
        std::vector<QImage> images;
        try {
            images = FDrawn->Ahead.get();
        } catch (const std::exception&) {
            return; // drawn on demand instead
        }
        for (std::size_t i = 0; i < images.size() && i < FDrawn->Sizes.size(); ++i) {
            QIcon& icon = FDrawn->Icons[FDrawn->Sizes[i]];
            if (icon.isNull()) icon.addPixmap(QPixmap::fromImage(std::move(images[i])));
        }
    }

    QIcon IconOfDesignedSize(const QSize& asked) {
        const long long area = static_cast<long long>(asked.width()) * asked.height();
        int chosen = FDrawn->Sizes.back();
        for (const int size : FDrawn->Sizes)
            if (static_cast<long long>(size) * size >= area) {
                chosen = size;
                break;
            }
        if (FDrawn->Icons[chosen].isNull()) TakeDrawnAhead();
        QIcon& icon = FDrawn->Icons[chosen];
        if (icon.isNull()) icon.addPixmap(QPixmap::fromImage(FDrawn->Draw(chosen)));
        return icon;
    }

    std::shared_ptr<TDrawn> FDrawn; // shared by the copies: a size is drawn once for all of them
};

} // namespace

QIcon GlyphIcon(TGlyph glyph) {
    return QIcon(
        new TDrawnIconEngine([glyph](int size) { return GlyphImage(glyph, size); }, GlyphPixelSizes));
}

QIcon ApplicationIcon(TIconDrawing drawing) {
    auto* engine = new TDrawnIconEngine(ApplicationIconImage, IconPixelSizes);
    if (drawing == TIconDrawing::AheadOnAnotherThread) engine->DrawAhead();
    return QIcon(engine);
}

} // namespace skarnel
