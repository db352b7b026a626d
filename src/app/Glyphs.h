// The tool bar's glyphs and the program's icon, drawn in code so that they stay crisp and need no
// binary resources.
#pragma once

#include <QIcon>

namespace skarnel {

enum class TGlyph { ZoomIn = 0, ZoomOut = 1, ZoomActual = 2, Go = 3 };

// A 16 × 16 glyph with a transparent background.
QIcon GlyphIcon(TGlyph glyph);
// A small land map on a dark ground, at 16 × 16 and 32 × 32.
QIcon ApplicationIcon();

} // namespace skarnel
