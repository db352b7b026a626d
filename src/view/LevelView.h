// TLevelView: the view of one zoom level as one value (the map, its format, the level, the factors,
// the picture's size and what is drawn over it), from which any rectangle of the picture is drawn.
// docs/drawing.md tells who draws which rectangle.
#pragma once

#include "platform/TBitmap.h"
#include "view/Color.h"

#include <memory>

namespace skarnel {

// What is drawn over a level's pixels (the markers, in the window). Drawing it into any rectangles
// leaves there exactly what drawing it once on the whole picture would: the drawing does not depend
// on how the picture is cut up.
class TLevelOverlay {
public:
    virtual ~TLevelOverlay() = default;
    // Draws into `target`, whose pixel (0, 0) is picture pixel (left, top), the overlay's pixels
    // inside `clip` (in picture coordinates, within the target); nothing else of `target` changes.
    virtual void Draw(TBitmap& target, int left, int top, const TPictureRect& clip) const = 0;
};

struct TLevelView {
    const TBitmap* Map = nullptr; // must outlive the view; none: nothing is shown
    TPixelFormat MapFormat = TPixelFormat::pfDevice;
    int Level = 0;
    TZoomFactors Factors = DefaultZoomFactors;
    TPictureSize Size;
    std::shared_ptr<const TLevelOverlay> Overlay; // none: the level's pixels alone

    // Level `level` (0..6, std::out_of_range otherwise) of `map`, without an overlay. A level too
    // large to show throws EOutOfMemory (LevelPictureSize).
    static TLevelView Of(const TBitmap& map, TPixelFormat mapFormat, int level,
                         const TZoomFactors& factors = DefaultZoomFactors);
    // The map at its own size, nothing converted: what start-up shows while it has no level 0.
    static TLevelView FullSize(const TBitmap& map);

    bool Empty() const { return Map == nullptr; }
    float Factor() const { return Factors[static_cast<std::size_t>(Level)]; }
    // The format and palette of the level's pixels: the map's (24 bits when there is no map).
    TPixelFormat PixelFormat() const { return Map ? Map->PixelFormat() : TPixelFormat::pf24bit; }
    const std::vector<TPaletteEntry>& Palette() const;

    // The picture inside `rect` (within the picture), overlay included, written with the
    // rectangle's top-left at (x, y) of `target`, which holds the map's format and the whole
    // rectangle there; nothing else of `target` changes.
    void DrawInto(TBitmap& target, int x, int y, const TPictureRect& rect) const;
    // The same into `tile`, which takes the rectangle's size, the format and the palette.
    void Draw(TBitmap& tile, const TPictureRect& rect) const;
    // The whole picture, for the tests' checks: the program itself draws rectangles only.
    TBitmap Picture() const;
};

} // namespace skarnel
