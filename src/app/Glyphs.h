// The tool bar's glyphs and the program's icon, drawn in code so that they stay crisp and need no
// binary resources.
#pragma once

#include <QIcon>
#include <QImage>

namespace skarnel {

enum class TGlyph { ZoomIn = 0, ZoomOut = 1, ZoomActual = 2, Go = 3 };

// The glyphs are designed on a 16-pixel grid, the icon on a 32-pixel one; every size is drawn
// afresh from the vectors, so that a screen at 1.5 or 2 device pixels per pixel gets sharp pixels
// instead of an enlarged 16 × 16 picture.
inline constexpr int GlyphPixelSizes[] = {16, 24, 32, 48, 64};
inline constexpr int IconPixelSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

// A 16 × 16 glyph with a transparent background, with pixmaps for screens of up to 4 device pixels
// per pixel.
QIcon GlyphIcon(TGlyph glyph);
// The glyph drawn at one size in pixels.
QImage GlyphImage(TGlyph glyph, int size);
// A small land map on a dark ground, from 16 × 16 to 256 × 256. Each size is drawn when first asked
// for, or all of them at once on another thread from the start: a window icon on X11 is asked for
// every size as the window is made, and the largest two cost as much as the rest of the window.
enum class TIconDrawing { OnDemand, AheadOnAnotherThread };
QIcon ApplicationIcon(TIconDrawing drawing = TIconDrawing::OnDemand);
// The icon drawn at one size in pixels; the installed PNG icons are made from it.
QImage ApplicationIconImage(int size);

} // namespace skarnel
