// A label goes through a one-bit-deep mask rendered by Qt, since QPainter cannot paint on an 8-bit
// palette picture. A glyph's pixels depend neither on the whole-pixel place a label stands at nor
// on where an edge cuts it, so a label drawn whole and copied, or drawn cut anywhere, sets the same
// pixels.
#include "render/LabelRaster.h"

#include "render/PlaceText.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>
#include <QThread>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <mutex>

namespace skarnel {

namespace {

// Room around the text cell for glyphs that overhang it (bearings, accents, bold smear).
constexpr int MaskMargin = 2;

// Labels wider or taller than this are drawn cut every time: a name of thousands of characters
// would otherwise keep a mask of its whole length.
constexpr int MaxWholeWidth = 1024;
constexpr int MaxWholeHeight = 128;

// A mask pixel is drawn when its high bit is set; eight of them read as one word.
constexpr std::uint64_t HighBits = 0x8080808080808080u;

// Which of the eight bytes of a word read from memory holds the bit.
constexpr int ByteOfBit(int bit) {
    return std::endian::native == std::endian::little ? bit / 8 : 7 - bit / 8;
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

// Text of printable characters below the combining marks (no tab, no control character, no
// right-to-left script) lays out as one run of glyphs from its first one, exactly as the painter's
// own text path sets it.
bool SimpleText(const QString& text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7F && u < 0xA0) || u >= 0x0300) return false;
    }
    return true;
}

// What each character of simple text can take of a line, from the metrics of the character alone:
// a layout of simple text sets its glyphs one after the other from the line's start, so the sum of
// their advances and the farthest ink bound the line. Kerning and rounding may move a glyph by a
// pixel or so; Slack covers them for every character.
class TCharBounds {
public:
    static constexpr char16_t First = 0x20, End = 0x300;

    explicit TCharBounds(bool large) {
        const TLabelFont font(large);
        FHeight = font.Height;
        for (char16_t u = First; u < End; ++u) {
            TChar& c = FChars[u - First];
            if (u >= 0x7F && u < 0xA0) continue; // never simple text
            const QRect ink = font.Metrics.boundingRect(QChar(u));
            c.Advance = static_cast<std::int16_t>(std::max(0, font.Metrics.horizontalAdvance(QChar(u))));
            if (ink.isEmpty()) continue;
            c.InkLeft = static_cast<std::int16_t>(std::min(0, ink.left()));
            c.InkOver = static_cast<std::int16_t>(std::max(0, ink.right() + 1 - c.Advance));
            c.InkTop = static_cast<std::int16_t>(std::min(0, font.Ascent + ink.top()));
            c.InkBottom = static_cast<std::int16_t>(std::max(font.Height, font.Ascent + ink.bottom() + 1));
        }
    }

    static const TCharBounds& Of(bool large) {
        static std::once_flag made[2];
        static std::optional<TCharBounds> bounds[2];
        const int i = large ? 1 : 0;
        std::call_once(made[i], [&] { bounds[i].emplace(large); });
        return *bounds[i];
    }

    // The bound of simple text given as its characters, each in [First, End).
    template <typename TChars> TLabelReach Reach(const TChars& chars) const {
        long long right = 0;
        int left = 0, over = 0, top = 0, bottom = FHeight;
        for (const auto ch : chars) {
            const TChar& c = FChars[static_cast<std::size_t>(Code(ch) - First)];
            right += c.Advance + Slack;
            left = std::min<int>(left, c.InkLeft);
            over = std::max<int>(over, c.InkOver);
            top = std::min<int>(top, c.InkTop);
            bottom = std::max<int>(bottom, c.InkBottom);
        }
        const int margin = MaskMargin + Slack;
        return {left - margin, top - margin,
                static_cast<int>(std::min<long long>(right + over + margin, 1 << 30)), bottom + margin};
    }

private:
    static constexpr int Slack = 2;
    static int Code(char c) { return static_cast<unsigned char>(c); }
    static int Code(QChar c) { return c.unicode(); }
    struct TChar {
        std::int16_t Advance = 0, InkLeft = 0, InkOver = 0, InkTop = 0, InkBottom = 0;
    };
    std::array<TChar, End - First> FChars{};
    int FHeight = 0;
};

// Whether the text holds a combining mark, which the shaper may set on another one.
bool HasMarks(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t u = text[i].unicode();
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            u = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        if (QChar::isMark(u)) return true;
    }
    return false;
}

// The ink of the text's shaped glyphs relative to the baseline origin, laid out as the painter's
// own text path sets a line from a point: left to right from the origin, never wrapped.
QRect ShapedInk(const QString& text, const TLabelFont& font) {
    QTextLayout layout(text, font.Font);
    QTextOption option(Qt::AlignLeft | Qt::AlignAbsolute);
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid()) return {};
    QRectF ink;
    for (const QGlyphRun& run : layout.glyphRuns())
        ink |= run.boundingRect();
    return ink.translated(0, -line.ascent()).toAlignedRect();
}

// Where a label may put pixels and how it is drawn there.
struct TLabelShape {
    TLabelReach Reach;
    QList<QGlyphRun> Runs; // empty: the painter's own text path
    QPointF RunOrigin;     // where the runs' origin goes, relative to the top-left corner
};

} // namespace

struct TLabelRaster::TState {
    bool ShapeOnce;
    std::optional<TLabelFont> Fonts[2]; // regular, large
    // Scratch mask, grown and never shrunk; a label uses its top-left corner only, and the
    // painter's clip keeps the text inside that corner as the edges of a mask of its own would.
    QImage Mask;
    std::optional<QPainter> Painter;
    int PainterFont = -1; // which of Fonts the painter holds

    explicit TState(TLabelLayout layout) : ShapeOnce(layout == TLabelLayout::ShapedOnce) {}
    TState(const TState&) = delete;
    TState& operator=(const TState&) = delete;
    ~TState() {
        if (Painter) Painter->end();
    }

    const TLabelFont& Font(bool large) {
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

    // Shapes the text once and takes the measures from that shaping; other text is measured by
    // the metrics (which shape it again) and drawn by the painter's text path.
    TLabelShape Shape(const QString& text, const TLabelFont& font) const {
        TLabelShape shape{};
        if (ShapeOnce && SimpleText(text)) {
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
                shape.Reach = {std::min(0, reach.left()) - MaskMargin, std::min(0, reach.top()) - MaskMargin,
                               reach.right() + 1 + MaskMargin, reach.bottom() + 1 + MaskMargin};
                return shape;
            }
        }
        // Relative to the baseline origin. The metrics' bound can miss pixels that the text sets:
        // what follows a tab (the advance still widens the mask), and marks the shaper stacks on
        // one another, which only the shaped glyphs' own bounds hold.
        QRect ink = font.Metrics.boundingRect(text);
        if (HasMarks(text)) ink |= ShapedInk(text, font);
        shape.Reach = {std::min(0, ink.left()) - MaskMargin,
                       std::min(0, font.Ascent + ink.top()) - MaskMargin,
                       std::max(font.Metrics.horizontalAdvance(text), ink.right() + 1) + MaskMargin,
                       std::max(font.Height, font.Ascent + ink.bottom() + 1) + MaskMargin};
        return shape;
    }

    // The text drawn into the top-left width × height pixels of Mask (cleared first), the label's
    // top-left corner at `corner`.
    void RenderMask(const QString& text, const TLabelFont& font, const TLabelShape& shape, int width,
                    int height, QPoint corner, bool large) {
        QPainter& painter = MaskPainter(width, height, large);
        for (int my = 0; my < height; ++my)
            std::memset(Mask.scanLine(my), 0, static_cast<std::size_t>(width));
        painter.setClipRect(0, 0, width, height);
        if (shape.Runs.isEmpty()) {
            painter.drawText(corner + QPoint(0, font.Ascent), text);
        } else {
            for (const QGlyphRun& run : shape.Runs)
                painter.drawGlyphRun(QPointF(corner) + shape.RunOrigin, run);
        }
    }
};

TLabelRaster::TLabelRaster(TLabelLayout layout) : F(std::make_unique<TState>(layout)) {}

TLabelRaster::~TLabelRaster() = default;

TLabelRaster* TLabelRaster::Kept() {
    static std::optional<TLabelRaster> kept;
    const QCoreApplication* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() != application->thread()) return nullptr;
    if (!kept) {
        kept.emplace();
        qAddPostRoutine([] { kept.reset(); });
    }
    return &*kept;
}

TLabelReach TLabelRaster::Reach(std::string_view name, bool large) {
    return F->Shape(DecodeName(name), F->Font(large)).Reach;
}

TLabelReach TLabelRaster::ReachBound(std::string_view name, bool large) {
    // Most names are plain ASCII: no decoding needed.
    if (F->ShapeOnce && std::all_of(name.begin(), name.end(), [](char c) { return c >= 0x20 && c < 0x7F; }))
        return TCharBounds::Of(large).Reach(name);
    const QString text = DecodeName(name);
    if (F->ShapeOnce && SimpleText(text)) {
        const auto units = QStringView(text);
        return TCharBounds::Of(large).Reach(units);
    }
    return F->Shape(text, F->Font(large)).Reach;
}

std::optional<TLabelPixels> TLabelRaster::Whole(std::string_view name, bool large) {
    const QString text = DecodeName(name);
    const TLabelFont& font = F->Font(large);
    const TLabelShape shape = F->Shape(text, font);
    const int width = shape.Reach.Right - shape.Reach.Left, height = shape.Reach.Bottom - shape.Reach.Top;
    if (width <= 0 || height <= 0 || width > MaxWholeWidth || height > MaxWholeHeight) return std::nullopt;

    F->RenderMask(text, font, shape, width, height, QPoint(-shape.Reach.Left, -shape.Reach.Top), large);

    TLabelPixels pixels{shape.Reach.Left, shape.Reach.Top, width, height, (width + 63) / 64, {}};
    pixels.Bits.assign(static_cast<std::size_t>(pixels.Words) * static_cast<std::size_t>(height), 0);
    for (int my = 0; my < height; ++my) {
        const uchar* bits = F->Mask.constScanLine(my);
        std::uint64_t* words = pixels.Bits.data() + static_cast<std::size_t>(my) * pixels.Words;
        for (int mx = 0; mx < width; ++mx)
            if (bits[mx] >= 0x80) words[mx / 64] |= std::uint64_t{1} << (mx % 64);
    }
    return pixels;
}

bool TLabelRaster::DrawCut(const TMarkerTarget& target, long long left, long long top, std::string_view name,
                           bool large) {
    const QString text = DecodeName(name);
    const TLabelFont& font = F->Font(large);
    const TLabelShape shape = F->Shape(text, font);

    // Clip before drawing: the mask never exceeds the part of the picture the label can touch.
    const TMarkerTarget::TCut cut =
        target.Cut(left + shape.Reach.Left, top + shape.Reach.Top, shape.Reach.Right - shape.Reach.Left,
                   shape.Reach.Bottom - shape.Reach.Top);
    if (cut.Empty()) return cut.Inside;
    const long long x0 = cut.X0, y0 = cut.Y0;
    const int width = static_cast<int>(cut.X1 - x0), height = static_cast<int>(cut.Y1 - y0);
    F->RenderMask(text, font, shape, width, height,
                  QPoint(static_cast<int>(left - x0), static_cast<int>(top - y0)), large);

    for (int my = 0; my < height; ++my) {
        const uchar* bits = F->Mask.constScanLine(my);
        std::uint8_t* line = target.Row(y0 + my);
        int mx = 0;
        // Most of a label's mask is blank: pass over 32 pixels at a time, and within eight take
        // the drawn ones straight from the word's high bits.
        while (width - mx >= 8) {
            std::uint64_t eight;
            if (width - mx >= 32) {
                std::uint64_t any = 0;
                for (int part = 0; part < 32; part += 8) {
                    std::memcpy(&eight, bits + mx + part, sizeof eight);
                    any |= eight;
                }
                if ((any & HighBits) == 0) {
                    mx += 32;
                    continue;
                }
            }
            std::memcpy(&eight, bits + mx, sizeof eight);
            for (std::uint64_t drawn = eight & HighBits; drawn != 0; drawn &= drawn - 1)
                target.Plot(line, x0 + mx + ByteOfBit(std::countr_zero(drawn)));
            mx += 8;
        }
        for (; mx < width; ++mx)
            if (bits[mx] >= 0x80) target.Plot(line, x0 + mx);
    }
    return cut.Inside;
}

bool CopyLabel(const TMarkerTarget& target, const TLabelPixels& pixels, long long left, long long top) {
    const long long originX = left + pixels.Left, originY = top + pixels.Top;
    const TMarkerTarget::TCut cut = target.Cut(originX, originY, pixels.Width, pixels.Height);
    if (cut.Empty()) return cut.Inside;
    // Only the words that hold a column of the cut.
    const auto firstWord = static_cast<int>((cut.X0 - originX) / 64);
    const auto endWord = static_cast<int>((cut.X1 - 1 - originX) / 64) + 1;
    for (long long y = cut.Y0; y < cut.Y1; ++y) {
        std::uint8_t* line = target.Row(y);
        const std::uint64_t* words = pixels.Bits.data() + static_cast<std::size_t>(y - originY) *
                                                              static_cast<std::size_t>(pixels.Words);
        for (int w = firstWord; w < endWord; ++w)
            for (std::uint64_t drawn = words[w]; drawn != 0; drawn &= drawn - 1) {
                const long long x = originX + 64LL * w + std::countr_zero(drawn);
                if (x >= cut.X0 && x < cut.X1) target.Plot(line, x);
            }
    }
    return cut.Inside;
}

} // namespace skarnel
