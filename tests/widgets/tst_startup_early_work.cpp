// The start-up sequence as the program runs it: the window-free work (decode, temporary file,
// level-0 picture, places) begun on its thread before the window is built. Every way the sequence
// can end must look exactly as when the work is begun at the window's first showing: the same
// messages in the same order, the same window state, no file left behind.
#include "MainFormFixture.h"

#include "platform/TempBitmapFile.h"
#include "platform/Threads.h"
#include "world/WorldLoad.h"

#include <QtTest>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <jerror.h>
#include <jpeglib.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace skarnel;
using namespace skarnel::test;

namespace {

// What a user (or a later handler) can see of the window once start-up is over.
struct Outcome {
    QStringList Messages;
    bool Visible = false;
    bool HasPicture = false;
    QRect ImageGeometry;
    TPixelFormat MapFormat = TPixelFormat::pfDevice;
    TBitmap Picture;
    TBitmap Source;
    std::size_t Places = 0;
    QStringList Listed;
    std::vector<std::string> Files;
};

Outcome Observe(World& world) {
    TMainForm& form = world.Form();
    Outcome seen;
    seen.Messages = world.Errors.Take();
    seen.Visible = form.isVisible();
    seen.HasPicture = form.ImageMap->HasPicture();
    seen.ImageGeometry = form.ImageMap->geometry();
    seen.MapFormat = form.MapPixelFormat;
    if (seen.HasPicture) seen.Picture = form.ImageMap->Shown().Picture();
    if (form.SourceBitmap) seen.Source = *form.SourceBitmap;
    seen.Places = form.Locations.size();
    for (int i = 0; i < form.CBLoc->count(); ++i)
        seen.Listed << form.CBLoc->itemText(i);
    seen.Files = DirectoryEntries(world.Dir().Path());
    return seen;
}

// The first thing that differs, or an empty text.
QString Difference(const Outcome& early, const Outcome& late) {
    if (early.Messages != late.Messages)
        return QStringLiteral("messages [%1] against [%2]")
            .arg(early.Messages.join('|'), late.Messages.join('|'));
    if (early.Visible != late.Visible) return QStringLiteral("window visibility");
    if (early.HasPicture != late.HasPicture) return QStringLiteral("whether a picture is shown");
    if (early.ImageGeometry != late.ImageGeometry) return QStringLiteral("ImageMap geometry");
    if (early.MapFormat != late.MapFormat) return QStringLiteral("MapPixelFormat");
    if (!(early.Picture == late.Picture)) return QStringLiteral("the picture's pixels");
    if (!(early.Source == late.Source)) return QStringLiteral("SourceBitmap");
    if (early.Places != late.Places) return QStringLiteral("number of places");
    if (early.Listed != late.Listed) return QStringLiteral("the place list");
    if (early.Files != late.Files) return QStringLiteral("files left in the world folder");
    return {};
}

QByteArray Bytes(const std::vector<std::uint8_t>& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

std::vector<std::uint8_t> Vector(const QByteArray& bytes) {
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

using Prepare = std::function<void(const TempDir&)>;

// Standard error, written to a file for as long as this lives.
class StandardErrorCapture {
public:
    StandardErrorCapture() : FSaved(::dup(2)) {
        std::fflush(stderr);
        const int file = ::open(FDir.File("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(file, 2);
        ::close(file);
    }
    ~StandardErrorCapture() { Restore(); }
    StandardErrorCapture(const StandardErrorCapture&) = delete;
    StandardErrorCapture& operator=(const StandardErrorCapture&) = delete;
    // What was written; standard error is itself again.
    QString Take() {
        Restore();
        QFile file(QString::fromStdString(FDir.File("stderr")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private:
    void Restore() {
        if (FSaved < 0) return;
        std::fflush(stderr);
        ::dup2(FSaved, 2);
        ::close(FSaved);
        FSaved = -1;
    }
    TempDir FDir;
    int FSaved;
};

// The temporary bitmap's write fails with `error` in the places whose folder (with a slash after
// it) starts with `failing`; every folder tried is kept.
struct TemporaryFileFailure {
    static inline std::string Failing;
    static inline int Error = 0;
    static inline std::vector<std::string> Tried;
    TemporaryFileFailure(std::string failing, int error) {
        Failing = std::move(failing);
        Error = error;
        Tried.clear();
        TTempBitmapFile::SetTestHook([](const std::string& folder, int /*descriptor*/) {
            const std::string path = folder + "/";
            Tried.push_back(path);
            return path.starts_with(Failing) ? Error : 0;
        });
    }
    ~TemporaryFileFailure() { TTempBitmapFile::SetTestHook(nullptr); }
    TemporaryFileFailure(const TemporaryFileFailure&) = delete;
    TemporaryFileFailure& operator=(const TemporaryFileFailure&) = delete;
};

} // namespace

Q_DECLARE_METATYPE(Prepare)

class StartupEarlyWorkTest : public QObject {
    Q_OBJECT

private slots:
    void endsAsWhenBegunAtShowing_data();
    void endsAsWhenBegunAtShowing();
    void wrongScreenDepthGuessIsDecodedAgain_data();
    void wrongScreenDepthGuessIsDecodedAgain();
    void unwritableFoldersReportTheTemporaryFile();
    void workNeverTakenLeavesNothingBehind();
    void droppedGuessSaysNothing();
    void scratchFolderIsReadWhereTheWorkStarts();
    void noThreadToBeHadEndsAsWithOne();
    void largeMapsLevelZeroStoreMadeWhileDecoding_data();
    void largeMapsLevelZeroStoreMadeWhileDecoding();
};

void StartupEarlyWorkTest::endsAsWhenBegunAtShowing_data() {
    QTest::addColumn<QByteArray>("map");
    QTest::addColumn<bool>("hasMap");
    QTest::addColumn<QByteArray>("database");
    QTest::addColumn<Prepare>("prepare");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<bool>("visible");
    // ImageMap's size tells the step a failure stopped at: the viewport's before the map size is
    // preset, 660 × 760 after it.
    QTest::addColumn<QSize>("imageSize");

    const QByteArray good = Bytes(StandardMapJpeg());
    const QByteArray places = QByteArray::fromStdString(DatabaseRecord("Harbour", 0, 0, 0) +
                                                        DatabaseRecord("Hamlet", 1, 50000, 50000));
    const Prepare none = [](const TempDir&) {};
    const QString jpegError = QStringLiteral("JPEG error #%1.");

    QTest::newRow("map and places") << good << true << places << none << QStringList() << true
                                    << QSize(330, 380);
    QTest::newRow("no map: the window closes")
        << QByteArray() << false << places << none << QStringList() << false << QSize(330, 380);
    QTest::newRow("a folder named as the map")
        << QByteArray() << false << places
        << Prepare([](const TempDir& dir) { std::filesystem::create_directory(dir.File("bigmap.jpg")); })
        << QStringList() << false << QSize(330, 380);
    QTest::newRow("not a JPEG") << QByteArray("GIF89a, not what was promised") << true << places << none
                                << QStringList{jpegError.arg(JERR_NO_SOI)} << true << QSize(330, 380);
    QTest::newRow("empty map") << QByteArray() << true << places << none
                               << QStringList{jpegError.arg(JERR_INPUT_EMPTY)} << true << QSize(660, 760);
    QTest::newRow("truncated map: no message")
        << good.left(good.size() / 2) << true << places << none << QStringList() << true << QSize(330, 380);

    std::vector<std::uint8_t> bomb = StandardMapJpeg();
    QVERIFY(PatchFrameSize(bomb, 65000, 65000));
    QTest::newRow("header asks for 12 GB")
        << Bytes(bomb) << true << places << none
        << QStringList{QStringLiteral("The map of 65000 \u00D7 65000 pixels is too large: the limit is "
                                      "268435456 pixels, which --max-pixels raises.")}
        << true << QSize(330, 380);
    std::vector<std::uint8_t> progressive =
        EncodeJpeg(16, 16, JpegKind::Colour, Stripes({{90, 20, 200}}, 16), {.progressive = true});
    QVERIFY(PatchFrameSize(progressive, 8192, 8192));
    QTest::newRow("progressive claim too large for its file")
        << Bytes(progressive) << true << places << none
        << QStringList{QStringLiteral(
                           "The map of 8192 \u00D7 8192 pixels cannot come from a file of %1 bytes.")
                           .arg(progressive.size())}
        << true << QSize(660, 760);

    QTest::newRow("greyscale map") << Bytes(EncodeJpeg(660, 760, JpegKind::Greyscale,
                                                       [](int x, int y) {
                                                           const auto v =
                                                               static_cast<std::uint8_t>((x + y) % 256);
                                                           return Rgb{v, v, v};
                                                       }))
                                   << true << places << none << QStringList() << true << QSize(330, 380);
    QTest::newRow("an unreadable temporary name is passed by")
        << good << true << places << Prepare([](const TempDir& dir) {
               QCOMPARE(::symlink(dir.File("nowhere").c_str(), dir.File("~temp.bmp").c_str()), 0);
           })
        << QStringList() << true << QSize(330, 380);

    QTest::newRow("no database: the map first, then the window closes")
        << good << true << QByteArray()
        << Prepare([](const TempDir& dir) { std::filesystem::remove(dir.File("mwmain.gdb")); })
        << QStringList() << false << QSize(330, 380);
    QTest::newRow("database is a FIFO") << good << true << QByteArray() << Prepare([](const TempDir& dir) {
        std::filesystem::remove(dir.File("mwmain.gdb"));
        QCOMPARE(::mkfifo(dir.File("mwmain.gdb").c_str(), 0600), 0);
    }) << QStringList{QStringLiteral("Cannot open file mwmain.gdb.")}
                                        << true << QSize(330, 380);
    const std::string broken = "[location]\nname: Broken\n-\n-\ntier: 3 \n-\n-\npos:  1,2\n";
    QTest::newRow("malformed number after a good record")
        << good << true
        << QByteArray::fromStdString(DatabaseRecord("Harbour", 0, 0, 0) + broken +
                                     DatabaseRecord("Never", 0, 9, 9))
        << none << QStringList{QStringLiteral("'3 ' is not a valid integer value.")} << true
        << QSize(330, 380);
}

void StartupEarlyWorkTest::endsAsWhenBegunAtShowing() {
    QFETCH(QByteArray, map);
    QFETCH(bool, hasMap);
    QFETCH(QByteArray, database);
    QFETCH(Prepare, prepare);
    QFETCH(QStringList, messages);
    QFETCH(bool, visible);
    QFETCH(QSize, imageSize);

    const WorldFiles files{.Map = hasMap ? std::optional(Vector(map)) : std::nullopt,
                           .Database = database.toStdString()};
    Outcome early, late;
    {
        World world(files);
        prepare(world.Dir());
        world.StartWithEarlyWork();
        early = Observe(world);
    }
    {
        World world(files);
        prepare(world.Dir());
        world.Start();
        late = Observe(world);
    }
    QCOMPARE(early.Messages, messages);
    QCOMPARE(early.Visible, visible);
    QCOMPARE(early.ImageGeometry, QRect(QPoint(0, 0), imageSize));
    const QString difference = Difference(early, late);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void StartupEarlyWorkTest::wrongScreenDepthGuessIsDecodedAgain_data() {
    QTest::addColumn<int>("guessed");
    QTest::addColumn<int>("screen");
    QTest::addColumn<TPixelFormat>("format");
    QTest::newRow("true colour guessed, 8-bit screen") << 24 << 8 << TPixelFormat::pf8bit;
    QTest::newRow("8 bits guessed, true-colour screen") << 8 << 24 << TPixelFormat::pf24bit;
}

void StartupEarlyWorkTest::wrongScreenDepthGuessIsDecodedAgain() {
    QFETCH(int, guessed);
    QFETCH(int, screen);
    QFETCH(TPixelFormat, format);
    TApplication::Instance()->SetScreenBitsPerPixel(screen);
    Outcome early, late;
    {
        World world({.Database = DatabaseRecord("Harbour", 0, 0, 0)});
        world.StartWithEarlyWork(guessed);
        early = Observe(world);
    }
    {
        World world({.Database = DatabaseRecord("Harbour", 0, 0, 0)});
        world.Start();
        late = Observe(world);
    }
    TApplication::Instance()->SetScreenBitsPerPixel(24);
    QCOMPARE(early.MapFormat, format);
    QCOMPARE(early.Files, (std::vector<std::string>{"bigmap.jpg", "mwmain.gdb"}));
    const QString difference = Difference(early, late);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void StartupEarlyWorkTest::unwritableFoldersReportTheTemporaryFile() {
    World world({.Database = DatabaseRecord("Harbour", 0, 0, 0)});
    TempDir scratch;
    StartInReadOnlyWorld(world.Dir(), scratch, false, [&] { world.StartWithEarlyWork(); });

    QCOMPARE(world.Errors.Messages, QStringList{QStringLiteral("Cannot create file ~temp.bmp.")});
    QVERIFY(!world.Form().ImageMap->HasPicture());
    QCOMPARE(world.Form().ImageMap->geometry(), QRect(0, 0, 660, 760));
    QCOMPARE(world.Form().CBLoc->count(), 0);
    QVERIFY(std::filesystem::is_empty(scratch.Path()));
    QCOMPARE(DirectoryEntries(world.Dir().Path()), (std::vector<std::string>{"bigmap.jpg", "mwmain.gdb"}));
}

// A window that fails to be built, or is never shown, drops work that may still be running: it
// must end before the world folder goes, taking its temporary file with it.
void StartupEarlyWorkTest::workNeverTakenLeavesNothingBehind() {
    World world({.Database = DatabaseRecord("Harbour", 0, 0, 0)});
    { TWorldLoad dropped(24); }
    {
        auto work = std::make_unique<TWorldLoad>(24);
        TMainForm unshown;
        unshown.TakeStartupWork(std::move(work));
    }
    QCOMPARE(DirectoryEntries(world.Dir().Path()), (std::vector<std::string>{"bigmap.jpg", "mwmain.gdb"}));
    QVERIFY(world.Errors.Messages.isEmpty());
}

// A wrong guess of the screen's depth is dropped and done again: what it printed goes with it, so a
// failure's line on standard error comes once, as in a start with the right guess.
void StartupEarlyWorkTest::droppedGuessSaysNothing() {
    TApplication::Instance()->SetScreenBitsPerPixel(8);
    World world({.Database = DatabaseRecord("Harbour", 0, 0, 0)});
    QString printed;
    {
        const TemporaryFileFailure failure("", EIO);
        StandardErrorCapture capture;
        world.StartWithEarlyWork(24);
        printed = capture.Take();
    }
    TApplication::Instance()->SetScreenBitsPerPixel(24);
    QCOMPARE(world.Errors.Messages, QStringList{QStringLiteral("Cannot create file ~temp.bmp.")});
    QCOMPARE(printed.count(QStringLiteral("cannot create ~temp.bmp")), 1);
    QCOMPARE(printed.count(u'\n'), 1);
}

// The work's scratch folder (for a world folder that refuses the temporary bitmap) is $TMPDIR as it
// was when the work was begun: the environment is read on the thread that begins it, never on the
// work's own thread while Qt may be changing it.
void StartupEarlyWorkTest::scratchFolderIsReadWhereTheWorkStarts() {
    World world;
    TempDir atStart, later;
    const QByteArray previous = qgetenv("TMPDIR");
    const TemporaryFileFailure failure("./", EROFS); // the world folder, named relative
    qputenv("TMPDIR", QByteArray::fromStdString(atStart.Path()));
    {
        TWorldLoad work(24);
        qputenv("TMPDIR", QByteArray::fromStdString(later.Path()));
        work.Wait();
        QCOMPARE(work.StoppedAt(), TWorldLoad::TStep::Done);
    }
    if (previous.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", previous);
    QCOMPARE(TemporaryFileFailure::Tried.size(), std::size_t{2});
    QVERIFY2(TemporaryFileFailure::Tried[1].starts_with(atStart.Path() + "/skarnel-"),
             TemporaryFileFailure::Tried[1].c_str());
}

// Where no thread can be had (a process limit), every thread start of the start-up does its work on
// the calling thread: the window ends up as it does with threads, and nothing is left behind.
void StartupEarlyWorkTest::noThreadToBeHadEndsAsWithOne() {
    const WorldFiles files{.Database =
                               DatabaseRecord("Harbour", 0, 0, 0) + DatabaseRecord("Hamlet", 1, 50, 50)};
    Outcome alone, threaded;
    {
        World world(files);
        RefuseThreadStarts(true);
        world.StartWithEarlyWork();
        RefuseThreadStarts(false);
        alone = Observe(world);
    }
    {
        World world(files);
        world.StartWithEarlyWork();
        threaded = Observe(world);
    }
    QVERIFY(alone.HasPicture);
    QCOMPARE(alone.Places, std::size_t{2});
    const QString difference = Difference(alone, threaded);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

// A large map's level 0, its first part computed on another thread while the window is built. The
// picture must be the reference one, in both starts, whether the data is whole or ends early
// (libjpeg fills the rest).
void StartupEarlyWorkTest::largeMapsLevelZeroStoreMadeWhileDecoding_data() {
    QTest::addColumn<QByteArray>("map");
    QTest::addColumn<QSize>("picture");
    const QByteArray large = Bytes(EncodeJpeg(3400, 3400, JpegKind::Colour, [](int x, int y) {
        return Rgb{static_cast<std::uint8_t>(x / 14), static_cast<std::uint8_t>(y / 14),
                   static_cast<std::uint8_t>((x + y) % 256)};
    }));
    std::vector<std::uint8_t> short_ = StandardMapJpeg();
    QVERIFY(PatchFrameSize(short_, 3600, 3600));
    QTest::newRow("whole data") << large << QSize(1700, 1700);
    QTest::newRow("data ends early") << Bytes(short_) << QSize(1800, 1800);
}

void StartupEarlyWorkTest::largeMapsLevelZeroStoreMadeWhileDecoding() {
    QFETCH(QByteArray, map);
    QFETCH(QSize, picture);
    const WorldFiles files{.Map = Vector(map)}; // no places: the picture is the plain level
    Outcome early, late;
    TBitmap reference;
    {
        World world(files);
        world.StartWithEarlyWork();
        early = Observe(world);
        reference = LevelPicture(world.Form(), 0);
    }
    {
        World world(files);
        world.Start();
        late = Observe(world);
    }
    QVERIFY(early.Messages.isEmpty());
    QCOMPARE(QSize(early.Picture.Width(), early.Picture.Height()), picture);
    QVERIFY(early.Picture == reference);
    const QString difference = Difference(early, late);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

SKARNEL_WIDGET_TEST_MAIN(StartupEarlyWorkTest)
#include "tst_startup_early_work.moc"
