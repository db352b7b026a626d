// The tool bar's glyphs and the program's icon, drawn in code so that they stay crisp and need no
// binary resources.
#pragma once

#include <QIcon>
#include <QImage>

namespace skarnel {

enum class TGlyph { ZoomIn = 0, ZoomOut = 1, ZoomActual = 2, Go = 3 };

// A 16 × 16 glyph with a transparent background, with pixmaps for screens of up to 4 device pixels
// per pixel.
QIcon GlyphIcon(TGlyph glyph);
// A small land map on a dark ground, from 16 × 16 to 256 × 256.
QIcon ApplicationIcon();
// The icon drawn at one size in pixels; the installed PNG icons are made from it.
QImage ApplicationIconImage(int size);

} // namespace skarnel
