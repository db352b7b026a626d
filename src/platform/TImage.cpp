// TImage: painting straight from the bitmap's rows, mouse events in picture coordinates.
#include "platform/TImage.h"

#include "platform/Application.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>

namespace skarnel {

// Draws a bitmap in a widget and passes mouse input to optional handlers. A picture given to the
// widget is stored in its own bitmap, the widget takes that bitmap's size and a repaint is
// requested. Painting wraps the pixel rows in a QImage that does not own them, so the bitmap must
// outlive that image and keep its store while it is in use. Widget and picture share one origin
// and scale, so mouse positions need no conversion.
QImage ImageView(TBitmap& bitmap) {
    if (bitmap.Empty()) return {};
    switch (bitmap.PixelFormat()) {
    case TPixelFormat::pf24bit:
        return QImage(bitmap.ScanLine(0), bitmap.Width(), bitmap.Height(),
                      static_cast<qsizetype>(bitmap.Stride()), QImage::Format_BGR888);
    case TPixelFormat::pf8bit: {
        QImage image(bitmap.ScanLine(0), bitmap.Width(), bitmap.Height(),
                     static_cast<qsizetype>(bitmap.Stride()), QImage::Format_Indexed8);
        QList<QRgb> colors(bitmap.Palette().begin(), bitmap.Palette().end());
        // Pads with black so that every 8-bit index has a colour: a palette of 236 entries gains
        // 20.
        colors.resize(256, qRgb(0, 0, 0));
        image.setColorTable(colors);
        return image;
    }
    default:
        return QImage(bitmap.ScanLine(0), bitmap.Width(), bitmap.Height(),
                      static_cast<qsizetype>(bitmap.Stride()), QImage::Format_RGB32);
    }
}

TImage::TImage(QWidget* parent) : QWidget(parent) {
    // Without tracking, Qt sends moves only while a button is held.
    setMouseTracking(true);
}

TBitmap& TImage::PictureBitmap() {
    if (!FPicture) FPicture = std::make_unique<TBitmap>();
    return *FPicture;
}

void TImage::AutoSize() {
    // FPicture must already exist; the assigning methods ensure it by calling PictureBitmap first.
    resize(FPicture->Width(), FPicture->Height());
}

void TImage::AssignPicture(const TBitmap& bitmap) {
    PictureBitmap().Assign(bitmap);
    AutoSize();
    // A new picture of the same size causes no resize, so the repaint has to be requested
    // explicitly.
    update();
}

void TImage::AssignPicture(TBitmap&& bitmap) {
    PictureBitmap() = std::move(bitmap);
    AutoSize();
    update();
}

void TImage::LoadPicture(TBitmap&& bitmap) {
    PictureBitmap() = std::move(bitmap);
    AutoSize();
    update();
}

void TImage::paintEvent(QPaintEvent* event) {
    if (!FPicture || FPicture->Empty()) return;
    QPainter painter(this);
    // Only the exposed part is converted; the picture can be 2640 × 3040.
    const QRect area = event->rect() & QRect(0, 0, FPicture->Width(), FPicture->Height());
    if (area.isEmpty()) return;
    // The same rectangle gives source and target, so pixels are drawn unscaled.
    painter.drawImage(area.topLeft(), ImageView(*FPicture), area);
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
        // Other buttons leave the output unset, so callers must test the result before using it.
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
    // For a move, button() is NoButton; buttons() holds those currently pressed.
    const bool leftDown = event->buttons().testFlag(Qt::LeftButton);
    if (OnMouseMove) Dispatch([&] { OnMouseMove(leftDown, p.x(), p.y()); });
}

} // namespace skarnel
