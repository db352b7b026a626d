// The window reloading its world in place: after each save the window shows what a fresh start on
// the same files shows, at the level and position it had; a save that cannot be read keeps the last
// good world and says why on a line over the map, in the words of the start-up's box.
#include "MainFormFixture.h"

#include "app/WorldReload.h"
#include "platform/Memory.h"
#include "platform/TJPEGImage.h"
#include "platform/TempBitmapFile.h"
#include "platform/Threads.h"

#include <QLabel>
#include <QtTest>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace skarnel;
using namespace skarnel::test;

namespace {

// What a save does to one of the world's files.
enum class Write { Keep, Bytes, Remove, PastTheSizeLimit };
struct FileSave {
    Write How = Write::Keep;
    QByteArray Bytes{};
};
FileSave Bytes(const QByteArray& bytes) {
    return {Write::Bytes, bytes};
}
FileSave Bytes(const std::vector<std::uint8_t>& bytes) {
    return Bytes(
        QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
}
FileSave Bytes(const std::string& text) {
    return Bytes(QByteArray::fromStdString(text));
}

// One save and what the window must say after it: nothing, the line of a missing file, or
// (StartupBox) the text the start-up's error box gives for the same files.
struct Save {
    FileSave Map{};
    FileSave Places{};
    bool Decodes = false;
    QString Problem{};
    bool StartupBox = false;
    // The temporary bitmap's write fails with this error number while this save is read.
    int TemporaryError = 0;
};
using Saves = QList<Save>;

// The map of another colour scheme, of any size.
std::vector<std::uint8_t> MapJpeg(int width, int height, int scheme) {
    return EncodeJpeg(width, height, JpegKind::Colour, [=](int x, int y) {
        return Rgb{static_cast<std::uint8_t>((x * 7 + scheme * 40) % 256),
                   static_cast<std::uint8_t>((y * 3 + scheme * 90) % 256),
                   static_cast<std::uint8_t>(((x / 30 + y / 50 + scheme) % 3) * 100)};
    });
}

std::string PlacesOf(const std::vector<std::string>& names, int shift) {
    std::string file;
    int i = 0;
    for (const std::string& name : names) {
        file += DatabaseRecord(name, 0, 40 + i * 97 + shift, 60 + i * 131 + shift);
        ++i;
    }
    return file;
}

const std::string FirstPlaces = PlacesOf({"Harbour", "Mill", "Old Gate", "Saltworks"}, 0);
const std::string MovedPlaces = PlacesOf({"Harbour", "Mill", "Old Gate", "Saltworks", "Quarry"}, 35);
const std::string MillGone = PlacesOf({"Harbour", "Old Gate", "Saltworks"}, 10);

void Apply(const std::string& path, const FileSave& save) {
    switch (save.How) {
    case Write::Keep:
        return;
    case Write::Bytes:
        WriteFileBytes(path, std::span(reinterpret_cast<const std::uint8_t*>(save.Bytes.constData()),
                                       static_cast<std::size_t>(save.Bytes.size())));
        return;
    case Write::Remove:
        std::filesystem::remove(path);
        return;
    case Write::PastTheSizeLimit:
        // Sparse: a byte past 256 MiB costs no disk.
        WriteFileBytes(path, std::vector<std::uint8_t>{'['});
        std::filesystem::resize_file(path, (std::uintmax_t{256} << 20) + 1);
        return;
    }
}

// The temporary bitmap's write fails with the error number set here, while it is not 0.
std::atomic<int> TemporaryError{0};
int FailTemporary(const std::string& /*folder*/, int /*descriptor*/) {
    return TemporaryError.load();
}

// How many times the work has begun to read a map.
std::atomic<int> MapReads{0};
void CountMapReads(TWorldLoad::TStep step, int /*permille*/, const std::atomic<bool>& /*cancelled*/) {
    if (step == TWorldLoad::TStep::ReadHeader) ++MapReads;
}

// Holds the first map read at its decode until the work is told to stop or `HoldRelease` is set;
// counts the map reads begun.
std::atomic<bool> HoldRelease{false};
std::atomic<bool> Held{false};
std::atomic<bool> HoldCancelSeen{false};
void HoldFirstDecode(TWorldLoad::TStep step, int permille, const std::atomic<bool>& cancelled) {
    CountMapReads(step, permille, cancelled);
    if (step != TWorldLoad::TStep::Decode || Held.exchange(true)) return;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!HoldRelease && !cancelled && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    HoldCancelSeen = cancelled.load();
}

// Rewrites one of the world's files in place (truncated and written again) once, on the work's
// thread, while the work reads the world: the map at its decode's first progress step, the places
// once they have been read.
std::atomic<bool> RewriteDone{false};
std::string RewritePath;
QByteArray RewriteBytes;
TWorldLoad::TStep RewriteAt = TWorldLoad::TStep::Decode;
void RewriteUnderTheWork(TWorldLoad::TStep step, int permille, const std::atomic<bool>& cancelled) {
    CountMapReads(step, permille, cancelled);
    if (step != RewriteAt || RewriteDone.exchange(true)) return;
    WriteFileBytes(RewritePath, std::span(reinterpret_cast<const std::uint8_t*>(RewriteBytes.constData()),
                                          static_cast<std::size_t>(RewriteBytes.size())));
}

// Everything of the window a reload may change.
struct Seen {
    int Level = 0;
    QPoint Position{};
    std::string Chosen{};
    std::vector<std::string> Listed{};
    TBitmap Picture{};
    QImage Viewport{};
};

Seen Look(TMainForm& form) {
    Seen seen{.Level = form.ZoomIndex, .Position = Positions(form), .Chosen = form.CBLoc->Text()};
    for (int i = 0; i < form.CBLoc->count(); ++i)
        seen.Listed.push_back(form.CBLoc->ItemBytes(i));
    seen.Picture = ShownPicture(form);
    seen.Viewport = form.PanelMap->grab().toImage();
    return seen;
}

// Which of the two differ, or an empty text.
QString Difference(const Seen& a, const Seen& b) {
    if (a.Level != b.Level) return QStringLiteral("level %1 against %2").arg(a.Level).arg(b.Level);
    if (a.Position != b.Position)
        return QStringLiteral("position (%1, %2) against (%3, %4)")
            .arg(a.Position.x())
            .arg(a.Position.y())
            .arg(b.Position.x())
            .arg(b.Position.y());
    if (a.Chosen != b.Chosen)
        return QStringLiteral("chosen '%1' against '%2'").arg(a.Chosen.c_str(), b.Chosen.c_str());
    if (a.Listed != b.Listed) return QStringLiteral("the place list");
    if (!(a.Picture == b.Picture)) return QStringLiteral("the level's picture");
    if (a.Viewport != b.Viewport) return QStringLiteral("the viewport's pixels");
    return {};
}

bool ProblemLineShown(TMainForm& form) {
    const auto* line = form.findChild<QLabel*>(QStringLiteral("WorldProblem"));
    return line && line->isVisible();
}

// The window the user had before the saves: a level, a position and a place chosen.
void SetUpView(TMainForm& form, int level, QPoint position, const std::string& chosen) {
    ZoomTo(form, level);
    ScrollTo(form, position.x(), position.y());
    if (!chosen.empty()) ChooseItem(form, chosen);
}

// What the error box of a start-up on the world's files as they are says (the files copied to a
// world of its own, which becomes the working directory meanwhile).
QStringList StartupBoxOn(const TempDir& dir) {
    WorldFiles files{.Map = std::nullopt, .Database = std::nullopt};
    if (std::filesystem::exists(dir.File("bigmap.jpg"))) files.Map = ReadFileBytes(dir.File("bigmap.jpg"));
    if (std::filesystem::exists(dir.File("mwmain.gdb")) &&
        std::filesystem::file_size(dir.File("mwmain.gdb")) < (std::uintmax_t{1} << 20)) {
        const std::vector<std::uint8_t> bytes = ReadFileBytes(dir.File("mwmain.gdb"));
        files.Database = std::string(bytes.begin(), bytes.end());
    }
    World other(files);
    if (!files.Database) Apply(other.Dir().File("mwmain.gdb"), {Write::PastTheSizeLimit, {}});
    other.Start();
    return other.Errors.Take();
}

void WaitForReload(TMainForm& form) {
    QTRY_VERIFY_WITH_TIMEOUT(!form.Reload().Running(), 60000);
}

} // namespace

Q_DECLARE_METATYPE(Saves)

class ReloadTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void savesShowWhatAFreshStartShows_data();
    void savesShowWhatAFreshStartShows();
    void lastSaveWinsOverAReloadUnderWay();
    void windowGoingStopsItsReload();
    void fileRewrittenUnderTheReadingIsReadAgain_data();
    void fileRewrittenUnderTheReadingIsReadAgain();
    void saveNotFinishedKeepsTheLastGoodWorld_data();
    void saveNotFinishedKeepsTheLastGoodWorld();
    void mapRefusedAtTheLevelIsShownAtAnother();
    void aReloadRefusedForMemoryNamesTheMapItHolds();
};

void ReloadTest::init() {
    TTempBitmapFile::SetTestHook(FailTemporary);
    TWorldLoad::SetTestHook(CountMapReads);
    TemporaryError = 0;
    MapReads = 0;
}

void ReloadTest::cleanup() {
    TTempBitmapFile::SetTestHook(nullptr);
    TWorldLoad::SetTestHook(nullptr);
    RefuseThreadStarts(false);
    TApplication::Instance()->SetScreenBitsPerPixel(24);
}

void ReloadTest::savesShowWhatAFreshStartShows_data() {
    QTest::addColumn<bool>("threads");
    QTest::addColumn<int>("screenBits");
    QTest::addColumn<int>("level");
    QTest::addColumn<QPoint>("position");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<Saves>("saves");

    const FileSave broken = Bytes(QByteArray("GIF89a, not what was promised"));
    const FileSave other = Bytes(MapJpeg(660, 760, 1));
    const QString noMap = QStringLiteral("no file bigmap.jpg in the working directory");
    const QString noPlaces = QStringLiteral("no file mwmain.gdb in the working directory");
    QTest::newRow("a map of the same size")
        << true << 24 << 2 << QPoint(120, 200) << "Harbour" << Saves{{.Map = other, .Decodes = true}};
    QTest::newRow("a larger map: level and position kept")
        << true << 24 << 3 << QPoint(300, 420) << "Mill"
        << Saves{{.Map = Bytes(MapJpeg(900, 1000, 2)), .Decodes = true}};
    QTest::newRow("a smaller map: the position clamped")
        << true << 24 << 4 << QPoint(990, 1140) << ""
        << Saves{{.Map = Bytes(MapJpeg(400, 420, 3)), .Decodes = true}};
    QTest::newRow("a map of another size at level 0")
        << true << 24 << 0 << QPoint() << "Saltworks"
        << Saves{{.Map = Bytes(MapJpeg(500, 600, 4)), .Decodes = true}};
    // What a zoom to that level would say; the window stays as it was until a map that fits.
    QTest::newRow("a map too small for the level shown, then one that fits")
        << true << 24 << 1 << QPoint(100, 100) << "Mill"
        << Saves{{.Map = Bytes(MapJpeg(300, 300, 10)),
                  .Decodes = true,
                  .Problem = QStringLiteral("Scrollbar property out of range.")},
                 {.Map = Bytes(MapJpeg(340, 390, 11)), .Decodes = true}};
    QTest::newRow("the places alone: nothing decoded, the chosen place kept")
        << true << 24 << 1 << QPoint(50, 70) << "Mill" << Saves{{.Places = Bytes(MovedPlaces)}};
    QTest::newRow("the chosen place gone")
        << true << 24 << 2 << QPoint(10, 10) << "Mill" << Saves{{.Places = Bytes(MillGone)}};
    QTest::newRow("map and places together")
        << true << 24 << 2 << QPoint(90, 30) << "Old Gate"
        << Saves{{.Map = Bytes(MapJpeg(700, 700, 5)), .Places = Bytes(MovedPlaces), .Decodes = true}};
    QTest::newRow("an 8-bit screen: the palette's decode")
        << true << 8 << 2 << QPoint(150, 100) << "Harbour"
        << Saves{{.Map = Bytes(MapJpeg(700, 800, 9)), .Decodes = true}};
    QTest::newRow("a broken map, then a good one")
        << true << 24 << 2 << QPoint(60, 80) << "Harbour"
        << Saves{{.Map = broken, .Decodes = true, .StartupBox = true}, {.Map = other, .Decodes = true}};
    // A crafted progressive map whose last scan repeats past any encoder's scans: refused, not
    // decoded for minutes.
    QTest::newRow("a map in too many scans, then a good one")
        << true << 24 << 2 << QPoint(60, 80) << "Harbour"
        << Saves{{.Map = Bytes(RepeatLastScan(EncodeJpeg(660, 760, JpegKind::Colour,
                                                         Stripes({{20, 90, 160}}, 30), {.progressive = true}),
                                              TJPEGImage::MaxScans)),
                  .Decodes = true,
                  .StartupBox = true},
                 {.Map = other, .Decodes = true}};
    QTest::newRow("no thread to be had: a broken map, then a good one")
        << false << 24 << 2 << QPoint(60, 80) << "Harbour"
        << Saves{{.Map = broken, .Decodes = true, .StartupBox = true}, {.Map = other, .Decodes = true}};
    QTest::newRow("the map removed, then made again")
        << true << 24 << 1 << QPoint(200, 300) << "Mill"
        << Saves{{.Map = {Write::Remove, {}}, .Problem = noMap}, {.Map = other, .Decodes = true}};
    QTest::newRow("a database past the size limit, then a good one")
        << true << 24 << 2 << QPoint(40, 40) << "Harbour"
        << Saves{{.Places = {Write::PastTheSizeLimit, {}}, .StartupBox = true},
                 {.Places = Bytes(MovedPlaces)}};
    QTest::newRow("the database removed, then made again")
        << true << 24 << 1 << QPoint(5, 5) << "Saltworks"
        << Saves{{.Places = {Write::Remove, {}}, .Problem = noPlaces}, {.Places = Bytes(MillGone)}};
    QTest::newRow("the temporary bitmap cannot be written, then can")
        << true << 24 << 2 << QPoint(70, 20) << "Harbour"
        << Saves{{.Map = other, .Decodes = true, .StartupBox = true, .TemporaryError = EIO},
                 {.Map = other, .Decodes = true}};
    // The map still broken on disk: the places alone are no world to show; the map is read again.
    QTest::newRow("the places saved while the map is broken")
        << true << 24 << 2 << QPoint(60, 80) << "Mill"
        << Saves{{.Map = broken, .Decodes = true, .StartupBox = true},
                 {.Places = Bytes(MovedPlaces), .Decodes = true, .StartupBox = true},
                 {.Map = other, .Decodes = true}};
}

// For each save: the files written, Want called for what changed, its end awaited. A save
// that cannot be read leaves every pixel and the list as they were and shows the start-up's words
// on the line; the last save, a good one, leaves what a fresh start on the files then shows at the
// level and position the window had (clamped by the bars to the new level's size).
void ReloadTest::savesShowWhatAFreshStartShows() {
    QFETCH(bool, threads);
    QFETCH(int, screenBits);
    QFETCH(int, level);
    QFETCH(QPoint, position);
    QFETCH(QString, chosen);
    QFETCH(Saves, saves);
    TApplication::Instance()->SetScreenBitsPerPixel(screenBits);
    World world({.Database = FirstPlaces});
    TMainForm& form = world.Start();
    SetUpView(form, level, position, chosen.toStdString());
    QCOMPARE(form.ZoomIndex, level);
    QCOMPARE(form.MapPixelFormat, screenBits <= 8 ? TPixelFormat::pf8bit : TPixelFormat::pf24bit);
    const Seen before = Look(form);
    // A window whose files read well has no line at all.
    QVERIFY(!form.findChild<QLabel*>(QStringLiteral("WorldProblem")));
    RefuseThreadStarts(!threads);
    for (const Save& save : saves) {
        Apply(world.Dir().File("bigmap.jpg"), save.Map);
        Apply(world.Dir().File("mwmain.gdb"), save.Places);
        TemporaryError = save.TemporaryError;
        MapReads = 0;
        form.Reload().Want({.Map = save.Map.How != Write::Keep, .Places = save.Places.How != Write::Keep});
        WaitForReload(form);
        QCOMPARE(MapReads.load() > 0, save.Decodes);
        QCOMPARE(world.Errors.Take(), QStringList()); // never a box
        for (const std::string& entry : DirectoryEntries(world.Dir().Path()))
            QVERIFY2(entry == "bigmap.jpg" || entry == "mwmain.gdb", entry.c_str());
        const QString problem = save.StartupBox ? StartupBoxOn(world.Dir()).join('|') : save.Problem;
        TemporaryError = 0;
        QCOMPARE(form.Reload().Problem(), problem);
        QCOMPARE(ProblemLineShown(form), !problem.isEmpty());
        if (!problem.isEmpty()) {
            QVERIFY(!problem.contains('|'));
            form.findChild<QLabel*>(QStringLiteral("WorldProblem"))->hide(); // for the pixels below
            const QString difference = Difference(Look(form), before);
            QVERIFY2(difference.isEmpty(), qPrintable(difference));
            form.findChild<QLabel*>(QStringLiteral("WorldProblem"))->show();
        }
        SKARNEL_CHECK_VIEW(form);
    }
    RefuseThreadStarts(false);
    QCOMPARE(form.MapPixelFormat, screenBits <= 8 ? TPixelFormat::pf8bit : TPixelFormat::pf24bit);
    const Seen reloaded = Look(form);
    TMainForm& fresh = world.Start();
    QCOMPARE(world.Errors.Take(), QStringList());
    SetUpView(fresh, level, position, chosen.toStdString());
    const QString difference = Difference(reloaded, Look(fresh));
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

// A save while another is being read: the reading under way stops at its next check and the next
// one reads what both saves changed (here the first save's map and the second's places), the old
// world answering the keys meanwhile.
void ReloadTest::lastSaveWinsOverAReloadUnderWay() {
    World world({.Database = FirstPlaces});
    TMainForm& form = world.Start();
    SetUpView(form, 1, QPoint(100, 100), "Harbour");
    HoldRelease = false;
    Held = false;
    HoldCancelSeen = false;
    TWorldLoad::SetTestHook(HoldFirstDecode);
    MapReads = 0;
    WriteFileBytes(world.Dir().File("bigmap.jpg"), MapJpeg(660, 760, 6));
    form.Reload().Want({.Map = true});
    QTRY_VERIFY(Held.load());
    QVERIFY(form.Reload().Running());
    QTest::keyClick(form.PanelMap, Qt::Key_Plus, Qt::KeypadModifier);
    QCOMPARE(form.ZoomIndex, 2);

    WriteFileBytes(world.Dir().File("bigmap.jpg"), MapJpeg(800, 760, 7));
    const std::vector<std::uint8_t> places(MovedPlaces.begin(), MovedPlaces.end());
    WriteFileBytes(world.Dir().File("mwmain.gdb"), places);
    form.Reload().Want({.Places = true});
    WaitForReload(form);
    QVERIFY(HoldCancelSeen);
    QCOMPARE(MapReads.load(), 2);
    QCOMPARE(form.Reload().Problem(), QString());
    QCOMPARE(DirectoryEntries(world.Dir().Path()), (std::vector<std::string>{"bigmap.jpg", "mwmain.gdb"}));

    const Seen reloaded = Look(form);
    TMainForm& fresh = world.Start();
    SetUpView(fresh, 2, reloaded.Position, "Harbour");
    const QString difference = Difference(reloaded, Look(fresh));
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

// A window that goes while its reload reads: the reading is told to stop, not waited for to the end.
void ReloadTest::windowGoingStopsItsReload() {
    World world({.Database = FirstPlaces});
    TMainForm& form = world.Start();
    HoldRelease = false;
    Held = false;
    HoldCancelSeen = false;
    TWorldLoad::SetTestHook(HoldFirstDecode);
    WriteFileBytes(world.Dir().File("bigmap.jpg"), MapJpeg(660, 760, 8));
    form.Reload().Want({.Map = true, .Places = true});
    QTRY_VERIFY(Held.load());
    TWorldLoad::SetTestHook(nullptr);
    world.Start(); // the old window goes first
    QVERIFY(HoldCancelSeen);
    QCOMPARE(DirectoryEntries(world.Dir().Path()), (std::vector<std::string>{"bigmap.jpg", "mwmain.gdb"}));
}

// A reload decodes the new map beside the one shown: refused for memory, its line says so, names the
// map it holds, and keeps it on the screen.
void ReloadTest::aReloadRefusedForMemoryNamesTheMapItHolds() {
    World world({.Database = FirstPlaces});
    TMainForm& form = world.Start();
    const Seen before = Look(form);
    WriteFileBytes(world.Dir().File("bigmap.jpg"), MapJpeg(660, 760, 8));
    const long long available = SetAvailableMemoryForTests(1 << 20);
    form.Reload().Want({.Map = true});
    WaitForReload(form);
    SetAvailableMemoryForTests(available);
    // The map shown: 660 × 760 at 3 bytes a pixel, 1.5 MB.
    QVERIFY2(form.Reload().Problem().startsWith(QStringLiteral("The map of 660 \u00D7 760 pixels needs ")),
             qPrintable(form.Reload().Problem()));
    QVERIFY2(form.Reload().Problem().endsWith(
                 QStringLiteral(" MB of memory to decode, more than the 1 MB available "
                                "beside the map shown (2 MB), which a reload holds until "
                                "the new map is in. Close other programs.")),
             qPrintable(form.Reload().Problem()));
    form.findChild<QLabel*>(QStringLiteral("WorldProblem"))->hide(); // for the pixels below
    const QString difference = Difference(Look(form), before);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

// The window as it was, pixels included, the line aside.
QString DifferenceBesideTheLine(TMainForm& form, const Seen& before) {
    auto* line = form.findChild<QLabel*>(QStringLiteral("WorldProblem"));
    const bool shown = line && line->isVisible();
    if (shown) line->hide();
    const QString difference = Difference(Look(form), before);
    if (shown) line->show();
    return difference;
}

// What a fresh start on the world's files shows at the view `form` has, against what `form` shows.
QString DifferenceFromAFreshStart(World& world, TMainForm& form) {
    const Seen reloaded = Look(form);
    TMainForm& fresh = world.Start();
    SetUpView(fresh, reloaded.Level, reloaded.Position, reloaded.Chosen);
    return Difference(reloaded, Look(fresh));
}

void ReloadTest::fileRewrittenUnderTheReadingIsReadAgain_data() {
    QTest::addColumn<bool>("map");
    QTest::newRow("the map, during its decode") << true;
    QTest::newRow("the places, once read") << false;
}

// A save rewrites a file while the reading reads it: what was read is not shown (the line says the
// save is not finished), and the file is read again once the quiet period has passed, whole.
void ReloadTest::fileRewrittenUnderTheReadingIsReadAgain() {
    QFETCH(bool, map);
    World world({.Database = FirstPlaces});
    TMainForm& form = world.Start();
    SetUpView(form, 1, QPoint(100, 100), "Harbour");
    const Seen before = Look(form);
    const std::string file = map ? "bigmap.jpg" : "mwmain.gdb";
    const std::vector<std::uint8_t> first =
        map ? MapJpeg(700, 800, 20) : std::vector<std::uint8_t>(MillGone.begin(), MillGone.end());
    const std::vector<std::uint8_t> second =
        map ? MapJpeg(660, 760, 21) : std::vector<std::uint8_t>(MovedPlaces.begin(), MovedPlaces.end());
    WriteFileBytes(world.Dir().File(file), first);
    RewritePath = world.Dir().File(file);
    RewriteBytes =
        QByteArray(reinterpret_cast<const char*>(second.data()), static_cast<qsizetype>(second.size()));
    RewriteAt = map ? TWorldLoad::TStep::Decode : TWorldLoad::TStep::Done;
    RewriteDone = false;
    MapReads = 0;
    TWorldLoad::SetTestHook(RewriteUnderTheWork);
    form.Reload().Want({.Map = map, .Places = !map});
    const QString unfinished = TWorldReload::UnfinishedText(file.c_str());
    QTRY_COMPARE_WITH_TIMEOUT(form.Reload().Problem(), unfinished, 20000);
    QVERIFY(RewriteDone);
    QVERIFY(ProblemLineShown(form));
    const QString kept = DifferenceBesideTheLine(form, before);
    QVERIFY2(kept.isEmpty(), qPrintable(kept));
    WaitForReload(form);
    QCOMPARE(form.Reload().Problem(), QString());
    QVERIFY(!ProblemLineShown(form));
    QCOMPARE(MapReads.load(), map ? 2 : 0);
    const QString difference = DifferenceFromAFreshStart(world, form);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void ReloadTest::saveNotFinishedKeepsTheLastGoodWorld_data() {
    QTest::addColumn<bool>("threads");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("part");
    QTest::addColumn<QByteArray>("whole");
    const std::vector<std::uint8_t> map = MapJpeg(700, 760, 30);
    const QByteArray mapBytes(reinterpret_cast<const char*>(map.data()), static_cast<qsizetype>(map.size()));
    const QByteArray places = QByteArray::fromStdString(MovedPlaces);
    const QByteArray cutPlaces =
        QByteArray::fromStdString(FirstPlaces) + "[location]\r\nname: Quarry\r\ntype: pla";
    QTest::newRow("a map without its end")
        << true << "bigmap.jpg" << mapBytes.left(mapBytes.size() * 2 / 3) << mapBytes;
    QTest::newRow("no thread: a map without its end")
        << false << "bigmap.jpg" << mapBytes.left(mapBytes.size() / 2) << mapBytes;
    QTest::newRow("a database cut inside a record") << true << "mwmain.gdb" << cutPlaces << places;
}

// A file saved in part (the map before its end marker, the places inside a record) is a save not
// finished: the last good world stays, the line says so, and the next save shows the whole file.
void ReloadTest::saveNotFinishedKeepsTheLastGoodWorld() {
    QFETCH(bool, threads);
    QFETCH(QString, file);
    QFETCH(QByteArray, part);
    QFETCH(QByteArray, whole);
    World world({.Database = FirstPlaces});
    TMainForm& form = world.Start();
    SetUpView(form, 2, QPoint(40, 60), "Mill");
    const Seen before = Look(form);
    const bool isMap = file == QLatin1String("bigmap.jpg");
    RefuseThreadStarts(!threads);
    Apply(world.Dir().File(file.toStdString()), Bytes(part));
    form.Reload().Want({.Map = isMap, .Places = !isMap});
    WaitForReload(form);
    QCOMPARE(form.Reload().Problem(), TWorldReload::UnfinishedText(file.toLatin1().constData()));
    const QString kept = DifferenceBesideTheLine(form, before);
    QVERIFY2(kept.isEmpty(), qPrintable(kept));
    QCOMPARE(world.Errors.Take(), QStringList());
    Apply(world.Dir().File(file.toStdString()), Bytes(whole));
    form.Reload().Want({.Map = isMap, .Places = !isMap});
    WaitForReload(form);
    RefuseThreadStarts(false);
    QCOMPARE(form.Reload().Problem(), QString());
    const QString difference = DifferenceFromAFreshStart(world, form);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

// A map too small for the level shown is refused there; a zoom to a level that takes it shows it,
// and the line goes.
void ReloadTest::mapRefusedAtTheLevelIsShownAtAnother() {
    World world({.Database = FirstPlaces});
    TMainForm& form = world.Start();
    SetUpView(form, 1, QPoint(100, 100), "Mill");
    WriteFileBytes(world.Dir().File("bigmap.jpg"), MapJpeg(300, 300, 40));
    form.Reload().Want({.Map = true});
    WaitForReload(form);
    QCOMPARE(form.Reload().Problem(), QStringLiteral("Scrollbar property out of range."));
    MapReads = 0;
    Click(form.ToolButtonZoomActual);
    QCOMPARE(form.ZoomIndex, 0);
    WaitForReload(form);
    QCOMPARE(MapReads.load(), 1);
    QCOMPARE(form.Reload().Problem(), QString());
    QVERIFY(!ProblemLineShown(form));
    const QString difference = DifferenceFromAFreshStart(world, form);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}
SKARNEL_WIDGET_TEST_MAIN(ReloadTest)
#include "tst_reload.moc"
