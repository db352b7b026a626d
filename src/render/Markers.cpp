// Place markers: the box goes straight into the rows, the label through a one-bit-deep mask
// rendered by Qt, since QPainter cannot paint on an 8-bit palette picture.
#include "render/Markers.h"

#include "render/PlaceText.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QTextLayout>
#include <QThread>

#include <algorithm>
#include <cstring>
#include <optional>

namespace skarnel {

namespace {

constexpr std::uint8_t MarkerRed = MarkerColor & 0xFF;
constexpr std::uint8_t MarkerGreen = (MarkerColor >> 8) & 0xFF;
constexpr std::uint8_t MarkerBlue = (MarkerColor >> 16) & 0xFF;

constexpr int MarkerBox = 5;   // the box covers (x, y) .. (x + 4, y + 4)
constexpr int LabelOffset = 5; // the label's top-left corner is (x + 5, y + 5)
// Font heights in pixels for 8 and 12 points: the window is laid out at 96 dots per inch.
constexpr int RegularPixelSize = 11;
constexpr int LargePixelSize = 16;
// Room around the text cell for glyphs that overhang it (bearings, accents, bold smear).
constexpr int MaskMargin = 2;

// Writes the marker colour into pixels of one picture row, whatever its format.
class TPen {
public:
    explicit TPen(const TBitmap& picture) : F24Bit(picture.PixelFormat() == TPixelFormat::pf24bit) {
        if (!F24Bit) FIndex = NearestPaletteIndex(picture.Palette());
    }

    void Plot(std::uint8_t* row, int x) const {
        if (F24Bit) {
            std::uint8_t* p = row + 3 * static_cast<std::ptrdiff_t>(x);
            p[0] = MarkerBlue;
            p[1] = MarkerGreen;
            p[2] = MarkerRed;
        } else {
            row[x] = FIndex;
        }
    }

private:
    // Smallest squared RGB distance; the first entry wins a tie. An empty palette gives 0.
    static std::uint8_t NearestPaletteIndex(const std::vector<TPaletteEntry>& palette) {
        std::uint8_t best = 0;
        long bestDistance = -1;
        const std::size_t count = std::min<std::size_t>(palette.size(), 256);
        for (std::size_t i = 0; i < count; ++i) {
            const long dr = static_cast<long>((palette[i] >> 16) & 0xFF) - MarkerRed;
            const long dg = static_cast<long>((palette[i] >> 8) & 0xFF) - MarkerGreen;
            const long db = static_cast<long>(palette[i] & 0xFF) - MarkerBlue;
            const long distance = dr * dr + dg * dg + db * db;
            if (bestDistance < 0 || distance < bestDistance) {
                bestDistance = distance;
                best = static_cast<std::uint8_t>(i);
            }
        }
        return best;
    }

    bool F24Bit;
    std::uint8_t FIndex = 0;
};

void DrawBox(TBitmap& picture, const TPen& pen, long long x, long long y) {
    const long long width = picture.Width(), height = picture.Height();
    for (long long row = std::max(y, 0LL); row < std::min(y + MarkerBox, height); ++row) {
        std::uint8_t* line = picture.ScanLine(static_cast<int>(row));
        const bool edgeRow = row == y || row == y + MarkerBox - 1;
        for (long long col = std::max(x, 0LL); col < std::min(x + MarkerBox, width); ++col)
            if (edgeRow || col == x || col == x + MarkerBox - 1) pen.Plot(line, static_cast<int>(col));
    }
}

QFont LabelFont(bool large) {
    // The family is the canvas default of the designed window; fontconfig substitutes an
    // installed sans-serif. No anti-aliasing: every pixel of a glyph is either drawn or not.
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setStyleHint(QFont::SansSerif, QFont::NoAntialias);
    font.setPixelSize(large ? LargePixelSize : RegularPixelSize);
    font.setBold(large);
    return font;
}

// One label size: the font and its metrics, made when first needed.
struct TLabelFont {
    QFont Font;
    QFontMetrics Metrics;
    int Ascent;
    int Height;

    explicit TLabelFont(bool large)
        : Font(LabelFont(large)), Metrics(Font), Ascent(Metrics.ascent()), Height(Metrics.height()) {}
};

// Finding a label font's glyphs anew costs as much as drawing a few dozen labels, and every zoom
// step makes a painter: the GUI thread keeps its two label fonts, and the glyphs they found, for as
// long as the application lives. Other threads make their own per painter.
const TLabelFont* KeptLabelFont(bool large) {
    static std::optional<TLabelFont> kept[2];
    const QCoreApplication* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() != application->thread()) return nullptr;
    std::optional<TLabelFont>& font = kept[large ? 1 : 0];
    if (!font) {
        if (!kept[0] && !kept[1])
            qAddPostRoutine([] {
                kept[0].reset();
                kept[1].reset();
            });
        font.emplace(large);
    }
    return &*font;
}

} // namespace

// Thousands of labels go through here at every zoom step: building a font, its metrics, a mask
// and a painter for each of them would cost far more than drawing them.
struct TMarkerPainter::TState {
    TBitmap& Picture;
    TPen Pen;
    std::optional<TLabelFont> Fonts[2]; // regular, large
    // Scratch mask, grown and never shrunk; a label uses its top-left corner only, and the
    // painter's clip keeps the text inside that corner as the edges of a mask of its own would.
    QImage Mask;
    std::optional<QPainter> Painter;
    int PainterFont = -1; // which of Fonts the painter holds

    TState(TBitmap& picture, bool shapeOnce) : Picture(picture), Pen(picture), FShapeOnce(shapeOnce) {}
    bool FShapeOnce;

    ~TState() {
        if (Painter) Painter->end();
    }

    const TLabelFont& Font(bool large) {
        if (const TLabelFont* kept = KeptLabelFont(large)) return *kept;
        std::optional<TLabelFont>& font = Fonts[large ? 1 : 0];
        if (!font) font.emplace(large);
        return *font;
    }

    // A painter on a mask of at least width × height pixels with the label's font and pen.
    QPainter& MaskPainter(int width, int height, bool large) {
        if (width > Mask.width() || height > Mask.height()) {
            if (Painter) {
                Painter->end();
                Painter.reset();
            }
            Mask = QImage(std::max(width, Mask.width()), std::max(height, Mask.height()),
                          QImage::Format_Grayscale8);
        }
        if (!Painter) {
            Painter.emplace(&Mask);
            Painter->setPen(Qt::white);
            PainterFont = -1;
        }
        if (PainterFont != (large ? 1 : 0)) {
            Painter->setFont(Font(large).Font);
            PainterFont = large ? 1 : 0;
        }
        return *Painter;
    }

    // Where a label may put pixels, relative to its top-left corner, and how it is drawn there.
    struct TLabelShape {
        int ReachLeft, ReachRight, ReachTop, ReachBottom;
        QList<QGlyphRun> Runs; // empty: the painter's own text path
        QPointF RunOrigin;     // where the runs' origin goes, relative to the top-left corner
    };

    // Text of printable characters below the combining marks (no tab, no control character, no
    // right-to-left script) lays out as one run of glyphs from its first one, exactly as the
    // painter's own text path sets it.
    static bool SimpleText(const QString& text) {
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            if (u < 0x20 || (u >= 0x7F && u < 0xA0) || u >= 0x0300) return false;
        }
        return true;
    }

    // Shapes the text once and takes the measures from that shaping; other text is measured by
    // the metrics (which shape it again) and drawn by the painter's text path.
    TLabelShape Shape(const QString& text, const TLabelFont& font) const {
        TLabelShape shape{};
        if (FShapeOnce && SimpleText(text)) {
            QTextLayout layout(text, font.Font);
            // Without the cache the layout drops its glyphs at endLayout and glyphRuns shapes the
            // text all over again.
            layout.setCacheEnabled(true);
            layout.beginLayout();
            QTextLine line = layout.createLine();
            layout.endLayout();
            if (line.isValid()) {
                shape.Runs = layout.glyphRuns();
                // The runs' baseline is the line's ascent; the painter's path puts it at the
                // metrics' whole-pixel ascent.
                shape.RunOrigin = QPointF(0, font.Ascent - line.ascent());
                QRectF ink(0, 0, line.horizontalAdvance(), font.Height);
                for (const QGlyphRun& run : shape.Runs)
                    ink |= run.boundingRect().translated(shape.RunOrigin);
                const QRect reach = ink.toAlignedRect();
                shape.ReachLeft = std::min(0, reach.left()) - MaskMargin;
                shape.ReachRight = reach.right() + 1 + MaskMargin;
                shape.ReachTop = std::min(0, reach.top()) - MaskMargin;
                shape.ReachBottom = reach.bottom() + 1 + MaskMargin;
                return shape;
            }
        }
        // Relative to the baseline origin. It can miss pixels that the text sets (what follows a tab,
        // stacked combining marks), so the advance still widens the mask.
        const QRect ink = font.Metrics.boundingRect(text);
        shape.ReachLeft = std::min(0, ink.left()) - MaskMargin;
        shape.ReachRight = std::max(font.Metrics.horizontalAdvance(text), ink.right() + 1) + MaskMargin;
        shape.ReachTop = std::min(0, font.Ascent + ink.top()) - MaskMargin;
        shape.ReachBottom = std::max(font.Height, font.Ascent + ink.bottom() + 1) + MaskMargin;
        return shape;
    }

    void DrawLabel(long long left, long long top, std::string_view name, bool large) {
        const QString text = DecodeName(name);
        const TLabelFont& font = Font(large);
        const TLabelShape shape = Shape(text, font);

        // Clip before drawing: the mask never exceeds the part of the picture the label can touch.
        const long long x0 = std::max(left + shape.ReachLeft, 0LL);
        const long long y0 = std::max(top + shape.ReachTop, 0LL);
        const long long x1 = std::min(left + shape.ReachRight, static_cast<long long>(Picture.Width()));
        const long long y1 = std::min(top + shape.ReachBottom, static_cast<long long>(Picture.Height()));
        if (x0 >= x1 || y0 >= y1) return;
        const int width = static_cast<int>(x1 - x0), height = static_cast<int>(y1 - y0);

        QPainter& painter = MaskPainter(width, height, large);
        for (int my = 0; my < height; ++my)
            std::memset(Mask.scanLine(my), 0, static_cast<std::size_t>(width));
        painter.setClipRect(0, 0, width, height);
        const QPoint corner(static_cast<int>(left - x0), static_cast<int>(top - y0));
        if (shape.Runs.isEmpty()) {
            painter.drawText(corner + QPoint(0, font.Ascent), text);
        } else {
            for (const QGlyphRun& run : shape.Runs)
                painter.drawGlyphRun(QPointF(corner) + shape.RunOrigin, run);
        }

        for (int my = 0; my < height; ++my) {
            const uchar* bits = Mask.constScanLine(my);
            std::uint8_t* line = Picture.ScanLine(static_cast<int>(y0) + my);
            int mx = 0;
            while (mx < width) {
                // Most of a label's mask is blank: pass over 32, then eight blank pixels at a time.
                std::uint64_t eight;
                if (width - mx >= 32) {
                    std::uint64_t any = 0;
                    for (int part = 0; part < 32; part += 8) {
                        std::memcpy(&eight, bits + mx + part, sizeof eight);
                        any |= eight;
                    }
                    if ((any & 0x8080808080808080u) == 0) {
                        mx += 32;
                        continue;
                    }
                }
                if (width - mx >= 8) {
                    std::memcpy(&eight, bits + mx, sizeof eight);
                    if ((eight & 0x8080808080808080u) == 0) {
                        mx += 8;
                        continue;
                    }
                }
                if (bits[mx] >= 0x80) Pen.Plot(line, static_cast<int>(x0) + mx);
                ++mx;
            }
        }
    }
};

bool LargeLabel(std::int32_t tier, int level) {
    return tier == 0 && level >= 3;
}

TMarkerPainter::TMarkerPainter(TBitmap& picture, TLabelPath path) {
    // Only the two map formats are drawn on.
    if (picture.Empty()) return;
    if (picture.PixelFormat() != TPixelFormat::pf24bit && picture.PixelFormat() != TPixelFormat::pf8bit)
        return;
    F = std::make_unique<TState>(picture, path == TLabelPath::ShapedOnce);
}

TMarkerPainter::~TMarkerPainter() = default;

void TMarkerPainter::Draw(int x, int y, std::string_view name, bool largeLabel) {
    if (!F) return;
    DrawBox(F->Picture, F->Pen, x, y);
    if (!name.empty())
        F->DrawLabel(static_cast<long long>(x) + LabelOffset, static_cast<long long>(y) + LabelOffset, name,
                     largeLabel);
}

void DrawMarker(TBitmap& picture, int x, int y, std::string_view name, bool largeLabel) {
    TMarkerPainter(picture).Draw(x, y, name, largeLabel);
}

} // namespace skarnel
