// TImage: painting straight from the bitmap's rows or from the cache of a level's visible part,
// mouse events in picture coordinates.
#include "widgets/TImage.h"

#include "widgets/Application.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cstring>
#include <utility>

namespace skarnel {

QImage ImageView(TBitmap& bitmap) {
    return ImageView(bitmap, QRect(0, 0, bitmap.Width(), bitmap.Height()));
}

QImage ImageView(TBitmap& bitmap, const QRect& area) {
    const QRect part = area & QRect(0, 0, bitmap.Width(), bitmap.Height());
    if (part.isEmpty()) return {};
    const int bpp = bitmap.BytesPerPixel();
    std::uint8_t* first = bitmap.ScanLine(part.top()) + static_cast<std::size_t>(part.left()) * bpp;
    const auto stride = static_cast<qsizetype>(bitmap.Stride());
    switch (bitmap.PixelFormat()) {
    case TPixelFormat::pf24bit:
        return QImage(first, part.width(), part.height(), stride, QImage::Format_BGR888);
    case TPixelFormat::pf8bit: {
        QImage image(first, part.width(), part.height(), stride, QImage::Format_Indexed8);
        QList<QRgb> colors(bitmap.Palette().begin(), bitmap.Palette().end());
        colors.resize(256, qRgb(0, 0, 0));
        image.setColorTable(colors);
        return image;
    }
    case TPixelFormat::pf15bit:
        return QImage(first, part.width(), part.height(), stride, QImage::Format_RGB555);
    case TPixelFormat::pf16bit:
        return QImage(first, part.width(), part.height(), stride, QImage::Format_RGB16);
    default:
        return QImage(first, part.width(), part.height(), stride, QImage::Format_RGB32);
    }
}

TImage::TImage(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
}

namespace {

// Copies `area` of `from` (whose top-left is `fromOrigin` in picture coordinates) to `to` (whose
// top-left is `toOrigin`).
void CopyArea(const TBitmap& from, QPoint fromOrigin, TBitmap& to, QPoint toOrigin, const QRect& area) {
    const int bpp = from.BytesPerPixel();
    const auto bytes = static_cast<std::size_t>(area.width()) * bpp;
    for (int y = area.top(); y <= area.bottom(); ++y)
        std::memcpy(
            to.ScanLine(y - toOrigin.y()) + static_cast<std::size_t>(area.left() - toOrigin.x()) * bpp,
            from.ScanLine(y - fromOrigin.y()) + static_cast<std::size_t>(area.left() - fromOrigin.x()) * bpp,
            bytes);
}

} // namespace

TBitmap& TImage::PictureBitmap() {
    if (!FPicture) {
        FLevel = {};
        FOverlay = nullptr;
        DropCache();
        FPicture = std::make_unique<TBitmap>();
    }
    return *FPicture;
}

void TImage::AutoSize() {
    resize(FPicture->Width(), FPicture->Height());
}

void TImage::AssignPicture(TBitmap&& bitmap) {
    PictureBitmap() = std::move(bitmap);
    AutoSize();
    update();
}

void TImage::ShowLevel(const TLevelSource& level, TBitmap&& seed) {
    const TPictureSize size = LevelPictureSize(*level.Map, level.Level, level.Factors);
    FPicture.reset();
    FLevel = level;
    FOverlay = nullptr;
    ++FLevelsTaken;
    DropCache();
    if (!seed.Empty() && seed.Width() <= size.Width && seed.Height() <= size.Height) {
        FCache = std::move(seed);
        FCached = QRect(0, 0, FCache.Width(), FCache.Height());
        FCachedOverlay = false;
    }
    // Width first, then height, as the level's steps have always been seen.
    SetWidth(size.Width);
    SetHeight(size.Height);
    update();
}

void TImage::SetOverlay(TOverlay overlay) {
    FOverlay = std::move(overlay);
    // Pixels cached without any overlay take it as they are: it goes over them either way.
    if (!FCached.isEmpty() && !FCachedOverlay && FOverlay) {
        FOverlay(FCache, FCached.left(), FCached.top());
        FCachedOverlay = true;
    } else {
        DropCache();
    }
    update();
}

void TImage::Render(TBitmap& tile, const QRect& area) const {
    if (FPicture) {
        const QRect part = area & QRect(0, 0, FPicture->Width(), FPicture->Height());
        tile.Reshape(part.width(), part.height(), FPicture->PixelFormat());
        tile.SetPalette(FPicture->Palette());
        if (!part.isEmpty()) CopyArea(*FPicture, {0, 0}, tile, part.topLeft(), part);
        return;
    }
    if (!FLevel.Map) {
        tile.Reshape(0, 0, TPixelFormat::pf24bit);
        return;
    }
    ResampleRect(*FLevel.Map, tile, FLevel.Level, FLevel.MapFormat,
                 {area.left(), area.top(), area.width(), area.height()}, FLevel.Factors);
    if (FOverlay) FOverlay(tile, area.left(), area.top());
}

TBitmap TImage::RenderAll() const {
    TBitmap whole;
    Render(whole, rect());
    return whole;
}

void TImage::Cache(const QRect& area) {
    if (FCached.contains(area) && (FCachedOverlay || !FOverlay)) return;
    const QRect want = (visibleRegion().boundingRect() | area) & rect();
    const QRect keep = FCached & want;
    const TPixelFormat format = FLevel.Map->PixelFormat();
    FSpare.Reshape(want.width(), want.height(), format);
    FSpare.SetPalette(FLevel.Map->Palette());
    if (!keep.isEmpty()) CopyArea(FCache, FCached.topLeft(), FSpare, want.topLeft(), keep);
    // What the kept part leaves: the full-width bands above and below it, the sides beside it.
    QRect strips[4];
    if (keep.isEmpty()) {
        strips[0] = want;
    } else {
        strips[0] = QRect(want.left(), want.top(), want.width(), keep.top() - want.top());
        strips[1] = QRect(want.left(), keep.bottom() + 1, want.width(), want.bottom() - keep.bottom());
        strips[2] = QRect(want.left(), keep.top(), keep.left() - want.left(), keep.height());
        strips[3] = QRect(keep.right() + 1, keep.top(), want.right() - keep.right(), keep.height());
    }
    for (const QRect& strip : strips) {
        if (strip.isEmpty()) continue;
        Render(FStrip, strip);
        FPixelsComputed +=
            static_cast<std::uint64_t>(strip.width()) * static_cast<std::uint64_t>(strip.height());
        CopyArea(FStrip, strip.topLeft(), FSpare, want.topLeft(), strip);
    }
    std::swap(FCache, FSpare);
    FCached = want;
    FCachedOverlay = FOverlay != nullptr;
}

void TImage::paintEvent(QPaintEvent* event) {
    // Only the exposed part is handed to the painter, which converts every pixel of the image it is
    // given to the screen's format: the picture can be 2640 × 3040, the viewport is 330 × 380.
    const QRect area = event->rect() & rect();
    if (area.isEmpty()) return;
    if (FPicture) {
        if (FPicture->Empty()) return;
        const QRect part = area & QRect(0, 0, FPicture->Width(), FPicture->Height());
        if (part.isEmpty()) return;
        QPainter painter(this);
        painter.drawImage(part.topLeft(), ImageView(*FPicture, part));
        return;
    }
    if (!FLevel.Map) return;
    Cache(area);
    QPainter painter(this);
    painter.drawImage(area.topLeft(), ImageView(FCache, area.translated(-FCached.topLeft())));
}

namespace {
bool ButtonOf(Qt::MouseButton qtButton, TMouseButton& button) {
    switch (qtButton) {
    case Qt::LeftButton:
        button = TMouseButton::mbLeft;
        return true;
    case Qt::RightButton:
        button = TMouseButton::mbRight;
        return true;
    case Qt::MiddleButton:
        button = TMouseButton::mbMiddle;
        return true;
    default:
        return false;
    }
}
} // namespace

// Qt grabs the mouse for the pressed widget until the release, so moves and the release arrive
// here even outside the viewport, with coordinates that may be negative.
void TImage::mousePressEvent(QMouseEvent* event) {
    TMouseButton button;
    const QPoint p = event->position().toPoint();
    if (ButtonOf(event->button(), button) && OnMouseDown)
        Dispatch([&] { OnMouseDown(button, p.x(), p.y()); });
}

void TImage::mouseReleaseEvent(QMouseEvent* event) {
    TMouseButton button;
    const QPoint p = event->position().toPoint();
    if (ButtonOf(event->button(), button) && OnMouseUp) Dispatch([&] { OnMouseUp(button, p.x(), p.y()); });
}

void TImage::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    const bool leftDown = event->buttons().testFlag(Qt::LeftButton);
    if (OnMouseMove) Dispatch([&] { OnMouseMove(leftDown, p.x(), p.y()); });
}

} // namespace skarnel
