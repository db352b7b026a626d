// Place markers: the box goes straight into the rows, the label through a one-bit-deep mask
// rendered by Qt, since QPainter cannot paint on an 8-bit palette picture.
#include "render/Markers.h"

#include "platform/Threads.h"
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
#include <bit>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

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

// A mask pixel is drawn when its high bit is set; eight of them read as one word.
constexpr std::uint64_t HighBits = 0x8080808080808080u;

// Which of the eight bytes of a word read from memory holds the bit.
constexpr int ByteOfBit(int bit) {
    return std::endian::native == std::endian::little ? bit / 8 : 7 - bit / 8;
}

// Rows [First, End) of the picture that one painter may write.
struct TRows {
    long long First, End;
};

// Whether the rows [top, bottom) of the picture reach beyond `rows`.
bool Outside(const TRows& rows, long long top, long long bottom) {
    return top < rows.First || bottom > rows.End;
}

// Draws the part of the box within `rows`; returns false when some of it lies outside them.
bool DrawBox(TBitmap& picture, const TPen& pen, long long x, long long y, const TRows& rows) {
    const long long width = picture.Width(), height = picture.Height();
    const long long top = std::max(y, 0LL), bottom = std::min(y + MarkerBox, height);
    if (top >= bottom || std::max(x, 0LL) >= std::min(x + MarkerBox, width)) return true;
    for (long long row = std::max(top, rows.First); row < std::min(bottom, rows.End); ++row) {
        std::uint8_t* line = picture.ScanLine(static_cast<int>(row));
        const bool edgeRow = row == y || row == y + MarkerBox - 1;
        for (long long col = std::max(x, 0LL); col < std::min(x + MarkerBox, width); ++col)
            if (edgeRow || col == x || col == x + MarkerBox - 1) pen.Plot(line, static_cast<int>(col));
    }
    return !Outside(rows, top, bottom);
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

// A label's drawn pixels, whole (not cut by any edge), one bit a pixel: bit x % 64 of word
// x / 64 of row y is the pixel (Left + x, Top + y) from the label's top-left corner.
struct TLabelPixels {
    int Left, Top, Width, Height;
    int Words; // a row
    std::vector<std::uint64_t> Bits;

    std::size_t Bytes() const { return Bits.size() * sizeof(std::uint64_t) + sizeof *this; }
};

struct TNameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};

// What the GUI thread keeps for the application's life. Finding a label font's glyphs anew costs as
// much as drawing a few dozen labels, and every zoom step makes a painter: its two label fonts are
// kept. Every step draws most of the same names again, and shaping and rendering a name costs
// twenty times copying its pixels: the pixels of each name are kept, up to a budget, and copied
// into later pictures. A glyph's pixels depend neither on the whole-pixel place a label stands at
// nor on where an edge cuts it, so the copy is what drawing the label again would give. Other
// threads make their own fonts and draw every label.
struct TKept {
    // Enough for the names of a few thousand places; past it, further names are drawn every time.
    static constexpr std::size_t LabelBudget = std::size_t{8} << 20;

    std::optional<TLabelFont> Fonts[2]; // regular, large
    std::unordered_map<std::string, TLabelPixels, TNameHash, std::equal_to<>> Labels[2];
    std::size_t LabelBytes = 0;

    static TKept* OnThisThread() {
        static std::optional<TKept> kept;
        const QCoreApplication* application = QCoreApplication::instance();
        if (!application || QThread::currentThread() != application->thread()) return nullptr;
        if (!kept) {
            kept.emplace();
            qAddPostRoutine([] { kept.reset(); });
        }
        return &*kept;
    }

    const TLabelFont& Font(bool large) {
        std::optional<TLabelFont>& font = Fonts[large ? 1 : 0];
        if (!font) font.emplace(large);
        return *font;
    }
};

// Thousands of labels go through here at every zoom step: building a font, its metrics, a mask
// and a painter for each of them would cost far more than drawing them. A painter may be kept to a
// band of rows, so that painters on several threads never write the same pixel: a glyph's pixels
// do not depend on where the clip cuts it, so the bands together hold what one painter draws.
class TPainterState {
public:
    TBitmap& Picture;
    TPen Pen;
    TRows Rows;
    std::optional<TLabelFont> Fonts[2]; // regular, large
    // Scratch mask, grown and never shrunk; a label uses its top-left corner only, and the
    // painter's clip keeps the text inside that corner as the edges of a mask of its own would.
    QImage Mask;
    std::optional<QPainter> Painter;
    int PainterFont = -1; // which of Fonts the painter holds

    // Only a painter that draws all of a picture's labels on the GUI thread keeps their pixels:
    // the labels of a picture shared out among bands are too many to keep.
    TPainterState(TBitmap& picture, bool shapeOnce, TRows rows, bool keepLabels = true)
        : Picture(picture), Pen(picture), Rows(rows), FShapeOnce(shapeOnce), FKept(TKept::OnThisThread()),
          FKeepLabels(keepLabels && shapeOnce && FKept) {}
    bool FShapeOnce;
    TKept* FKept; // on the GUI thread only
    bool FKeepLabels;

    TPainterState(const TPainterState&) = delete;
    TPainterState& operator=(const TPainterState&) = delete;
    ~TPainterState() {
        if (Painter) Painter->end();
    }

    const TLabelFont& Font(bool large) {
        if (FKept) return FKept->Font(large);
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

    // The part of a width × height area at (x, y) that lies on the picture and within Rows, and
    // whether the part on the picture reaches beyond Rows; an area off the picture is empty and
    // counts as inside.
    struct TCut {
        long long X0 = 0, X1 = 0, Y0 = 0, Y1 = 0;
        bool Inside = true;
    };
    TCut Cut(long long x, long long y, long long width, long long height) const {
        TCut cut{std::max(x, 0LL), std::min(x + width, static_cast<long long>(Picture.Width())),
                 std::max(y, 0LL), std::min(y + height, static_cast<long long>(Picture.Height())), true};
        if (cut.X0 >= cut.X1 || cut.Y0 >= cut.Y1) return {};
        cut.Inside = !Outside(Rows, cut.Y0, cut.Y1);
        cut.Y0 = std::max(cut.Y0, Rows.First);
        cut.Y1 = std::min(cut.Y1, Rows.End);
        return cut;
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

    // Draws the marker's pixels within Rows; returns false when it has pixels outside them.
    bool Draw(long long x, long long y, std::string_view name, bool large) {
        const bool boxInside = DrawBox(Picture, Pen, x, y, Rows);
        const bool labelInside = name.empty() || DrawLabel(x + LabelOffset, y + LabelOffset, name, large);
        return boxInside && labelInside;
    }

    bool DrawLabel(long long left, long long top, std::string_view name, bool large) {
        // The yardstick path draws every label itself.
        if (FKeepLabels) {
            auto& kept = FKept->Labels[large ? 1 : 0];
            auto found = kept.find(name);
            if (found == kept.end()) {
                std::optional<TLabelPixels> pixels = DrawWhole(name, large);
                if (!pixels) return DrawLabelClipped(left, top, name, large);
                if (FKept->LabelBytes + pixels->Bytes() > TKept::LabelBudget)
                    return CopyPixels(*pixels, left, top);
                FKept->LabelBytes += pixels->Bytes();
                found = kept.emplace(std::string(name), std::move(*pixels)).first;
            }
            return CopyPixels(found->second, left, top);
        }
        return DrawLabelClipped(left, top, name, large);
    }

    // Labels wider or taller than this are drawn cut to the picture every time: a name of
    // thousands of characters would otherwise keep a mask of its whole length.
    static constexpr int MaxWholeWidth = 1024;
    static constexpr int MaxWholeHeight = 128;

    // The label's pixels, whole, drawn at its own top-left corner; none when it is too large.
    std::optional<TLabelPixels> DrawWhole(std::string_view name, bool large) {
        const QString text = DecodeName(name);
        const TLabelFont& font = Font(large);
        const TLabelShape shape = Shape(text, font);
        const int width = shape.ReachRight - shape.ReachLeft, height = shape.ReachBottom - shape.ReachTop;
        if (width <= 0 || height <= 0 || width > MaxWholeWidth || height > MaxWholeHeight)
            return std::nullopt;

        RenderMask(text, font, shape, width, height, QPoint(-shape.ReachLeft, -shape.ReachTop), large);

        TLabelPixels pixels{shape.ReachLeft, shape.ReachTop, width, height, (width + 63) / 64, {}};
        pixels.Bits.assign(static_cast<std::size_t>(pixels.Words) * static_cast<std::size_t>(height), 0);
        for (int my = 0; my < height; ++my) {
            const uchar* bits = Mask.constScanLine(my);
            std::uint64_t* words = pixels.Bits.data() + static_cast<std::size_t>(my) * pixels.Words;
            for (int mx = 0; mx < width; ++mx)
                if (bits[mx] >= 0x80) words[mx / 64] |= std::uint64_t{1} << (mx % 64);
        }
        return pixels;
    }

    // Copies a label's pixels with its top-left corner at (left, top), cut to the picture and to
    // Rows; returns false when some of it lies outside Rows.
    bool CopyPixels(const TLabelPixels& pixels, long long left, long long top) {
        const long long originX = left + pixels.Left, originY = top + pixels.Top;
        const TCut cut = Cut(originX, originY, pixels.Width, pixels.Height);
        const long long x0 = cut.X0, x1 = cut.X1;
        for (long long y = cut.Y0; y < cut.Y1; ++y) {
            std::uint8_t* line = Picture.ScanLine(static_cast<int>(y));
            const std::uint64_t* words = pixels.Bits.data() + static_cast<std::size_t>(y - originY) *
                                                                  static_cast<std::size_t>(pixels.Words);
            for (int w = 0; w < pixels.Words; ++w)
                for (std::uint64_t drawn = words[w]; drawn != 0; drawn &= drawn - 1) {
                    const long long x = originX + 64LL * w + std::countr_zero(drawn);
                    if (x >= x0 && x < x1) Pen.Plot(line, static_cast<int>(x));
                }
        }
        return cut.Inside;
    }

    bool DrawLabelClipped(long long left, long long top, std::string_view name, bool large) {
        const QString text = DecodeName(name);
        const TLabelFont& font = Font(large);
        const TLabelShape shape = Shape(text, font);

        // Clip before drawing: the mask never exceeds the part of the picture the label can touch.
        const TCut cut = Cut(left + shape.ReachLeft, top + shape.ReachTop, shape.ReachRight - shape.ReachLeft,
                             shape.ReachBottom - shape.ReachTop);
        if (cut.Y0 >= cut.Y1) return cut.Inside;
        const long long x0 = cut.X0, y0 = cut.Y0;
        const int width = static_cast<int>(cut.X1 - x0), height = static_cast<int>(cut.Y1 - y0);
        RenderMask(text, font, shape, width, height,
                   QPoint(static_cast<int>(left - x0), static_cast<int>(top - y0)), large);

        for (int my = 0; my < height; ++my) {
            const uchar* bits = Mask.constScanLine(my);
            std::uint8_t* line = Picture.ScanLine(static_cast<int>(y0) + my);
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
                    Pen.Plot(line, static_cast<int>(x0) + mx + ByteOfBit(std::countr_zero(drawn)));
                mx += 8;
            }
            for (; mx < width; ++mx)
                if (bits[mx] >= 0x80) Pen.Plot(line, static_cast<int>(x0) + mx);
        }
        return cut.Inside;
    }
};

bool Drawable(const TBitmap& picture) {
    return !picture.Empty() &&
           (picture.PixelFormat() == TPixelFormat::pf24bit || picture.PixelFormat() == TPixelFormat::pf8bit);
}

TRows AllRows(const TBitmap& picture) {
    return {0, picture.Height()};
}

} // namespace

struct TMarkerPainter::TState : TPainterState {
    using TPainterState::TPainterState;
};

bool LargeLabel(std::int32_t tier, int level) {
    return tier == 0 && level >= 3;
}

TMarkerPainter::TMarkerPainter(TBitmap& picture, TLabelPath path) {
    // Only the two map formats are drawn on.
    if (Drawable(picture))
        F = std::make_unique<TState>(picture, path == TLabelPath::ShapedOnce, AllRows(picture));
}

TMarkerPainter::~TMarkerPainter() = default;

void TMarkerPainter::Draw(int x, int y, std::string_view name, bool largeLabel) {
    if (F) F->Draw(x, y, name, largeLabel);
}

void DrawMarker(TBitmap& picture, int x, int y, std::string_view name, bool largeLabel) {
    TMarkerPainter(picture).Draw(x, y, name, largeLabel);
}

namespace {

// A thread of its own makes its fonts and renders its glyphs again, about 2 ms, and on a busy
// machine waits for a core: below this many labels a band costs more than it saves (bench_places'
// labels rows: 800 labels in two bands still took longer than in one).
constexpr std::size_t LabelsPerBand = 1000;
constexpr std::size_t MaxBands = 8;

std::size_t BandsFor(const std::vector<TMarkerPlace>& markers) {
    const auto labels = static_cast<std::size_t>(
        std::count_if(markers.begin(), markers.end(), [](const TMarkerPlace& m) { return !m.Name.empty(); }));
    const std::size_t cores = std::max(1U, std::thread::hardware_concurrency());
    return std::clamp<std::size_t>(std::min(cores, labels / LabelsPerBand), 1, MaxBands);
}

// The row by which a marker is given to a band: the middle of a regular label, clamped to the
// picture. Most labels then lie within one band; the others are finished once the bands are done.
int AnchorRow(const TMarkerPlace& marker, int height) {
    const long long row = static_cast<long long>(marker.Y) + LabelOffset + RegularPixelSize / 2;
    return static_cast<int>(std::clamp<long long>(row, 0, height - 1));
}

// About how many rows a marker reaches above and below its anchor row.
constexpr int ReachAboveAnchor = LabelOffset + RegularPixelSize / 2;
constexpr int ReachBelowAnchor = LargePixelSize;

// Each band's markers (indices, in their order), the bands splitting the rows so that each holds
// about as many markers as the next, and the rows each band may write.
struct TBands {
    std::vector<TRows> Rows;
    std::vector<std::vector<std::size_t>> Markers;
};

TBands SplitIntoBands(const TBitmap& picture, const std::vector<TMarkerPlace>& markers, std::size_t bands) {
    const int height = picture.Height();
    std::vector<std::size_t> perRow(static_cast<std::size_t>(height) + 1);
    for (const TMarkerPlace& m : markers)
        ++perRow[static_cast<std::size_t>(AnchorRow(m, height)) + 1];
    for (std::size_t row = 1; row < perRow.size(); ++row)
        perRow[row] += perRow[row - 1]; // now: markers anchored above `row`
    const auto above = [&](long long row) {
        return perRow[static_cast<std::size_t>(std::clamp<long long>(row, 0, height))];
    };
    // limits[b] is the first row of band b; a band may be empty. A marker that reaches across a
    // limit is drawn once more after the bands, by one thread: a limit goes where few markers reach
    // across it, near the even share. Places often lie in clusters.
    std::vector<int> limits(bands + 1, height);
    limits[0] = 0;
    for (std::size_t b = 1; b < bands; ++b) {
        const auto wanted = static_cast<long long>(markers.size() * b / bands);
        long long best = -1;
        for (int row = limits[b - 1]; row <= height; ++row) {
            const long long uneven = std::abs(static_cast<long long>(above(row)) - wanted);
            const auto across =
                static_cast<long long>(above(row + ReachAboveAnchor) - above(row - ReachBelowAnchor));
            const long long cost = uneven + 2 * across;
            if (best < 0 || cost < best) {
                best = cost;
                limits[b] = row;
            }
        }
    }
    TBands split;
    split.Markers.resize(bands);
    for (std::size_t b = 0; b < bands; ++b)
        split.Rows.push_back({limits[b], limits[b + 1]});
    for (std::size_t i = 0; i < markers.size(); ++i) {
        const int row = AnchorRow(markers[i], height);
        const auto band =
            static_cast<std::size_t>(std::upper_bound(limits.begin(), limits.end(), row) - limits.begin()) -
            1;
        split.Markers[std::min(band, bands - 1)].push_back(i);
    }
    return split;
}

// Draws one band's markers within its rows and keeps those that reach beyond them.
struct TBandWork {
    TRows Rows;
    const std::vector<std::size_t>* Markers;
    std::vector<std::size_t> Across;
    std::exception_ptr Failure;

    void Run(TBitmap& picture, const std::vector<TMarkerPlace>& markers) noexcept {
        try {
            TPainterState painter(picture, true, Rows, false);
            for (const std::size_t i : *Markers) {
                const TMarkerPlace& m = markers[i];
                if (!painter.Draw(m.X, m.Y, m.Name, m.LargeLabel)) Across.push_back(i);
            }
        } catch (...) {
            Failure = std::current_exception();
        }
    }
};

} // namespace

void DrawMarkers(TBitmap& picture, const std::vector<TMarkerPlace>& markers, int bands) {
    if (!Drawable(picture) || markers.empty()) return;
    const std::size_t count =
        bands > 0 ? std::min(static_cast<std::size_t>(bands), markers.size()) : BandsFor(markers);
    if (count <= 1) {
        TPainterState painter(picture, true, AllRows(picture));
        for (const TMarkerPlace& m : markers)
            painter.Draw(m.X, m.Y, m.Name, m.LargeLabel);
        return;
    }

    // Every pixel a marker changes takes the same colour, so the order in which the bands and the
    // markers are drawn does not show; the bands never write the same row.
    const TBands split = SplitIntoBands(picture, markers, count);
    std::vector<TBandWork> work(count);
    for (std::size_t b = 0; b < count; ++b)
        work[b] = TBandWork{split.Rows[b], &split.Markers[b], {}, {}};
    std::vector<std::thread> threads;
    threads.reserve(count); // past here only a thread's start may fail, and that is caught
    std::vector<std::size_t> unstarted;
    unstarted.reserve(count);
    for (std::size_t b = 1; b < count; ++b) {
        std::thread thread;
        if (TryStartThread(thread, [&picture, &markers, &band = work[b]] { band.Run(picture, markers); }))
            threads.push_back(std::move(thread));
        else
            unstarted.push_back(b); // no thread: drawn here after the others
    }
    work[0].Run(picture, markers);
    for (std::thread& thread : threads)
        thread.join();
    for (const std::size_t b : unstarted)
        work[b].Run(picture, markers);
    for (const TBandWork& band : work)
        if (band.Failure) std::rethrow_exception(band.Failure);

    // Markers that reach beyond their band: drawn whole, over what their band drew of them.
    TPainterState painter(picture, true, AllRows(picture), false);
    for (const TBandWork& band : work)
        for (const std::size_t i : band.Across) {
            const TMarkerPlace& m = markers[i];
            painter.Draw(m.X, m.Y, m.Name, m.LargeLabel);
        }
}

} // namespace skarnel
