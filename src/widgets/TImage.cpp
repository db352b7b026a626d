// TImage: painting from the cache of a level's visible part, mouse events in picture coordinates.
#include "widgets/TImage.h"

#include "widgets/Application.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>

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

TPictureRect PictureRectOf(const QRect& r) {
    return {r.left(), r.top(), r.width(), r.height()};
}

} // namespace

void TImage::ShowLevel(const TLevelView& view, TBitmap&& seed) {
    FCache.Show(view, std::move(seed));
    // The control takes the picture's size and paints every pixel of what is exposed: nothing
    // beneath it need be painted first (the window's background under the viewport was most of a
    // step's painting besides the picture and the bars).
    setAttribute(Qt::WA_OpaquePaintEvent, HasPicture());
    ++FLevelsTaken;
    SetWidth(view.Size.Width);
    SetHeight(view.Size.Height);
    update();
}

void TImage::SetOverlay(std::shared_ptr<const TLevelOverlay> overlay) {
    FCache.SetOverlay(std::move(overlay));
    update();
}

void TImage::paintEvent(QPaintEvent* event) {
    // Only the exposed part is handed to the painter, which converts every pixel of the image it is
    // given to the screen's format: the picture can be 2640 × 3040, the viewport is 330 × 380.
    const QRect area = event->rect() & rect();
    if (area.isEmpty() || !HasPicture()) return;
    TBitmap& pixels =
        FCache.Hold(PictureRectOf(area), PictureRectOf(visibleRegion().boundingRect() & rect()));
    const TPictureRect& held = FCache.Held();
    QPainter painter(this);
    painter.drawImage(area.topLeft(), ImageView(pixels, area.translated(-held.Left, -held.Top)));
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
