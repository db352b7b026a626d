// TImage: the image control that shows a bitmap at its natural size from its top-left corner,
// takes the bitmap's size whenever its picture changes (auto-size), and reports mouse events in its
// own coordinates. The picture's bitmap is the control's canvas: drawing goes into its pixels.
#pragma once

#include "platform/TBitmap.h"

#include <QImage>
#include <QWidget>

#include <algorithm>

#include <functional>
#include <memory>
#include <string>

namespace skarnel {

enum class TMouseButton { mbLeft, mbRight, mbMiddle };

class TImage : public QWidget {
public:
    explicit TImage(QWidget* parent = nullptr);

    int Left() const { return x(); }
    int Top() const { return y(); }
    int Width() const { return width(); }
    int Height() const { return height(); }
    void SetLeft(int left) { move(left, y()); }
    void SetTop(int top) { move(x(), top); }
    void SetWidth(int w) { resize(std::max(w, 0), height()); }
    void SetHeight(int h) { resize(width(), std::max(h, 0)); }

    // Whether the picture holds a graphic at all (a failed load leaves it empty).
    bool HasPicture() const { return FPicture != nullptr; }
    // The picture's bitmap, created empty when the picture holds none.
    TBitmap& PictureBitmap();
    // The picture takes over a bitmap nothing else needs: its pixels become the picture's without a
    // copy; the control takes its size.
    void AssignPicture(TBitmap&& bitmap);
    // Loads the picture from a bitmap file read straight into the picture's own pixel store, so
    // that a full-size map needs no second copy; the control takes its size.
    template <class BitmapFile> void LoadPictureFrom(const BitmapFile& file) {
        file.Load(PictureBitmap());
        AutoSize();
        update();
    }

    // Shows the current pixels of the picture (the "draw at (0, 0) on the canvas" of the callers).
    void Redraw() { update(); }

    std::function<void(TMouseButton, int x, int y)> OnMouseDown;
    std::function<void(TMouseButton, int x, int y)> OnMouseUp;
    std::function<void(bool leftDown, int x, int y)> OnMouseMove;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void AutoSize();

    std::unique_ptr<TBitmap> FPicture;
};

// A view of a bitmap's pixels as a QImage, sharing the memory (valid while the bitmap is unchanged).
QImage ImageView(TBitmap& bitmap);
// The same for the part of the bitmap inside `area` (clipped to the bitmap).
QImage ImageView(TBitmap& bitmap, const QRect& area);

} // namespace skarnel
