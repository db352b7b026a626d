// TImage: the image control that shows a level's picture at its natural size from its top-left
// corner, takes the picture's size whenever a level is shown (auto-size), and reports mouse events
// in its own coordinates. It paints what its viewport cache (view/ViewportCache) holds: the pixels of
// the part on the screen, computed when first painted.
#pragma once

#include "platform/TBitmap.h"
#include "view/LevelView.h"
#include "view/ViewportCache.h"

#include <QImage>
#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>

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

    // Whether the control shows a picture at all (a failed start-up may leave it empty).
    bool HasPicture() const { return !FCache.View().Empty(); }
    // Shows `view`, whose map must outlive its showing; the control takes the level's size, width
    // first, then height, as the level's steps have always been seen. `seed`, if not empty, holds
    // the level's pixels of its top-left rectangle of the seed's size, computed beforehand.
    void ShowLevel(const TLevelView& view, TBitmap&& seed = {});
    // Replaces the overlay of the level shown, until the next ShowLevel.
    void SetOverlay(std::shared_ptr<const TLevelOverlay> overlay);
    // The level shown, overlay included.
    const TLevelView& Shown() const { return FCache.View(); }
    // How many times a level has been taken: a step that takes none leaves it.
    std::uint64_t LevelsTaken() const { return FLevelsTaken; }
    // How many pixels painting has computed so far: what the cache spares shows here.
    std::uint64_t PixelsComputed() const { return FCache.PixelsComputed(); }

    std::function<void(TMouseButton, int x, int y)> OnMouseDown;
    std::function<void(TMouseButton, int x, int y)> OnMouseUp;
    std::function<void(bool leftDown, int x, int y)> OnMouseMove;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    TViewportCache FCache;
    std::uint64_t FLevelsTaken = 0;
};

// A view of a bitmap's pixels as a QImage, sharing the memory (valid while the bitmap is unchanged).
QImage ImageView(TBitmap& bitmap);
// The same for the part of the bitmap inside `area` (clipped to the bitmap).
QImage ImageView(TBitmap& bitmap, const QRect& area);

} // namespace skarnel
