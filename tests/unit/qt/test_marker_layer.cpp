// The markers of a picture drawn one rectangle at a time: the spatial index, the bound of a label
// found before it is shaped, the label cache, and rectangles against one whole drawing.
#include "render/LabelCache.h"
#include "render/LabelRaster.h"
#include "render/MarkerBox.h"
#include "render/MarkerIndex.h"
#include "render/MarkerLayer.h"

#include "GuiApp.h"
#include "PictureMarkers.h"

#include "GTestHelpers.h"
#include "MarkerColour.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <iterator>
#include <random>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace skarnel {
namespace {

using test::CaseName;
using test::SamePicture;

// ---- The index ---------------------------------------------------------------------------------

// Random bounds (small ones, labels spanning many cells, some off the picture or across its edges)
// on pictures small and large enough to widen the cells: every query finds exactly the markers
// whose bounds meet it on the picture, ascending, each once.
TEST(MarkerIndex, FindsExactlyTheMarkersMeetingTheRectangle) {
    std::mt19937 rng(7);
    const auto uniform = [&](long long low, long long high) {
        return std::uniform_int_distribution<long long>(low, high)(rng);
    };
    for (const auto& [width, height] : {std::pair{1, 1}, std::pair{300, 170}, std::pair{70000, 90000}}) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        std::vector<TMarkerRect> bounds;
        for (int i = 0; i < 400; ++i) {
            const long long left = uniform(-width / 2 - 50, width + 20),
                            top = uniform(-height / 2 - 20, height + 5);
            const long long w = i % 10 == 0 ? uniform(1, 3LL * width) : uniform(1, 120);
            bounds.push_back({left, top, left + w, top + uniform(1, 30)});
        }
        const TMarkerIndex index(bounds, width, height);
        std::vector<std::uint32_t> found;
        for (int query = 0; query < 300; ++query) {
            const long long left = uniform(-20, width), top = uniform(-20, height);
            const TMarkerRect rect{left, top, left + uniform(1, width + 40),
                                   top + uniform(1, height / 3 + 40)};
            index.Find(rect, found);
            std::vector<std::uint32_t> expected;
            for (std::size_t i = 0; i < bounds.size(); ++i) {
                const TMarkerRect& b = bounds[i];
                const long long x0 = std::max({b.Left, rect.Left, 0LL}),
                                x1 = std::min({b.Right, rect.Right, 0LL + width});
                const long long y0 = std::max({b.Top, rect.Top, 0LL}),
                                y1 = std::min({b.Bottom, rect.Bottom, 0LL + height});
                if (x0 < x1 && y0 < y1) expected.push_back(static_cast<std::uint32_t>(i));
            }
            ASSERT_EQ(found, expected) << "query " << query << " at " << left << "," << top;
        }
    }
}

// ---- The label cache -------------------------------------------------------------------------

TEST(LabelCache, KeepsWithinItsBudgetGivingUpTheLeastRecentlyUsed) {
    const auto pixels = [](int words) {
        TLabelPixels p{0, 0, 64 * words, 1, words, {}};
        p.Bits.resize(static_cast<std::size_t>(words));
        return p;
    };
    TLabelCache cache(4096); // room for four of these
    cache.Keep("Ashmere", false, pixels(100));
    cache.Keep("Ashmere", true, pixels(100)); // the other size is another label
    cache.Keep("Fenwick", false, pixels(100));
    ASSERT_NE(cache.Find("Ashmere", false), nullptr); // now the most recently used
    for (int i = 0; i < 3; ++i)
        cache.Keep("Quill " + std::to_string(i), false, pixels(100));
    EXPECT_LE(cache.Bytes(), 4096u);
    EXPECT_NE(cache.Find("Ashmere", false), nullptr);
    EXPECT_EQ(cache.Find("Ashmere", true), nullptr);
    EXPECT_EQ(cache.Find("Fenwick", false), nullptr);
    EXPECT_NE(cache.Find("Quill 2", false), nullptr);

    const auto huge = cache.Keep("Long Shore", false, pixels(1000)); // more than the whole budget
    ASSERT_NE(huge, nullptr);
    EXPECT_EQ(huge->Words, 1000);
    EXPECT_EQ(cache.Find("Long Shore", false), nullptr);
    EXPECT_NE(cache.Find("Quill 2", false), nullptr);
}

// ---- Layers against the whole drawing ---------------------------------------------------------

class MarkerLayerDrawing : public testing::Test {
protected:
    static void SetUpTestSuite() { test::EnsureGuiApp(); }
};

const std::vector<TPaletteEntry> Palette8 = {0xFF000000, 0xFFFAF096, 0xFF808080, 0xFF204060};

// The ground at any picture pixel, inside the picture or beyond it: never the marker colour.
void Ground(TBitmap& bitmap, int left, int top) {
    for (int y = 0; y < bitmap.Height(); ++y) {
        std::uint8_t* row = bitmap.ScanLine(y);
        for (int x = 0; x < bitmap.Width(); ++x) {
            const int px = left + x, py = top + y;
            if (bitmap.PixelFormat() == TPixelFormat::pf8bit) {
                row[x] = static_cast<std::uint8_t>((px + 2 * py) & 1 ? 0 : 2 + ((px ^ py) & 1));
            } else {
                row[3 * x] = static_cast<std::uint8_t>((px * 7 + py) & 0x7F);
                row[3 * x + 1] = static_cast<std::uint8_t>((py * 5 + px) & 0x7F);
                row[3 * x + 2] = static_cast<std::uint8_t>((px + py) & 0x7F);
            }
        }
    }
}

TBitmap Blank(int width, int height, TPixelFormat format, int left = 0, int top = 0) {
    TBitmap bitmap(width, height, format);
    if (format == TPixelFormat::pf8bit) bitmap.SetPalette(Palette8);
    Ground(bitmap, left, top);
    return bitmap;
}

// The markers drawn on the whole picture once, and a layer of the same markers.
struct TScene {
    std::vector<std::string> Names;
    std::vector<TMarkerPlace> Markers;
    int Width, Height;

    TBitmap Whole(TPixelFormat format) const {
        TBitmap whole = Blank(Width, Height, format);
        DrawMarkers(whole, Markers);
        return whole;
    }
};

// What the layer draws into the width × height rectangle at (left, top) equals the whole drawing
// there; pixels of the rectangle beyond the picture keep their ground.
testing::AssertionResult RectangleAsWhole(const TMarkerLayer& layer, const TBitmap& whole, int left, int top,
                                          int width, int height) {
    TBitmap tile = Blank(width, height, whole.PixelFormat(), left, top);
    TBitmap expected = tile;
    for (int y = std::max(top, 0); y < std::min(top + height, whole.Height()); ++y)
        for (int x = std::max(left, 0); x < std::min(left + width, whole.Width()); ++x)
            for (int b = 0; b < whole.BytesPerPixel(); ++b)
                expected.ScanLine(y - top)[(x - left) * whole.BytesPerPixel() + b] =
                    whole.ScanLine(y)[x * whole.BytesPerPixel() + b];
    layer.Draw(tile, left, top);
    return SamePicture(tile, expected)
           << " in the " << width << " x " << height << " rectangle at " << left << "," << top;
}

// Crowded markers whose labels overlap one another and every edge of the picture, with names of
// every kind: plain, accented, shaped by the painter's text path (tab, combining mark, Hebrew,
// Devanagari), empty, and one too long to keep whole.
TScene Crowded(std::uint32_t seed, int width, int height, int count) {
    static const char* const pieces[] = {
        "Ash", "ford", " ", "Mere",     "\xC3\x89",     "\xC3\xB8", "-",  "Wy",
        "AV",  "Tj",   "g", "Q",        "\xC7\x84",     "\xCA\xB0", "fi", "\xCC\x81",
        "\t",  "0",    "(", "\xD7\x90", "\xE0\xA4\x95", "\xC2\xA0"};
    std::mt19937 rng(seed);
    TScene scene{{}, {}, width, height};
    for (int i = 0; i < count; ++i) {
        std::string name;
        const int parts = std::uniform_int_distribution<int>(0, 5)(rng);
        for (int p = 0; p < parts; ++p)
            name += pieces[std::uniform_int_distribution<std::size_t>(0, std::size(pieces) - 1)(rng)];
        scene.Names.push_back(name);
    }
    scene.Names.push_back(std::string(300, 'W') + "idemoor"); // wider than any kept label
    for (std::size_t i = 0; i < scene.Names.size(); ++i)
        scene.Markers.push_back({std::uniform_int_distribution<int>(-120, width + 3)(rng),
                                 std::uniform_int_distribution<int>(-25, height + 3)(rng), scene.Names[i],
                                 std::uniform_int_distribution<int>(0, 1)(rng) == 1});
    return scene;
}

struct EdgeCase {
    const char* desc;
    int left, top, width, height;
};

class MarkerLayerEdges : public MarkerLayerDrawing, public testing::WithParamInterface<EdgeCase> {};

// One marker at (40, 30) with a large label and one cut by the picture's right and bottom edges:
// each edge of a rectangle runs through a box, a label or both.
TEST_P(MarkerLayerEdges, RectangleCutsAsTheWholeDrawing) {
    const EdgeCase& c = GetParam();
    const TScene scene{{}, {{40, 30, "Brindle Cove", true}, {148, 84, "Saltmarrow", false}}, 160, 90};
    const TMarkerLayer layer(scene.Markers, scene.Width, scene.Height);
    for (const TPixelFormat format : {TPixelFormat::pf24bit, TPixelFormat::pf8bit}) {
        SCOPED_TRACE(format == TPixelFormat::pf24bit ? "24-bit" : "8-bit");
        EXPECT_TRUE(RectangleAsWhole(layer, scene.Whole(format), c.left, c.top, c.width, c.height));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rectangles, MarkerLayerEdges,
    testing::Values(
        EdgeCase{"whole picture", 0, 0, 160, 90}, EdgeCase{"left edge through the box", 42, 20, 80, 40},
        EdgeCase{"right edge through the box", 20, 20, 23, 40},
        EdgeCase{"top edge through the box", 30, 32, 60, 30},
        EdgeCase{"bottom edge through the box", 30, 20, 60, 13},
        EdgeCase{"left edge through the label", 70, 25, 60, 40},
        EdgeCase{"right edge through the label", 30, 25, 50, 40},
        EdgeCase{"top edge through the label", 30, 42, 100, 30},
        EdgeCase{"bottom edge through the label", 30, 25, 100, 17},
        EdgeCase{"inside the label only", 50, 38, 25, 6}, EdgeCase{"one pixel on the box", 40, 30, 1, 1},
        EdgeCase{"one row across the label", 0, 40, 160, 1},
        EdgeCase{"one column across the label", 60, 0, 1, 90},
        EdgeCase{"the picture's right and bottom edges", 140, 80, 20, 10},
        EdgeCase{"beyond the picture's right and bottom edges", 145, 82, 40, 30},
        EdgeCase{"beyond the picture's left and top edges", -30, -20, 80, 60},
        EdgeCase{"wholly beyond the picture", 170, 95, 20, 20}, EdgeCase{"no marker", 0, 0, 30, 20}),
    CaseName);

// Random rectangles (1 × 1 to the whole picture, at and across its edges) over crowded markers, both
// formats.
TEST_F(MarkerLayerDrawing, RandomRectanglesEqualTheWholeDrawing) {
    const TScene scene = Crowded(11, 211, 97, 120);
    const TMarkerLayer layer(scene.Markers, scene.Width, scene.Height);
    std::mt19937 rng(29);
    const auto uniform = [&](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(rng);
    };
    for (const TPixelFormat format : {TPixelFormat::pf24bit, TPixelFormat::pf8bit}) {
        SCOPED_TRACE(format == TPixelFormat::pf24bit ? "24-bit" : "8-bit");
        const TBitmap whole = scene.Whole(format);
        for (int round = 0; round < 300; ++round) {
            int width = uniform(1, scene.Width), height = uniform(1, scene.Height);
            if (round % 10 == 0) width = height = 1;
            int left = uniform(0, scene.Width - width), top = uniform(0, scene.Height - height);
            switch (round % 5) { // against an edge of the picture, or across it
            case 1:
                left = uniform(-width + 1, 0);
                break;
            case 2:
                top = scene.Height - height + uniform(0, height - 1);
                break;
            case 3:
                left = scene.Width - width + uniform(0, width - 1);
                top = uniform(-height + 1, 0);
                break;
            default:
                break;
            }
            ASSERT_TRUE(RectangleAsWhole(layer, whole, left, top, width, height)) << "round " << round;
        }
    }
}

// The picture cut into tiles of several shapes and drawn tile by tile is the whole drawing.
TEST_F(MarkerLayerDrawing, TilesAssembleTheWholeDrawing) {
    const TScene scene = Crowded(3, 173, 89, 90);
    const TMarkerLayer layer(scene.Markers, scene.Width, scene.Height);
    for (const TPixelFormat format : {TPixelFormat::pf24bit, TPixelFormat::pf8bit}) {
        SCOPED_TRACE(format == TPixelFormat::pf24bit ? "24-bit" : "8-bit");
        const TBitmap whole = scene.Whole(format);
        for (const auto& [tileWidth, tileHeight] :
             {std::pair{7, 5}, std::pair{64, 64}, std::pair{173, 1}, std::pair{1, 89}, std::pair{50, 30}}) {
            TBitmap assembled = Blank(scene.Width, scene.Height, format);
            for (int top = 0; top < scene.Height; top += tileHeight)
                for (int left = 0; left < scene.Width; left += tileWidth) {
                    const int width = std::min(tileWidth, scene.Width - left);
                    const int height = std::min(tileHeight, scene.Height - top);
                    TBitmap tile = Blank(width, height, format, left, top);
                    layer.Draw(tile, left, top);
                    for (int y = 0; y < height; ++y)
                        std::copy_n(tile.ScanLine(y), width * tile.BytesPerPixel(),
                                    assembled.ScanLine(top + y) + left * tile.BytesPerPixel());
                }
            EXPECT_TRUE(SamePicture(assembled, whole)) << tileWidth << " x " << tileHeight << " tiles";
        }
    }
}

// Threads drawing tiles of one layer at once, labels missing from the cache rendered on each of
// them, assemble the same picture.
TEST_F(MarkerLayerDrawing, TilesDrawnOnSeveralThreadsAssembleTheWholeDrawing) {
    TScene scene = Crowded(47, 190, 120, 150);
    for (std::string& name : scene.Names)
        name += " threaded"; // not yet in the cache
    for (std::size_t i = 0; i < scene.Markers.size(); ++i)
        scene.Markers[i].Name = scene.Names[i];
    const TMarkerLayer layer(scene.Markers, scene.Width, scene.Height);
    constexpr int Threads = 4, TileWidth = 19, TileHeight = 13;
    TBitmap assembled = Blank(scene.Width, scene.Height, TPixelFormat::pf24bit);
    // Each thread its own rows of tiles, written into rows of the assembly no other thread writes.
    const auto drawRows = [&](int first) {
        for (int top = first * TileHeight; top < scene.Height; top += Threads * TileHeight)
            for (int left = 0; left < scene.Width; left += TileWidth) {
                const int width = std::min(TileWidth, scene.Width - left);
                const int height = std::min(TileHeight, scene.Height - top);
                TBitmap tile = Blank(width, height, TPixelFormat::pf24bit, left, top);
                layer.Draw(tile, left, top);
                for (int y = 0; y < height; ++y)
                    std::copy_n(tile.ScanLine(y), 3 * width, assembled.ScanLine(top + y) + 3 * left);
            }
    };
    std::vector<std::thread> threads;
    for (int t = 1; t < Threads; ++t) {
        try {
            threads.emplace_back(drawRows, t);
        } catch (const std::system_error&) {
            drawRows(t); // no thread: drawn here
        }
    }
    drawRows(0);
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_TRUE(SamePicture(assembled, scene.Whole(TPixelFormat::pf24bit))); // drawn last: it keeps labels
}

// A layer places its labels by a bound found without shaping most names: every label's pixels must
// lie within it, or a rectangle would miss them. Random names of every kind, both sizes.
TEST_F(MarkerLayerDrawing, LabelBoundHoldsTheShapedLabel) {
    static const char* const pieces[] = {
        "W",        "M",        "f",        "j",        "Ash",      "AV", "\xC3\x89", "\xC3\x85",
        "\xC7\x84", "\xC8\xA2", "\xCA\xAC", "\xCB\x9D", "\xC2\xA0", "@",  "_",        "|",
        "Tj",       "\xC3\xBE", "\xCC\x81", "\t",       "\xD7\x90", "~",  "\xC5\x92", "\xC6\x9C"};
    std::mt19937 rng(17);
    TLabelRaster raster;
    for (int round = 0; round < 600; ++round) {
        std::string name;
        const int parts = std::uniform_int_distribution<int>(1, 12)(rng);
        for (int p = 0; p < parts; ++p)
            name += pieces[std::uniform_int_distribution<std::size_t>(0, std::size(pieces) - 1)(rng)];
        for (const bool large : {false, true}) {
            const TLabelReach bound = raster.ReachBound(name, large), reach = raster.Reach(name, large);
            ASSERT_TRUE(bound.Left <= reach.Left && bound.Top <= reach.Top && bound.Right >= reach.Right &&
                        bound.Bottom >= reach.Bottom)
                << "\"" << name << "\" " << (large ? "large" : "regular") << ": bound " << bound.Left << ","
                << bound.Top << " .. " << bound.Right << "," << bound.Bottom << ", shaped " << reach.Left
                << "," << reach.Top << " .. " << reach.Right << "," << reach.Bottom;
        }
    }
}

// Making a layer renders no label; a rectangle renders those it shows, once.
TEST_F(MarkerLayerDrawing, LabelsAreRenderedWhenARectangleFirstShowsThem) {
    std::vector<std::string> names;
    std::vector<TMarkerPlace> markers;
    for (int i = 0; i < 2000; ++i)
        names.push_back("Layer test place " + std::to_string(i));
    for (int i = 0; i < 2000; ++i)
        markers.push_back({(i % 40) * 100, (i / 40) * 30, names[static_cast<std::size_t>(i)], false});
    TLabelCache& cache = TLabelCache::Shared();
    const std::size_t before = cache.Bytes();
    const TMarkerLayer layer(markers, 4000, 1500);
    EXPECT_EQ(cache.Bytes(), before);
    EXPECT_EQ(cache.Find(names[0], false), nullptr);

    TBitmap tile = Blank(90, 25, TPixelFormat::pf24bit);
    layer.Draw(tile, 0, 0);
    EXPECT_NE(cache.Find(names[0], false), nullptr);
    EXPECT_EQ(cache.Find(names[1], false), nullptr); // 100 pixels on, beyond the rectangle
}

// The name as the label's font draws it with nothing in the way: the label's look as the window
// promises it (8 and 12 points at 96 dots per inch, bold when large, no anti-aliasing), a pixel
// drawn where the painter's coverage reaches half. Drawn with the text's baseline at the
// metrics' ascent below `corner` on an image with room on every side.
std::vector<QPoint> FreelyDrawn(std::string_view name, bool large, QPoint corner) {
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setStyleHint(QFont::SansSerif, QFont::NoAntialias);
    font.setPixelSize(large ? LargePixelSize : RegularPixelSize);
    font.setBold(large);
    constexpr int Room = 200;
    QImage image(3 * Room, 2 * Room, QImage::Format_Grayscale8);
    image.fill(0);
    {
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QPoint(Room, Room + QFontMetrics(font).ascent()),
                         QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
    }
    std::vector<QPoint> drawn;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.constScanLine(y)[x] >= 0x80)
                drawn.emplace_back(corner.x() + x - Room, corner.y() + y - Room);
    return drawn;
}

// Marks stacked above and below a letter reach far beyond the font's line: a label must be drawn
// with all of them, and no edge between tiles may cut them. Each label is the name drawn freely,
// pixel for pixel, however the picture is cut into tiles.
TEST_F(MarkerLayerDrawing, StackedCombiningMarksAreDrawnWholeInEveryTile) {
    struct TNamed {
        const char* desc;
        std::string name;
    };
    const TNamed names[] = {
        {"three acute accents over a capital", "Ve\xCC\x81\xCC\x81\xCC\x81rn"},
        {"five different marks above", "Lo\xCC\x82\xCC\x83\xCC\x88\xCC\x84\xCC\x86mmel"},
        {"marks below and above", "Fa\xCC\xA3\xCC\xA4\xCC\xA5\xCC\x81\xCC\x8Arrow"},
        {"a mark over every letter", "A\xCC\x8A"
                                     "b\xCC\x8A"
                                     "c\xCC\x8A\xCC\x8A"},
    };
    constexpr int Width = 240, Height = 300, Spacing = 70;
    for (const bool large : {false, true}) {
        SCOPED_TRACE(large ? "large" : "regular");
        std::vector<TMarkerPlace> markers;
        for (std::size_t i = 0; i < std::size(names); ++i)
            markers.push_back({20, 35 + static_cast<int>(i) * Spacing, names[i].name, large});
        const TMarkerLayer layer(markers, Width, Height);
        const TBitmap whole = [&] {
            TBitmap picture = Blank(Width, Height, TPixelFormat::pf24bit);
            layer.Draw(picture, 0, 0);
            return picture;
        }();
        for (std::size_t i = 0; i < std::size(names); ++i) {
            SCOPED_TRACE(names[i].desc);
            const TMarkerPlace& m = markers[i];
            const std::vector<QPoint> expected =
                FreelyDrawn(m.Name, large, QPoint(m.X + LabelOffset, m.Y + LabelOffset));
            ASSERT_FALSE(expected.empty());
            // The label's band of the picture, its box left out: exactly the freely drawn pixels.
            std::vector<QPoint> drawn;
            for (int y = m.Y - Spacing / 2; y < m.Y + Spacing / 2; ++y)
                for (int x = 0; x < Width; ++x)
                    if (test::HasMarkerColour(whole, x, y) &&
                        !(x >= m.X && x < m.X + MarkerBox && y >= m.Y && y < m.Y + MarkerBox))
                        drawn.emplace_back(x, y);
            const auto byRow = [](QPoint a, QPoint b) {
                return std::pair(a.y(), a.x()) < std::pair(b.y(), b.x());
            };
            std::vector<QPoint> sorted = expected;
            std::sort(sorted.begin(), sorted.end(), byRow);
            std::vector<QPoint> missing, extra;
            std::set_difference(sorted.begin(), sorted.end(), drawn.begin(), drawn.end(),
                                std::back_inserter(missing), byRow);
            std::set_difference(drawn.begin(), drawn.end(), sorted.begin(), sorted.end(),
                                std::back_inserter(extra), byRow);
            EXPECT_TRUE(missing.empty() && extra.empty())
                << missing.size() << " pixels missing (the first at "
                << (missing.empty() ? QPoint() : missing.front()).x() << ","
                << (missing.empty() ? QPoint() : missing.front()).y() << "), " << extra.size() << " extra";
        }
        for (const auto& [tileWidth, tileHeight] :
             {std::pair{16, 16}, std::pair{Width, 3}, std::pair{37, 11}}) {
            TBitmap assembled = Blank(Width, Height, TPixelFormat::pf24bit);
            for (int top = 0; top < Height; top += tileHeight)
                for (int left = 0; left < Width; left += tileWidth) {
                    const int width = std::min(tileWidth, Width - left),
                              height = std::min(tileHeight, Height - top);
                    TBitmap tile = Blank(width, height, TPixelFormat::pf24bit, left, top);
                    layer.Draw(tile, left, top);
                    for (int y = 0; y < height; ++y)
                        std::copy_n(tile.ScanLine(y), 3 * width, assembled.ScanLine(top + y) + 3 * left);
                }
            EXPECT_TRUE(SamePicture(assembled, whole)) << tileWidth << " x " << tileHeight << " tiles";
        }
    }
}

} // namespace
} // namespace skarnel
