// A published site's parts: the tile grid, the manifest and what it tells a second publish, where a
// site may go, and the place keys of the page's addresses.
#include "locations/Location.h"
#include "program/Publish.h"
#include "program/SiteFolder.h"
#include "program/SiteManifest.h"
#include "program/SitePages.h"
#include "program/TileGrid.h"
#include "render/LevelMarkers.h"
#include "render/MarkerLayer.h"
#include "view/LevelView.h"

#include "GuiApp.h"
#include "TempDir.h"

#include "GTestHelpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

namespace skarnel {
namespace {

using test::CaseName;
using test::TempDir;

// ---- The tile grid -----------------------------------------------------------------------------

// Every level of maps of odd sizes, and sides at and around the tile's: the tiles cover the picture
// exactly once, all are whole but the last column's and row's, which are never empty.
TEST(TileGrid, CoversEveryLevelOfOddSizesExactlyOnce) {
    // Sides of 255 and 256 need one tile, 257 and 511 two, 513 three. A side of 0 gives a grid
    // without tiles, even where the other side is 5.
    std::vector<TPictureSize> sizes{{1, 1}, {255, 256}, {256, 257}, {511, 513}, {0, 0}, {0, 5}};
    for (const auto& [width, height] : {std::pair{661, 759}, std::pair{1001, 777}, std::pair{3, 1030}}) {
        const TBitmap map(width, height, TPixelFormat::pf24bit);
        for (int level = 0; level < ZoomLevelCount; ++level)
            sizes.push_back(LevelPictureSize(map, level));
    }
    for (const TPictureSize size : sizes) {
        SCOPED_TRACE(std::to_string(size.Width) + " x " + std::to_string(size.Height));
        const TTileGrid grid{size};
        // Adding 255 before dividing rounds up: 256 gives 1, 257 gives 2 and 0 stays 0.
        const int columns = (size.Width + 255) / 256, rows = (size.Height + 255) / 256;
        ASSERT_EQ(grid.Columns(), columns);
        ASSERT_EQ(grid.Rows(), rows);
        ASSERT_EQ(grid.Count(), static_cast<long long>(columns) * rows);
        // One counter for each pixel: a gap leaves 0 and an overlap gives 2, so the check after
        // the loop wants exactly 1 everywhere. For an empty picture there are no counters and that
        // check holds by itself.
        std::vector<std::uint8_t> covered(static_cast<std::size_t>(size.Width) * size.Height, 0);
        for (long long index = 0; index < grid.Count(); ++index) {
            const TPictureRect rect = grid.RectAt(index);
            // Indexes run along a row before going down: with 3 columns, index 4 is column 1 of
            // row 1. With no columns the count is 0, so the loop never divides by zero.
            ASSERT_EQ(rect, grid.Rect(static_cast<int>(index % columns), static_cast<int>(index / columns)));
            const bool lastColumn = rect.Left / 256 == columns - 1, lastRow = rect.Top / 256 == rows - 1;
            // The last column takes what the whole tiles leave: a width of 513 has 3 columns, and
            // the last is 513 - 512 = 1 pixel wide. For a width of 256 it is a full 256.
            EXPECT_EQ(rect.Width, lastColumn ? size.Width - 256 * (columns - 1) : 256);
            EXPECT_EQ(rect.Height, lastRow ? size.Height - 256 * (rows - 1) : 256);
            ASSERT_GT(rect.Width, 0);
            ASSERT_GT(rect.Height, 0);
            for (int y = rect.Top; y < rect.Top + rect.Height; ++y)
                for (int x = rect.Left; x < rect.Left + rect.Width; ++x)
                    ++covered[static_cast<std::size_t>(y) * size.Width + x];
        }
        EXPECT_TRUE(std::all_of(covered.begin(), covered.end(), [](std::uint8_t n) { return n == 1; }));
    }
}

// ---- The manifest ------------------------------------------------------------------------------

TSiteManifest SomeManifest() {
    // Two levels with tile lists that fill them: 300 × 256 takes 2 tiles and 557 × 256 takes 3.
    // The tests below rely on these numbers, and on tiles of odd index having the markers "ab12"
    // while the even ones have none.
    TSiteManifest manifest;
    manifest.Program = QStringLiteral("1.2.3");
    manifest.MapHash = HexHash("map");
    manifest.PlacesHash = HexHash("places");
    manifest.Files[QStringLiteral("index.html")] = HexHash("page");
    manifest.Files[QStringLiteral("leaflet/leaflet.js")] = HexHash("library");
    for (int level = 0; level < 2; ++level) {
        // The reference is used only until the next emplace_back, which may move the levels
        // elsewhere in memory.
        TSiteLevel& entry = manifest.Levels.emplace_back();
        // 4/3 has no exact float value, so reading it back equal shows that the text keeps enough
        // digits; 0.5 alone would not.
        entry.Factor = level ? 4.0f / 3.0f : 0.5f;
        entry.Size = {300 + level * 257, 256};
        for (long long i = 0; i < TTileGrid{entry.Size}.Count(); ++i)
            entry.Tiles.push_back(
                {HexHash(QByteArray::number(i)), 1000 + i, i % 2 ? QByteArray("ab12") : QByteArray()});
    }
    return manifest;
}

TEST(SiteManifest, ReadsBackWhatItWrites) {
    const TSiteManifest manifest = SomeManifest();
    const std::optional<TSiteManifest> read = TSiteManifest::FromJson(manifest.ToJson());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Program, manifest.Program);
    EXPECT_EQ(read->MapHash, manifest.MapHash);
    EXPECT_EQ(read->Files, manifest.Files);
    // Must stop here on a mismatch, since the loop indexes both lists by the written one's size.
    ASSERT_EQ(read->Levels.size(), manifest.Levels.size());
    for (std::size_t level = 0; level < manifest.Levels.size(); ++level) {
        // Compared exactly, not nearly: a factor that changed on its way through the file would no
        // longer equal the one of the next publish, and KeptTile would refuse every tile of that
        // level.
        EXPECT_EQ(read->Levels[level].Factor, manifest.Levels[level].Factor);
        EXPECT_EQ(read->Levels[level].Size, manifest.Levels[level].Size);
        EXPECT_EQ(read->Levels[level].Tiles, manifest.Levels[level].Tiles);
    }
}

// A text that is not a manifest of ours, or one whose tiles do not fill its levels, is no manifest:
// the publish then keeps nothing of the old site.
TEST(SiteManifest, RefusesWhatItCannotTrust) {
    // Serves as the base for two of the broken texts. A width of 900 needs 4 columns while the
    // level still lists 2 tiles, and the first half of the text is JSON cut short. The replacement
    // works on a copy, because QByteArray::replace changes the array it is called on.
    const QByteArray good = SomeManifest().ToJson();
    for (const QByteArray& text :
         {QByteArray(), QByteArray("[]"), QByteArray("{\"skarnelSite\": 2}"),
          QByteArray(good).replace("\"width\":300", "\"width\":900"), good.left(good.size() / 2)})
        EXPECT_FALSE(TSiteManifest::FromJson(text)) << text.left(80).constData();
}

// An old tile is taken without drawing only from a site of the same program and map, at a level of
// the same size and factor, with the same markers meeting it.
TEST(SiteManifest, KeepsATileOnlyWhenWhatItWasMadeFromIsTheSame) {
    // Everything below asks for tile 1 of level 1, whose odd index gives it the markers "ab12".
    // Each later request differs from the first in one thing, so that each condition is tested by
    // itself.
    const TSiteManifest old = SomeManifest();
    const TSiteLevel& level = old.Levels[1];
    // Passes the fixed level and tile numbers; now is the manifest being made, made is its level
    // and markers is what meets the tile this time.
    const auto kept = [&](const TSiteManifest& now, const TSiteLevel& made, const QByteArray& markers) {
        return KeptTile(&old, now, 1, made, 1, markers);
    };
    // This must succeed first, or the nulls expected below would prove nothing. The result has to
    // be the old manifest's own entry, not a copy, so it is of use only while that manifest lives.
    ASSERT_EQ(kept(old, level, "ab12"), &old.Levels[1].Tiles[1]);
    // A first publish has no old manifest, so there is nothing to keep.
    EXPECT_EQ(KeptTile(nullptr, old, 1, level, 1, "ab12"), nullptr);
    EXPECT_EQ(kept(old, level, ""), nullptr);
    EXPECT_EQ(kept(old, level, "ab13"), nullptr);
    TSiteManifest other = old;
    other.Program = QStringLiteral("1.2.4");
    EXPECT_EQ(kept(other, level, "ab12"), nullptr);
    // Puts the program's version back, so that only the map's hash differs.
    other = old;
    other.MapHash = HexHash("another map");
    EXPECT_EQ(kept(other, level, "ab12"), nullptr);
    TSiteLevel larger = level;
    // At 557 × 257 tile 1 still covers the same 256 × 256 pixels, yet it is refused: the size of
    // the whole level counts, not the tile's own rectangle.
    larger.Size.Height += 1;
    EXPECT_EQ(kept(old, larger, "ab12"), nullptr);
    TSiteLevel scaled = level;
    scaled.Factor = 1.5f;
    EXPECT_EQ(kept(old, scaled, "ab12"), nullptr);
}

// ---- The markers a tile is made from -----------------------------------------------------------

// A 301 × 257 map: level 6 is 1204 × 1028, five tiles a side.
constexpr int MapWidth = 301, MapHeight = 257;

// Undoes the scaling from world to picture, with y counted from the map's bottom edge. The point
// (125, 125) gives X = 125 / 0.0022 - 125000, about -68181, and Y = 132 / 0.0021714286 - 130000,
// about -69210. The casts drop less than one world unit, far below a pixel. The height is that of
// the map above, so the points fit no other map.
std::unique_ptr<Location> PlaceAt(const char* name, int tier, double x, double y) {
    // World units of the level 1 picture point (x, y).
    return std::make_unique<Location>(
        Location{name, tier, static_cast<std::int32_t>(x / 0.0022 - 125000),
                 static_cast<std::int32_t>((MapHeight - y) / 0.0021714286 - 130000)});
}

using TPlaces = std::vector<std::unique_ptr<Location>>;

// Makes new objects at each call, so one list can be changed while another stays as it was. The
// change cases pick places by index, so the order here must stay.
TPlaces SomePlaces() {
    TPlaces places;
    // Labels across the tile edges of several levels, and places far from one another.
    places.push_back(PlaceAt("Harbour of the Long Name", 0, 60, 60));
    places.push_back(PlaceAt("Cairnford", 1, 125, 125));
    places.push_back(PlaceAt("Wyvernstep", 2, 250, 40));
    places.push_back(PlaceAt("Low Tarn", 3, 40, 230));
    // Lies 11 pixels from the right edge and 7 from the bottom of the 301 × 257 map, so its marker
    // is close to the picture's corner.
    places.push_back(PlaceAt("Edge", 1, 290, 250));
    return places;
}

struct MarkerChangeCase {
    const char* desc;
    // Gets the list itself, so that it may add, remove, replace or reorder places as well as alter
    // one.
    std::function<void(TPlaces&)> change;
};

class TileMarkersAfter : public testing::TestWithParam<MarkerChangeCase> {};

// After each change to the places, at every level: every tile whose pixels changed has other
// markers (so a publish that draws only those gives the new picture), and every tile whose markers
// changed lies next to one whose pixels did (so it draws little more than it must); the change
// reaches some tile.
TEST_P(TileMarkersAfter, ChangeExactlyTheTilesItTouches) {
    // Comes before any drawing, because Qt can't lay out text in a font without its GUI
    // application object.
    test::EnsureGuiApp();
    // A pixel takes 3 bytes at 24 bits, hence the row of 3 × MapWidth bytes. Neighbouring bytes
    // differ, so the map has no flat area.
    TBitmap map(MapWidth, MapHeight, TPixelFormat::pf24bit);
    for (int y = 0; y < MapHeight; ++y)
        for (int x = 0; x < 3 * MapWidth; ++x)
            map.ScanLine(y)[x] = static_cast<std::uint8_t>((x * 7 + y * 3) % 101);
    const TPlaces before = SomePlaces();
    TPlaces after = SomePlaces();
    GetParam().change(after);
    // One for each list, used for all levels in turn: whatever it keeps from one level to the next
    // is tested too, and the two lists never share it.
    TLevelMarkers markersBefore, markersAfter;
    int changedTiles = 0;
    for (int level = 0; level < ZoomLevelCount; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        TLevelView viewBefore = TLevelView::Of(map, TPixelFormat::pf24bit, level);
        // Copied before either overlay is set, so the two views differ in their markers alone and
        // a differing pixel can come only from the change to the places.
        TLevelView viewAfter = viewBefore;
        viewBefore.Overlay = markersBefore.Of(before, viewBefore);
        viewAfter.Overlay = markersAfter.Of(after, viewAfter);
        // The views still own the layers. The cast gives null for an overlay that is missing or of
        // another type, and TileMarkers is handed that as it is.
        const auto* layerBefore = dynamic_cast<const TMarkerLayer*>(viewBefore.Overlay.get());
        const auto* layerAfter = dynamic_cast<const TMarkerLayer*>(viewAfter.Overlay.get());
        const TTileGrid grid{viewBefore.Size};
        // Tiles by column and row: the first set has those whose pixels differ, the second those
        // whose markers differ.
        std::set<std::pair<int, int>> drawnOther, markedOther;
        for (long long index = 0; index < grid.Count(); ++index) {
            const TPictureRect rect = grid.RectAt(index);
            TBitmap tileBefore, tileAfter;
            viewBefore.Draw(tileBefore, rect);
            viewAfter.Draw(tileAfter, rect);
            // Tiles start at multiples of 256, so the division gives the exact column and row.
            const std::pair<int, int> at{rect.Left / 256, rect.Top / 256};
            if (!(tileBefore == tileAfter)) drawnOther.insert(at);
            if (TileMarkers(layerBefore, rect) != TileMarkers(layerAfter, rect)) markedOther.insert(at);
        }
        // The strict direction: a tile with new pixels but the same markers would be kept from the
        // old site, and the page would go on showing the old picture there.
        for (const auto& tile : drawnOther)
            EXPECT_TRUE(markedOther.count(tile)) << "tile " << tile.first << "," << tile.second;
        for (const auto& [x, y] : markedOther) {
            // The loose direction: a tile may be marked without a changed pixel if it touches a
            // changed one, corners included. With a change in tile (2, 1), columns 1 to 3 of rows
            // 0 to 2 pass.
            bool near = false;
            for (const auto& [dx, dy] : drawnOther)
                near = near || (std::abs(dx - x) <= 1 && std::abs(dy - y) <= 1);
            EXPECT_TRUE(near) << "tile " << x << "," << y << " marked other, far from any change";
        }
        changedTiles += static_cast<int>(drawnOther.size());
    }
    // A change that altered no pixel would leave both loops above with little or nothing to check,
    // so at least one tile must differ at some level.
    EXPECT_GT(changedTiles, 0);
}

// The indexes are those of SomePlaces: 0 is the long harbour name, 1 Cairnford, 2 Wyvernstep and 3
// Low Tarn. The tier is changed both ways, on different places.
INSTANTIATE_TEST_SUITE_P(
    Places, TileMarkersAfter,
    testing::Values(MarkerChangeCase{"moved", [](TPlaces& p) { p[1] = PlaceAt("Cairnford", 1, 190, 70); }},
                    MarkerChangeCase{"moved by a pixel", [](TPlaces& p) { p[0]->X += 1000; }},
                    MarkerChangeCase{"added",
                                     [](TPlaces& p) { p.push_back(PlaceAt("Newhythe", 2, 128, 200)); }},
                    MarkerChangeCase{"removed", [](TPlaces& p) { p.erase(p.begin() + 2); }},
                    MarkerChangeCase{"tier raised", [](TPlaces& p) { p[1]->Tier = 0; }},
                    MarkerChangeCase{"tier lowered", [](TPlaces& p) { p[0]->Tier = 3; }},
                    MarkerChangeCase{"renamed", [](TPlaces& p) { p[3]->Name = "Low Tarn Mere"; }},
                    // The drawing order decides which label lies on top where two overlap.
                    MarkerChangeCase{"order changed",
                                     [](TPlaces& p) {
                                         // Two pixels right of and below the first place, so that
                                         // the two labels overlap.
                                         p.push_back(PlaceAt("Harbour Gate", 0, 62, 62));
                                         // The list has six places by now, so p[5] is the one just
                                         // added. The swap puts it first and the long name last;
                                         // only the pointers change places.
                                         std::swap(p[0], p[5]);
                                     }}),
    CaseName);

// ---- Where a site may go -----------------------------------------------------------------------

struct FolderCase {
    const char* desc;
    // Builds what the case needs on disk inside the scratch folder. The path it returns need not
    // exist, as in the case "new".
    std::function<std::string(const TempDir&)> make; // returns DIR (absolute)
    bool accepted;
};

class PublishFolder : public testing::TestWithParam<FolderCase> {};

// The stream is a temporary, so the file is written and closed before the function returns. It
// creates no folders: the file's folder must be there already.
void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
}

// DIR may be new (in a folder that exists), empty or an earlier site; nothing else, and never the
// world folder, a folder inside it or one holding it, nor through a link.
TEST_P(PublishFolder, IsRefusedUnlessItCanTakeASite) {
    // A scratch folder for each case, alive until the end of the test, so nothing one case leaves
    // can sway another.
    const TempDir scratch;
    QDir(QString::fromStdString(scratch.Path())).mkpath(QStringLiteral("world/inner"));
    // Runs after the world folder is made, because some cases link to it or return a path in it.
    const std::string folder = GetParam().make(scratch);
    const std::optional<QString> refusal =
        PublishFolderRefusal(QString::fromStdString(folder), QString::fromStdString(scratch.File("world")));
    // No refusal means that the folder is accepted; otherwise the reason is printed with the
    // failure.
    EXPECT_EQ(!refusal, GetParam().accepted) << (refusal ? refusal->toStdString() : "accepted");
    // One line, naming the folder.
    if (refusal) {
        EXPECT_FALSE(refusal->contains(u'\n'));
        // The path is expected as the caller gave it, so for a path through a link the message
        // must name the link's path, not the folder it leads to.
        EXPECT_TRUE(refusal->contains(QString::fromStdString(folder)));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, PublishFolder,
    testing::Values(FolderCase{"new", [](const TempDir& d) { return d.File("site"); }, true},
                    FolderCase{"new in a missing folder",
                               [](const TempDir& d) { return d.File("missing/site"); }, false},
                    FolderCase{"empty",
                               [](const TempDir& d) {
                                   ::mkdir(d.File("site").c_str(), 0777);
                                   return d.File("site");
                               },
                               true},
                    FolderCase{"an earlier site",
                               [](const TempDir& d) {
                                   ::mkdir(d.File("site").c_str(), 0777);
                                   // An empty object is enough here: the folder counts as an
                                   // earlier site although this text describes no level or tile.
                                   WriteText(d.File("site/skarnel-site.json"), "{}");
                                   WriteText(d.File("site/index.html"), "page");
                                   return d.File("site");
                               },
                               true},
                    FolderCase{"a folder of other files",
                               [](const TempDir& d) {
                                   ::mkdir(d.File("site").c_str(), 0777);
                                   WriteText(d.File("site/notes.txt"), "mine");
                                   return d.File("site");
                               },
                               false},
                    FolderCase{"a folder holding only a hidden file",
                               [](const TempDir& d) {
                                   ::mkdir(d.File("site").c_str(), 0777);
                                   // Qt's folder listings leave out hidden files unless asked for
                                   // them, so a plain listing would take this folder for an empty
                                   // one.
                                   WriteText(d.File("site/.profile"), "mine");
                                   return d.File("site");
                               },
                               false},
                    FolderCase{"a manifest that is a link",
                               [](const TempDir& d) {
                                   ::mkdir(d.File("site").c_str(), 0777);
                                   // The folder looks like the earlier site above, except that its
                                   // manifest is a link to a file elsewhere.
                                   WriteText(d.File("elsewhere.json"), "{}");
                                   (void)::symlink(d.File("elsewhere.json").c_str(),
                                                   d.File("site/skarnel-site.json").c_str());
                                   return d.File("site");
                               },
                               false},
                    FolderCase{"a file",
                               [](const TempDir& d) {
                                   WriteText(d.File("site"), "a file");
                                   return d.File("site");
                               },
                               false},
                    FolderCase{"a link to an empty folder",
                               [](const TempDir& d) {
                                   ::mkdir(d.File("real").c_str(), 0777);
                                   (void)::symlink(d.File("real").c_str(), d.File("site").c_str());
                                   // The target would be accepted under its own name, as the case
                                   // "empty" shows; it is the link that is refused.
                                   return d.File("site");
                               },
                               false},
                    FolderCase{"a dangling link",
                               [](const TempDir& d) {
                                   (void)::symlink(d.File("nowhere").c_str(), d.File("site").c_str());
                                   // A check for existence that follows links finds nothing here,
                                   // so this path could pass for a new folder unless the link
                                   // itself is looked at.
                                   return d.File("site");
                               },
                               false},
                    FolderCase{"the world folder", [](const TempDir& d) { return d.File("world"); }, false},
                    FolderCase{"new inside the world folder",
                               [](const TempDir& d) { return d.File("world/site"); }, false},
                    FolderCase{"inside the world folder through a link",
                               [](const TempDir& d) {
                                   (void)::symlink(d.File("world").c_str(), d.File("way").c_str());
                                   // The last part of the path is new and no link; only its parent
                                   // leads into the world folder. Comparing the paths as text
                                   // would miss that.
                                   return d.File("way/site");
                               },
                               false},
                    FolderCase{"a folder holding the world",
                               [](const TempDir& d) {
                                   // The manifest makes the scratch folder look like an earlier
                                   // site, so what remains to refuse it is the world folder
                                   // inside.
                                   WriteText(d.File("skarnel-site.json"), "{}");
                                   return d.Path();
                               },
                               false}),
    CaseName);

// What a SIGKILL may leave beside DIR is recognised by its name alone with DIR's, nothing else.
TEST(SiteFolder, KnowsTheFoldersItMakes) {
    // The form is a dot, DIR's name, ".skarnel-" and exactly six characters. The refused names
    // have five, seven, another folder's name and no leading dot.
    EXPECT_TRUE(IsStagingName(".site.skarnel-a1B2c3", "site"));
    EXPECT_FALSE(IsStagingName(".site.skarnel-a1B2c", "site"));
    EXPECT_FALSE(IsStagingName(".site.skarnel-a1B2c34", "site"));
    EXPECT_FALSE(IsStagingName(".other.skarnel-a1B2c3", "site"));
    EXPECT_FALSE(IsStagingName("site.skarnel-a1B2c3", "site"));
}

// ---- The page's addresses ----------------------------------------------------------------------

TEST(PlaceKey, EncodesEveryByteButTheUnreserved) {
    EXPECT_EQ(PlaceKey("Port Quillon"), "Port%20Quillon");
    // Letters, digits and the four marks - _ . ~ stay as they are, so such a name is its own key.
    EXPECT_EQ(PlaceKey("a-Z_0.9~"), "a-Z_0.9~");
    // Works on bytes: the UTF-8 letter æ becomes two codes, %C3%A6. The percent sign is encoded
    // too, as %25, or it could be taken for the start of a code.
    EXPECT_EQ(PlaceKey("S\xC3\xA6ter #1/2%"), "S%C3%A6ter%20%231%2F2%25");
    // The length is given because the zero byte would otherwise end the string after two bytes. E9
    // is not valid UTF-8 here and is encoded as the byte it is, and the zero keeps both its
    // digits.
    EXPECT_EQ(PlaceKey(std::string("\xE9t\0e", 4)), "%E9t%00e");
}

} // namespace
} // namespace skarnel
