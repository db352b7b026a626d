// --publish: every tile of every level is that rectangle of --export's picture, pixel for pixel, on
// the sample and on an odd-size map with labels over the tiles' edges; world.js holds the window's
// own map points, Go levels and list order; the tiles are the same bytes on any number of threads;
// a second publish keeps what has not changed; a DIR that cannot take a site is refused before the
// world is opened; a failure leaves the earlier site as it was.
#include "MainFormFixture.h"

#include "locations/Tiers.h"
#include "platform/Threads.h"
#include "program/Publish.h"
#include "program/SiteManifest.h"
#include "program/SitePages.h"
#include "program/SiteTiles.h"
#include "render/PlaceText.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

#include <csignal>
#include <map>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace skarnel;
using namespace skarnel::test;

namespace {

struct Run {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// The built program in `directory`, with no display to reach; `shell` (bash) runs first when given.
Run RunProgram(const std::string& directory, const QStringList& arguments, const QString& shell = {}) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(QString::fromStdString(directory));
    if (shell.isEmpty()) {
        process.start(QStringLiteral(SKARNEL_PROGRAM), arguments);
    } else {
        process.start(QStringLiteral("bash"),
                      QStringList{QStringLiteral("-c"), shell + QStringLiteral(" exec \"$0\" \"$@\""),
                                  QStringLiteral(SKARNEL_PROGRAM)} +
                          arguments);
    }
    if (!process.waitForFinished(300000)) {
        process.kill();
        process.waitForFinished();
        return {-1, {}, "did not end"};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput(), process.readAllStandardError()};
}

QString Path(const std::string& path) {
    return QString::fromStdString(path);
}

std::string SampleFile(const char* name) {
    const std::vector<std::uint8_t> bytes = ReadFileBytes(std::string(SKARNEL_SAMPLE) + "/" + name);
    return std::string(bytes.begin(), bytes.end());
}

std::vector<std::uint8_t> Bytes(const std::string& text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

QImage AsRgb(const QImage& image) {
    return image.convertToFormat(QImage::Format_RGB888);
}

// An odd-size map (701 × 523: no level a multiple of the tile) with places in a grid whose long
// labels cross the tiles' edges at every level, of every tier.
WorldFiles OddWorld() {
    WorldFiles files;
    files.Map = EncodeJpeg(701, 523, JpegKind::Colour, [](int x, int y) {
        return Rgb{static_cast<std::uint8_t>(x * 3 + y), static_cast<std::uint8_t>(y * 2),
                   static_cast<std::uint8_t>(x ^ y)};
    });
    std::string database;
    int n = 0;
    for (int x = -120000; x < 190000; x += 23000)
        for (int y = -125000; y < 100000; y += 19000, ++n)
            database += DatabaseRecord("Place number " + std::to_string(n) + " of the odd map", n % 5, x, y);
    files.Database = database;
    return files;
}

WorldFiles SampleWorld() {
    return {.Map = Bytes(SampleFile("bigmap.jpg")), .Database = SampleFile("mwmain.gdb")};
}

// Every file of a folder with its identity and time: what a second publish must keep.
std::map<QString, std::pair<ino_t, qint64>> Identities(const std::string& folder) {
    std::map<QString, std::pair<ino_t, qint64>> files;
    QDirIterator it(Path(folder), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        struct stat status {};
        ::lstat(QFile::encodeName(file).constData(), &status);
        files[file.mid(static_cast<qsizetype>(folder.size()) + 1)] = {
            status.st_ino, static_cast<qint64>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec};
    }
    return files;
}

QByteArray FileText(const std::string& path) {
    QFile file(Path(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every tile and file of the site holds the bytes its manifest names.
QString SiteProblem(const std::string& site) {
    const std::optional<TSiteManifest> manifest =
        TSiteManifest::FromJson(FileText(site + "/skarnel-site.json"));
    if (!manifest) return QStringLiteral("no manifest");
    for (std::size_t level = 0; level < manifest->Levels.size(); ++level) {
        const TSiteLevel& entry = manifest->Levels[level];
        const TTileGrid grid{entry.Size};
        for (long long i = 0; i < grid.Count(); ++i) {
            const TPictureRect rect = grid.RectAt(i);
            const std::string tile = TilePath(static_cast<int>(level), rect.Left / 256, rect.Top / 256);
            if (HexHash(FileText(site + "/" + tile)) != entry.Tiles[static_cast<std::size_t>(i)].Hash)
                return Path(tile);
        }
    }
    for (const auto& [name, hash] : manifest->Files)
        if (HexHash(FileText(site + "/" + name.toStdString())) != hash) return name;
    return {};
}

QJsonObject WorldObject(const std::string& site) {
    QByteArray text = FileText(site + "/world.js");
    const QByteArray head = "window.SkarnelWorld = ";
    if (!text.startsWith(head) || !text.endsWith(";\n")) return {};
    return QJsonDocument::fromJson(text.mid(head.size(), text.size() - head.size() - 2)).object();
}

} // namespace

class PublishTest : public QObject {
    Q_OBJECT

private slots:
    void tilesAreTheExportsPixels_data();
    void tilesAreTheExportsPixels();
    void worldScriptIsTheWindows();
    void tilesAreTheSameBytesOnAnyThreads();
    void publishingAgainKeepsWhatHasNotChanged();
    void refusedBeforeTheWorldIsOpened_data();
    void refusedBeforeTheWorldIsOpened();
    void failureLeavesTheEarlierSite();
};

void PublishTest::tilesAreTheExportsPixels_data() {
    QTest::addColumn<bool>("odd");
    QTest::newRow("the sample") << false;
    QTest::newRow("an odd-size map, labels over tile edges") << true;
}

void PublishTest::tilesAreTheExportsPixels() {
    QFETCH(bool, odd);
    World world(odd ? OddWorld() : SampleWorld());
    TempDir out;
    const std::string site = out.File("site");
    const Run run =
        RunProgram(out.Path(), {QStringLiteral("--publish"), Path(site), Path(world.Dir().Path())});
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.out.startsWith("skarnel: published ") && run.out.endsWith("MB\n"), run.out.constData());
    QVERIFY(SiteProblem(site).isEmpty());
    // Nothing beside the site, nothing new in the world folder.
    QCOMPARE(DirectoryEntries(out.Path()), std::vector<std::string>{"site"});
    QCOMPARE(DirectoryEntries(world.Dir().Path()), (std::vector<std::string>{"bigmap.jpg", "mwmain.gdb"}));
    for (int level = 0; level < 7; ++level) {
        const QString file = QStringLiteral("level%1.png").arg(level);
        QCOMPARE(RunProgram(out.Path(), {QStringLiteral("--export"), QString::number(level), file,
                                         Path(world.Dir().Path())})
                     .exitCode,
                 0);
        const QImage exported = AsRgb(QImage(Path(out.File(file.toStdString()))));
        const TTileGrid grid{{exported.width(), exported.height()}};
        int tiles = 0;
        QDirIterator files(Path(site + "/tiles/" + std::to_string(level)), QDir::Files,
                           QDirIterator::Subdirectories);
        for (; files.hasNext(); files.next())
            ++tiles;
        QCOMPARE(tiles, grid.Count());
        for (long long i = 0; i < grid.Count(); ++i) {
            const TPictureRect rect = grid.RectAt(i);
            const QString tile = Path(site + "/" + TilePath(level, rect.Left / 256, rect.Top / 256));
            const QImage read = AsRgb(QImage(tile, "png"));
            QVERIFY2(read == exported.copy(rect.Left, rect.Top, rect.Width, rect.Height), qPrintable(tile));
        }
    }
}

// The places' map points at each level are the window's WorldToMap there, Go's level its table's,
// and the list's order the window's list.
void PublishTest::worldScriptIsTheWindows() {
    WorldFiles files = OddWorld();
    // Names the window shows decoded (Windows-1252 and UTF-8), equal names, and characters that
    // need escaping in a script.
    *files.Database += DatabaseRecord("Caf\xE9 \"Quote\" \\ back", 1, 0, 0) +
                       DatabaseRecord("\xC3\x89tang", 2, 1000, 1000) +
                       DatabaseRecord("\xC3\x89tang", 0, 5000, 0);
    World world(files);
    TMainForm& form = world.Start();
    TSitePages pages;
    QVERIFY(!ReadSitePages(QStringLiteral("Odd <world>"), pages));
    TempDir out;
    const std::string site = out.File("site");
    QCOMPARE(PublishSite(form, Path(site), QStringLiteral("Odd <world>"), pages), QStringList());
    QVERIFY(FileText(site + "/index.html").contains("Odd &lt;world&gt;"));
    const QJsonObject script = WorldObject(site);
    QCOMPARE(script.value("title").toString(), QStringLiteral("Odd <world>"));
    const QJsonArray places = script.value("places").toArray();
    QCOMPARE(places.size(), static_cast<qsizetype>(form.Locations.size()));
    for (int level = 0; level < 7; ++level) {
        ZoomTo(form, level);
        QCOMPARE(form.ZoomIndex, level);
        const QJsonObject entry = script.value("levels").toArray().at(level).toObject();
        QCOMPARE(entry.value("width").toInt(), form.LevelView.Size.Width);
        QCOMPARE(entry.value("height").toInt(), form.LevelView.Size.Height);
        for (std::size_t i = 0; i < form.Locations.size(); ++i) {
            const Location& place = *form.Locations[i];
            const QJsonArray at =
                places.at(static_cast<qsizetype>(i)).toObject().value("at").toArray().at(level).toArray();
            const TPoint point = form.WorldToMap(place.X, place.Y);
            QCOMPARE(at.at(0).toInt(), point.x);
            QCOMPARE(at.at(1).toInt(), point.y);
        }
    }
    for (std::size_t i = 0; i < form.Locations.size(); ++i) {
        const Location& place = *form.Locations[i];
        const QJsonObject entry = places.at(static_cast<qsizetype>(i)).toObject();
        QCOMPARE(entry.value("name").toString(), DecodeName(place.Name));
        QCOMPARE(entry.value("key").toString().toLatin1(), PlaceKey(place.Name));
        QCOMPARE(QByteArray::fromPercentEncoding(entry.value("key").toString().toLatin1()).toStdString(),
                 place.Name);
        QCOMPARE(entry.value("go").toInt(), TargetLevelOfTier(place.Tier));
    }
    const QJsonArray order = script.value("order").toArray();
    QCOMPARE(order.size(), form.CBLoc->count());
    for (int row = 0; row < form.CBLoc->count(); ++row)
        QCOMPARE(form.Locations[static_cast<std::size_t>(order.at(row).toInt())]->Name,
                 form.CBLoc->ItemBytes(row));
    // Equal names keep the file's order, as the list does.
    std::vector<int> equal;
    for (const QJsonValue index : order)
        if (form.Locations[static_cast<std::size_t>(index.toInt())]->Name == "\xC3\x89tang")
            equal.push_back(index.toInt());
    QCOMPARE(equal.size(), std::size_t{2});
    QVERIFY(equal[0] < equal[1]);
}

// One thread, several, and none to be had (the calling thread alone): the same files.
void PublishTest::tilesAreTheSameBytesOnAnyThreads() {
    World world(OddWorld());
    TMainForm& form = world.Start();
    TSitePages pages;
    QVERIFY(!ReadSitePages(QStringLiteral("odd"), pages));
    TempDir out;
    std::vector<TSiteManifest> made;
    for (const int threads : {1, 3, 0}) {
        const std::string site = out.File("site" + std::to_string(threads));
        SetTileThreads(threads == 0 ? 4 : threads);
        RefuseThreadStarts(threads == 0);
        const QStringList failures = PublishSite(form, Path(site), QStringLiteral("odd"), pages);
        RefuseThreadStarts(false);
        SetTileThreads(0);
        QCOMPARE(failures, QStringList());
        made.push_back(*TSiteManifest::FromJson(FileText(site + "/skarnel-site.json")));
    }
    for (const TSiteManifest& manifest : made) {
        QCOMPARE(manifest.Files, made[0].Files);
        for (std::size_t level = 0; level < 7; ++level)
            QVERIFY(manifest.Levels[level].Tiles == made[0].Levels[level].Tiles);
    }
}

// The same world again: every file kept, with its identity and time. A place moved: the tiles it
// touched are written, the rest kept; the site equals a fresh publish of the changed world.
void PublishTest::publishingAgainKeepsWhatHasNotChanged() {
    World world(OddWorld());
    TempDir out;
    const std::string site = out.File("site"), fresh = out.File("fresh");
    const QStringList arguments{QStringLiteral("--publish"), Path(site), Path(world.Dir().Path())};
    QCOMPARE(RunProgram(out.Path(), arguments).exitCode, 0);
    const auto first = Identities(site);
    const Run again = RunProgram(out.Path(), arguments);
    QCOMPARE(again.exitCode, 0);
    QVERIFY2(again.out.contains(" (0 written, "), again.out.constData());
    auto second = Identities(site);
    QCOMPARE(second.erase(QStringLiteral("skarnel-site.json")), std::size_t{1});
    auto firstKept = first;
    firstKept.erase(QStringLiteral("skarnel-site.json"));
    QVERIFY(second == firstKept);

    // The first place moves across the map.
    std::string database = *OddWorld().Database;
    const std::string moved = DatabaseRecord("Place number 0 of the odd map", 0, 60000, -20000);
    database.replace(0, DatabaseRecord("Place number 0 of the odd map", 0, -120000, -125000).size(), moved);
    WriteFileBytes(world.Dir().File("mwmain.gdb"), Bytes(database));
    QCOMPARE(RunProgram(out.Path(), arguments).exitCode, 0);
    QCOMPARE(
        RunProgram(out.Path(), {QStringLiteral("--publish"), Path(fresh), Path(world.Dir().Path())}).exitCode,
        0);
    const TSiteManifest changed = *TSiteManifest::FromJson(FileText(site + "/skarnel-site.json"));
    const TSiteManifest expected = *TSiteManifest::FromJson(FileText(fresh + "/skarnel-site.json"));
    QCOMPARE(changed.Files, expected.Files);
    const auto third = Identities(site);
    int rewritten = 0, tiles = 0;
    for (std::size_t level = 0; level < 7; ++level) {
        QVERIFY(changed.Levels[level].Tiles == expected.Levels[level].Tiles);
        for (const auto& [name, identity] : third)
            if (name.startsWith(QStringLiteral("tiles/%1/").arg(level))) {
                ++tiles;
                if (first.at(name) != identity) ++rewritten;
            }
    }
    QVERIFY2(rewritten > 0 && rewritten < tiles / 4,
             qPrintable(QStringLiteral("%1 of %2").arg(rewritten).arg(tiles)));
    QVERIFY(SiteProblem(site).isEmpty());
}

void PublishTest::refusedBeforeTheWorldIsOpened_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("a folder of other files") << QStringLiteral("full");
    QTest::newRow("a file") << QStringLiteral("file");
    QTest::newRow("a link to an empty folder") << QStringLiteral("link");
    QTest::newRow("the world folder") << QStringLiteral("world");
    QTest::newRow("inside the world folder") << QStringLiteral("inside");
}

// Exit 2 and one line naming DIR, though the world's map cannot be read (opening it would end with
// exit 1): the world was never opened. Nothing changes anywhere.
void PublishTest::refusedBeforeTheWorldIsOpened() {
    QFETCH(QString, kind);
    TempDir out;
    const std::string world = out.File("world");
    ::mkdir(world.c_str(), 0777);
    WriteFileBytes(world + "/bigmap.jpg", Bytes("not a picture"));
    WriteFileBytes(world + "/mwmain.gdb", Bytes(""));
    std::string folder = out.File("site");
    if (kind == "full") {
        ::mkdir(folder.c_str(), 0777);
        WriteFileBytes(folder + "/notes.txt", Bytes("mine"));
    } else if (kind == "file") {
        WriteFileBytes(folder, Bytes("mine"));
    } else if (kind == "link") {
        ::mkdir(out.File("real").c_str(), 0777);
        QVERIFY(::symlink(out.File("real").c_str(), folder.c_str()) == 0);
    } else if (kind == "world") {
        folder = world;
    } else {
        folder = world + "/site";
    }
    const std::vector<std::string> before = DirectoryEntries(out.Path());
    const Run run = RunProgram(out.Path(), {QStringLiteral("--publish"), Path(folder), Path(world)});
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.err.count('\n'), 1);
    QVERIFY2(run.err.startsWith("skarnel: ") && run.err.contains(QFile::encodeName(Path(folder))),
             run.err.constData());
    QCOMPARE(DirectoryEntries(out.Path()), before);
    QCOMPARE(DirectoryEntries(world), (std::vector<std::string>{"bigmap.jpg", "mwmain.gdb"}));
}

// A tile the system refuses (past the file size the process may write, as a full disk refuses):
// one message naming the file in DIR and the system's reason, the earlier site whole and as it
// was, nothing beside it. On one thread and on several.
void PublishTest::failureLeavesTheEarlierSite() {
    World world(SampleWorld());
    TempDir out;
    const std::string site = out.File("site");
    QCOMPARE(
        RunProgram(out.Path(), {QStringLiteral("--publish"), Path(site), Path(world.Dir().Path())}).exitCode,
        0);
    const auto earlier = Identities(site);
    // Other tiles than the earlier site's, which it would otherwise take as they are.
    WriteFileBytes(world.Dir().File("mwmain.gdb"), Bytes(DatabaseRecord("Lone", 0, 1000, 1000)));
    TMainForm& form = world.Start();
    TSitePages pages;
    QVERIFY(!ReadSitePages(QStringLiteral("sample"), pages));
    for (const int threads : {1, 3}) {
        SetTileThreads(threads);
        rlimit before{};
        ::getrlimit(RLIMIT_FSIZE, &before);
        const rlimit small{40000, before.rlim_max};
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        ::setrlimit(RLIMIT_FSIZE, &small);
        const QStringList failures = PublishSite(form, Path(site), QStringLiteral("sample"), pages);
        ::setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, previous);
        SetTileThreads(0);
        QCOMPARE(failures.size(), 1);
        QVERIFY2(failures[0].startsWith(QStringLiteral("Cannot write %1/tiles/").arg(Path(site))) &&
                     failures[0].contains(QStringLiteral("File too large")),
                 qPrintable(failures[0]));
        QVERIFY(Identities(site) == earlier);
        QVERIFY(SiteProblem(site).isEmpty());
        QCOMPARE(DirectoryEntries(out.Path()), std::vector<std::string>{"site"});
    }
}

SKARNEL_WIDGET_TEST_MAIN(PublishTest)
#include "tst_publish.moc"
