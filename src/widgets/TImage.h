// TImage: the image control that shows a picture at its natural size from its top-left corner,
// takes the picture's size whenever it changes (auto-size), and reports mouse events in its own
// coordinates. The picture is either a stored bitmap (during start-up) or a zoom level of the map,
// whose pixels are computed only for the part on the screen.
#pragma once

#include "platform/TBitmap.h"
#include "view/Color.h"

#include <QImage>
#include <QWidget>

#include <algorithm>

#include <cstdint>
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

    // Whether the control shows a graphic at all (a failed load leaves it empty).
    bool HasPicture() const { return FPicture != nullptr || FLevel.Map != nullptr; }
    // The stored picture's bitmap, created empty when there is none (a level shown is dropped).
    TBitmap& PictureBitmap();
    // The picture takes over a bitmap nothing else needs: its pixels become the picture's without a
    // copy; the control takes its size.
    void AssignPicture(TBitmap&& bitmap);

    // A zoom level of a map: the picture ResampleBitmap would build, never built whole.
    struct TLevelSource {
        const TBitmap* Map = nullptr; // must outlive its showing
        TPixelFormat MapFormat = TPixelFormat::pfDevice;
        int Level = 0;
        TZoomFactors Factors = DefaultZoomFactors;
    };
    // Draws onto `tile` what belongs over the level's pixels inside the rectangle of the level's
    // picture with top-left (left, top) and the tile's size: exactly what drawing it once on the
    // whole picture would leave there.
    using TOverlay = std::function<void(TBitmap& tile, int left, int top)>;
    // Shows `level` with no overlay; the control takes the level's size and the stored picture is
    // let go. `seed`, if not empty, holds the level's pixels of its top-left rectangle of the seed's
    // size, computed beforehand. Throws EOutOfMemory for a level too large to show (LevelPictureSize),
    // with nothing changed.
    void ShowLevel(const TLevelSource& level, TBitmap&& seed = {});
    // The overlay of the level shown, until the next ShowLevel.
    void SetOverlay(TOverlay overlay);
    // How many times a level has been taken: a step that takes none leaves it.
    std::uint64_t LevelsTaken() const { return FLevelsTaken; }
    // How many pixels painting has computed so far: what the cache spares shows here.
    std::uint64_t PixelsComputed() const { return FPixelsComputed; }
    // The pixels of `area` (inside the picture) of what the control shows, stored picture or level
    // with its overlay, computed as the screen gets them; `tile` takes the area's size.
    void Render(TBitmap& tile, const QRect& area) const;
    // The whole picture shown, from the same code (for export and checks).
    TBitmap RenderAll() const;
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
    // Makes the cache hold `area` and, where it can, the rest of the control's visible part,
    // computing only what the cache did not hold already.
    void Cache(const QRect& area);
    void DropCache() { FCached = QRect(); }

    std::unique_ptr<TBitmap> FPicture;
    TLevelSource FLevel;
    TOverlay FOverlay;
    std::uint64_t FLevelsTaken = 0;
    std::uint64_t FPixelsComputed = 0;
    // The last pixels painted: the level's picture inside FCached, overlay included when
    // FCachedOverlay. It never holds more than the control's visible part (at most the parent's
    // size) plus the area of a paint event, and the two spare bitmaps below no more: three times the
    // viewport's pixels in all, whatever the map or the level (1.1 MB for the 330 × 380 viewport
    // at 24 bits).
    TBitmap FCache;
    QRect FCached;
    bool FCachedOverlay = false;
    TBitmap FSpare; // the next cache, assembled from the kept part of this one and new strips
    TBitmap FStrip; // one strip computed, overlay and all
};

// A view of a bitmap's pixels as a QImage, sharing the memory (valid while the bitmap is unchanged).
QImage ImageView(TBitmap& bitmap);
// The same for the part of the bitmap inside `area` (clipped to the bitmap).
QImage ImageView(TBitmap& bitmap, const QRect& area);

} // namespace skarnel
