// The main window as it opens: its layout, the start-up sequence that decodes the map, and every
// way that sequence can fail.
#include "MainFormFixture.h"
#include "MarkerColour.h"

#include "PictureMarkers.h"
#include "app/LoadProgress.h"
#include "view/Color.h"
#include "widgets/TToolBar.h"

#include <QtTest>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <jerror.h>
#include <jpeglib.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace skarnel;
using namespace skarnel::test;

namespace {

// The level-0 picture that the start-up sequence must show for a map, computed independently.
TBitmap LevelZeroOf(const TBitmap& map) {
    // Keeps the map's own pixel format, so an 8-bit map is compared as a palette picture and a
    // 24-bit one as colour.
    return LevelPicture(map, 0, map.PixelFormat());
}

// Watches the application for progress windows: how many were shown, and the value each had when
// it went.
class ProgressWatch : public QObject {
public:
    // A filter on the application object sees the events of every widget, so the watch needs no
    // pointer to a window that the start-up creates and removes itself. Construct it before
    // World::Start().
    ProgressWatch() { qApp->installEventFilter(this); }
    ~ProgressWatch() override { qApp->removeEventFilter(this); }
    int Shown = 0;
    QList<int> ValuesAtEnd;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (auto* dialog = dynamic_cast<TLoadProgress*>(watched)) {
            if (event->type() == QEvent::Show) ++Shown;
            // The value is read at the Hide event because the window may no longer exist once the
            // start-up has returned.
            if (event->type() == QEvent::Hide) ValuesAtEnd << dialog->Value();
        }
        // Passes every event on, so watching changes nothing in what is watched.
        return false;
    }
};

} // namespace

// Each slot builds its own World, prepares files or settings, and then calls Start(), which runs
// the sequence. Whatever the sequence should meet has to be in place before that call.
class StartupTest : public QObject {
    Q_OBJECT

private slots:
    void layoutOfTheWindow();
    void stateAfterASuccessfulStart();
    void tierZeroMarkersAtStart();
    void placesListedSortedIgnoringCase();
    void mapFailures_data();
    void mapFailures();
    void unwritableFolderReportsTheTemporaryFile_data();
    void unwritableFolderReportsTheTemporaryFile();
    void existingTemporaryFileIsPreserved();
    void temporaryFileNameAsLinkIsNotFollowed();
    void greyscaleMapHasAPaletteOfGreys();
    void colourMapOnAnEightBitScreenIsQuantised();
    void cmykMapDecodesToColour();
    void malformedNumberKeepsTheRecordsBeforeIt();
    void unreadableDatabaseOpensTheWindowWithAnEmptyList();
    void databaseThatIsAFifoDoesNotHang();
    void startupRunsOnceAcrossMinimiseAndRestore();
    void longLoadShowsProgressAndKeepsTheSequence();
    void quickLoadShowsNoProgress();
    void progressWindowActsOnNoOtherInput();
};

void StartupTest::layoutOfTheWindow() {
    World world;
    TMainForm& form = world.Start();
    QCOMPARE(form.windowTitle(), QStringLiteral("Skarnel"));
    QCOMPARE(form.size(), QSize(370, 464));
    // Equal limits make the window's size fixed, which goes with the absent maximise button.
    QCOMPARE(form.minimumSize(), form.maximumSize());
    QVERIFY(!form.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(form.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!form.windowIcon().isNull());

    struct Row {
        const char* name;
        QWidget* widget;
        QRect geometry;
    };
    // Geometry is relative to the parent. The map panel lies one pixel inside the bevel on each
    // side (10 + 1 = 11, 332 - 2 = 330), and the tool bar's items follow without gaps: CBLoc
    // starts at 79 and is 236 wide, so the next begins at 315.
    const Row rows[] = {
        {"BevelMap", form.BevelMap, {10, 10, 332, 382}},
        {"ToolBar", form.ToolBar, {10, 424, 350, 25}},
        {"ScrollBarH", form.ScrollBarH, {11, 394, 330, 17}},
        {"ScrollBarV", form.ScrollBarV, {344, 11, 17, 380}},
        {"PanelMap", form.PanelMap, {11, 11, 330, 380}},
        {"ImageMap", form.ImageMap, {0, 0, 330, 380}},
        {"ToolButtonZoomIn", form.ToolButtonZoomIn, {2, TToolBar::EdgeWidth, 23, 22}},
        {"ToolButtonZoomOut", form.ToolButtonZoomOut, {25, TToolBar::EdgeWidth, 23, 22}},
        {"ToolButtonZoomActual", form.ToolButtonZoomActual, {48, TToolBar::EdgeWidth, 23, 22}},
        {"ToolButton1", form.ToolButton1, {71, TToolBar::EdgeWidth, 8, 22}},
        {"CBLoc", form.CBLoc, {79, TToolBar::EdgeWidth, 236, 21}},
        {"ToolButton3", form.ToolButton3, {315, TToolBar::EdgeWidth, 8, 22}},
        {"ToolButtonGo", form.ToolButtonGo, {323, TToolBar::EdgeWidth, 23, 22}},
    };
    // The row's name is the failure message, since a bare comparison in a loop would not tell
    // which widget is off.
    for (const Row& row : rows)
        QVERIFY2(row.widget->geometry() == row.geometry, row.name);
    QCOMPARE(form.ImageMap->parentWidget(), form.PanelMap);
    QCOMPARE(form.CBLoc->parentWidget(), form.ToolBar);

    const std::pair<QToolButton*, const char*> hints[] = {{form.ToolButtonZoomIn, "Zoom In"},
                                                          {form.ToolButtonZoomOut, "Zoom Out"},
                                                          {form.ToolButtonZoomActual, "Actual Size"},
                                                          {form.ToolButtonGo, "Go !"}};
    for (const auto& [button, hint] : hints) {
        QCOMPARE(button->toolTip(), QString::fromLatin1(hint));
        QVERIFY(!button->icon().isNull());
        QCOMPARE(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
    }
    // The caption differs from the hint "Go !", and the icon-only style keeps it from being drawn.
    QCOMPARE(form.ToolButtonGo->text(), QStringLiteral("Go"));

    // Tab order: the list in the tool bar, the two bars, the viewport.
    const auto nextTabStop = [](QWidget* widget) {
        // The focus chain is a ring that also holds widgets the Tab key skips. Stepping before
        // testing keeps the starting widget from being its own answer, unless the ring has no
        // other stop.
        do
            widget = widget->nextInFocusChain();
        while (!(widget->focusPolicy() & Qt::TabFocus));
        return widget;
    };
    QCOMPARE(nextTabStop(form.CBLoc), static_cast<QWidget*>(form.ScrollBarH));
    QCOMPARE(nextTabStop(form.ScrollBarH), static_cast<QWidget*>(form.ScrollBarV));
    QCOMPARE(nextTabStop(form.ScrollBarV), form.PanelMap);

    QVERIFY(!form.CBLoc->isEditable());
    QCOMPARE(form.CBLoc->currentIndex(), -1);
    // At level 0 the picture is exactly as large as its panel, 330 by 380, so there is nothing to
    // scroll and the bars stay disabled at their initial range.
    for (TScrollBar* bar : {form.ScrollBarH, form.ScrollBarV}) {
        QVERIFY(!bar->Enabled());
        QCOMPARE(bar->Position(), 0);
        QCOMPARE(bar->Min(), 0);
        QCOMPARE(bar->Max(), 100);
    }
    QCOMPARE(form.ImageMap->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(form.focusWidget(), form.PanelMap);
}

void StartupTest::stateAfterASuccessfulStart() {
    World world;
    TMainForm& form = world.Start();
    QVERIFY2(world.Errors.Messages.isEmpty(), qPrintable(world.Errors.Messages.join('|')));
    QCOMPARE(form.ZoomIndex, 0);
    QCOMPARE(form.MapPixelFormat, TPixelFormat::pf24bit);
    QCOMPARE(form.SourceBitmap->Width(), 660);
    QCOMPARE(form.SourceBitmap->Height(), 760);
    // Level 0 shows the map at half size: 660 by 760 becomes 330 by 380.
    QCOMPARE(form.ImageMap->geometry(), QRect(0, 0, 330, 380));
    QVERIFY(ShownPicture(form) == LevelZeroOf(*form.SourceBitmap));
    QVERIFY(!form.Dragging && !form.ShiftHeld);
    // Only the two input files are left in the working directory.
    QCOMPARE(DirectoryEntries(world.Dir().Path()), (std::vector<std::string>{"bigmap.jpg", "mwmain.gdb"}));
}

void StartupTest::tierZeroMarkersAtStart() {
    // The number after the name is the tier. The two places differ in it so that one is marked at
    // level 0 and the other is not.
    World world({.Database = DatabaseRecord("Harbour", 0, 0, 0) + DatabaseRecord("Hamlet", 1, 50000, 50000)});
    TMainForm& form = world.Start();
    QCOMPARE(form.Locations.size(), std::size_t{2});
    // World (0, 0) lies on picture pixel (137, 238) at level 0: the box's corners are drawn.
    const TPoint harbour = form.WorldToMap(0, 0);
    QCOMPARE(harbour, (TPoint{137, 238}));
    QVERIFY(HasMarkerColour(ShownPicture(form), 137, 238));
    // Four pixels right and four down from the first: the opposite corner of the box.
    QVERIFY(HasMarkerColour(ShownPicture(form), 141, 242));
    // The tier-1 place waits for level 1.
    const TPoint hamlet = form.WorldToMap(50000, 50000);
    QVERIFY(!HasMarkerColour(ShownPicture(form), hamlet.x, hamlet.y));
}

void StartupTest::placesListedSortedIgnoringCase() {
    // The records are out of order, and two pairs differ only in case, which a comparison by bytes
    // would put apart.
    World world({.Database = DatabaseRecord("beta", 2, 0, 0) + DatabaseRecord("Alpha", 1, 0, 0) +
                             DatabaseRecord("gamma", 3, 0, 0) + DatabaseRecord("Beta", 4, 0, 0) +
                             DatabaseRecord("alpha", 0, 0, 0)});
    TMainForm& form = world.Start();
    QStringList shown;
    for (int i = 0; i < form.CBLoc->count(); ++i)
        shown << form.CBLoc->itemText(i);
    QCOMPARE(shown.size(), 5);
    // Neighbours are compared instead of a fixed list because "beta" and "Beta" are equal here and
    // may come in either order.
    for (int i = 1; i < shown.size(); ++i)
        QVERIFY(QString::compare(shown[i - 1], shown[i], Qt::CaseInsensitive) <= 0);
    QCOMPARE(shown.last(), QStringLiteral("gamma"));
    // The list is sorted but Locations is not, so an index into one is no index into the other.
    QCOMPARE(form.Locations.front()->Name, std::string("beta")); // file order kept
    QCOMPARE(form.CBLoc->currentIndex(), -1);
}

// An empty `message` stands for a start without any error. `pictureShown` also tells whether the
// database is read, since that happens only after the map has been decoded.
void StartupTest::mapFailures_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("pictureShown");

    const QString jpegError = QStringLiteral("JPEG error #%1.");
    // The numbers come from libjpeg's own header, so the expected text follows the library the
    // test is built with.
    QTest::newRow("not a JPEG") << QByteArray("GIF89a, not what was promised") << jpegError.arg(JERR_NO_SOI)
                                << false;
    QTest::newRow("empty file") << QByteArray() << jpegError.arg(JERR_INPUT_EMPTY) << false;

    const auto& good = StandardMapJpeg();
    QByteArray truncated(reinterpret_cast<const char*>(good.data()), static_cast<qsizetype>(good.size() / 2));
    QTest::newRow("truncated: libjpeg fills in the end, no message") << truncated << QString() << true;

    // A copy, because the standard map is shared by reference and the patch rewrites the size in
    // its header.
    std::vector<std::uint8_t> bomb = good;
    // 65000 × 65000 is 4,225,000,000 pixels, far over the limit of 268,435,456; at three bytes
    // each that is about 12.7 GB.
    QVERIFY(PatchFrameSize(bomb, 65000, 65000));
    QTest::newRow("header asks for 12 GB")
        << QByteArray(reinterpret_cast<const char*>(bomb.data()), static_cast<qsizetype>(bomb.size()))
        << QStringLiteral("The map of 65000 \u00D7 65000 pixels is too large: the limit is 268435456 pixels, "
                          "which --max-pixels raises.")
        << false;

    // A few hundred bytes of baseline greyscale claiming 900 MB: refused from the header alone.
    std::vector<std::uint8_t> tiny = EncodeJpeg(16, 16, JpegKind::Greyscale, Stripes({{90, 90, 90}}, 16));
    // 900,000,000 pixels at one byte each. The pixel data still describes 16 by 16, so only the
    // header makes the claim.
    QVERIFY(PatchFrameSize(tiny, 30000, 30000));
    QTest::newRow("tiny greyscale claims 30000 x 30000")
        << QByteArray(reinterpret_cast<const char*>(tiny.data()), static_cast<qsizetype>(tiny.size()))
        << QStringLiteral("The map of 30000 \u00D7 30000 pixels is too large: the limit is 268435456 pixels, "
                          "which --max-pixels raises.")
        << false;

    // Within the map cap, but a few hundred bytes of progressive Huffman-coded data cannot hold it.
    std::vector<std::uint8_t> progressive =
        EncodeJpeg(16, 16, JpegKind::Colour, Stripes({{90, 20, 200}}, 16), {.progressive = true});
    // 8192 × 8192 is 67,108,864 pixels, a quarter of the limit, so the size check lets it through
    // and the comparison with the file's length has to refuse it.
    QVERIFY(PatchFrameSize(progressive, 8192, 8192));
    QTest::newRow("progressive claim too large for its file")
        << QByteArray(reinterpret_cast<const char*>(progressive.data()),
                      static_cast<qsizetype>(progressive.size()))
        << QStringLiteral("The map of 8192 \u00D7 8192 pixels cannot come from a file of %1 bytes.")
               .arg(progressive.size())
        << false;
}

void StartupTest::mapFailures() {
    QFETCH(QByteArray, file);
    QFETCH(QString, message);
    QFETCH(bool, pictureShown);
    World world({.Map = std::vector<std::uint8_t>(file.begin(), file.end()),
                 .Database = DatabaseRecord("Harbour", 0, 0, 0)});
    TMainForm& form = world.Start();
    // A failure gives exactly one message, so a second one from a later step would show here.
    QCOMPARE(world.Errors.Messages, message.isEmpty() ? QStringList() : QStringList{message});
    QCOMPARE(form.ImageMap->HasPicture(), pictureShown);
    QCOMPARE(form.ZoomIndex, 0);
    // After a failed map the sequence stops before the database: Harbour is neither stored nor
    // listed.
    QCOMPARE(form.Locations.empty(), !pictureShown);
    QCOMPARE(form.CBLoc->count(), pictureShown ? 1 : 0);
    QVERIFY(!form.ScrollBarH->Enabled() && !form.ScrollBarV->Enabled());
    // Holds for failed starts as well as for the truncated map that is shown.
    QVERIFY(!QFileInfo::exists(QString::fromStdString(world.Dir().File("~temp.bmp"))));
}

// A read-only world opens through a private folder in the user's temporary directory, which is
// gone again afterwards; only when that cannot be written either does the message come.
void StartupTest::unwritableFolderReportsTheTemporaryFile_data() {
    QTest::addColumn<bool>("temporaryDirectoryWritable");
    // Both rows start in a world that cannot be written; they differ in whether the fallback
    // folder can be made.
    QTest::newRow("temporary directory writable: map shown") << true;
    QTest::newRow("neither writable: message") << false;
}

void StartupTest::unwritableFolderReportsTheTemporaryFile() {
    QFETCH(bool, temporaryDirectoryWritable);
    World world({.Database = DatabaseRecord("Harbour", 0, 0, 0)});
    TempDir scratch;
    // Start() runs inside the callback, while the permissions are restricted; the form is fetched
    // through world.Form() afterwards.
    StartInReadOnlyWorld(world.Dir(), scratch, temporaryDirectoryWritable, [&] { world.Start(); });

    // Checked in both cases: the private folder must be removed after a successful start, and
    // nothing may be left by a failed one.
    QVERIFY(std::filesystem::is_empty(scratch.Path()));
    QCOMPARE(DirectoryEntries(world.Dir().Path()), (std::vector<std::string>{"bigmap.jpg", "mwmain.gdb"}));
    if (temporaryDirectoryWritable) {
        QCOMPARE(world.Errors.Messages, QStringList());
        // The fallback has to give the full result, map and database both, without a message.
        QCOMPARE(world.Form().ImageMap->Width(), 330);
        QCOMPARE(world.Form().SourceBitmap->Width(), 660);
        QCOMPARE(world.Form().CBLoc->count(), 1);
    } else {
        QCOMPARE(world.Errors.Messages, QStringList{QStringLiteral("Cannot create file ~temp.bmp.")});
        QVERIFY(!world.Form().ImageMap->HasPicture());
        QCOMPARE(world.Form().CBLoc->count(), 0);
    }
}

void StartupTest::existingTemporaryFileIsPreserved() {
    World world;
    const std::vector<std::uint8_t> precious{'k', 'e', 'e', 'p', '\n'};
    // Written before Start(), so the start-up finds its temporary name already taken by a file it
    // does not own.
    WriteFileBytes(world.Dir().File("~temp.bmp"), precious);
    TMainForm& form = world.Start();
    QVERIFY(world.Errors.Messages.isEmpty());
    QCOMPARE(form.ImageMap->Width(), 330);
    // The contents must be unchanged, and the listing below shows that no extra file stayed behind
    // under another name.
    QCOMPARE(ReadFileBytes(world.Dir().File("~temp.bmp")), precious);
    QCOMPARE(DirectoryEntries(world.Dir().Path()),
             (std::vector<std::string>{"bigmap.jpg", "mwmain.gdb", "~temp.bmp"}));
}

void StartupTest::temporaryFileNameAsLinkIsNotFollowed() {
    World world;
    TempDir elsewhere;
    const std::vector<std::uint8_t> target{'t', 'a', 'r', 'g', 'e', 't'};
    WriteFileBytes(elsewhere.File("victim"), target);
    // The temporary name now leads to a file in another folder; writing through it would change
    // that file.
    QCOMPARE(::symlink(elsewhere.File("victim").c_str(), world.Dir().File("~temp.bmp").c_str()), 0);
    TMainForm& form = world.Start();
    QVERIFY(world.Errors.Messages.isEmpty());
    QCOMPARE(form.ImageMap->Width(), 330);
    QCOMPARE(ReadFileBytes(elsewhere.File("victim")), target);
    // The link itself must survive too, neither removed nor replaced by a plain file. is_symlink()
    // looks at the link, not at its target.
    QVERIFY(std::filesystem::is_symlink(world.Dir().File("~temp.bmp")));
}

void StartupTest::greyscaleMapHasAPaletteOfGreys() {
    // The diagonal gradient runs through 256 greys, more than the 236 palette entries allowed
    // below, so the palette cannot simply give each grey an entry of its own.
    World world({.Map = EncodeJpeg(660, 760, JpegKind::Greyscale, [](int x, int y) {
                     const auto v = static_cast<std::uint8_t>((x + y) % 256);
                     return Rgb{v, v, v};
                 })});
    TMainForm& form = world.Start();
    QCOMPARE(form.MapPixelFormat, TPixelFormat::pf8bit);
    const TBitmap shown = ShownPicture(form);
    QCOMPARE(shown.PixelFormat(), TPixelFormat::pf8bit);
    const auto& palette = shown.Palette();
    QVERIFY(!palette.empty() && palette.size() <= 236);
    // A colour cast would show as an entry whose three channels differ.
    for (TPaletteEntry entry : palette)
        QVERIFY(qRed(entry) == qGreen(entry) && qGreen(entry) == qBlue(entry));
    QCOMPARE(shown.Width(), 330);
    QVERIFY(ShownPicture(form) == LevelZeroOf(*form.SourceBitmap));
}

void StartupTest::colourMapOnAnEightBitScreenIsQuantised() {
    // The depth belongs to the one application object and is read during the start, so it has to
    // be set before Start().
    TApplication::Instance()->SetScreenBitsPerPixel(8);
    World world;
    TMainForm& form = world.Start();
    // Put back before the checks, because a failing QCOMPARE leaves the function at once and the
    // tests that follow would run at 8 bits.
    TApplication::Instance()->SetScreenBitsPerPixel(24);
    QCOMPARE(form.MapPixelFormat, TPixelFormat::pf8bit);
    QVERIFY(ShownPicture(form).Palette().size() <= 236);
}

void StartupTest::cmykMapDecodesToColour() {
    World world({.Map = EncodeJpeg(660, 760, JpegKind::Cmyk, Stripes({{200, 30, 30}, {30, 200, 30}}, 110))});
    TMainForm& form = world.Start();
    QVERIFY(world.Errors.Messages.isEmpty());
    QCOMPARE(form.MapPixelFormat, TPixelFormat::pf24bit);
    // Row 380 is half way down and column 50 lies well inside the first stripe of 110 pixels, away
    // from the blur at its edge. Three bytes a pixel, in the order blue, green, red.
    const std::uint8_t* red = form.SourceBitmap->ScanLine(380) + 3 * 50;
    // The bounds are wide around 200, 30, 30 because JPEG and the way through CMYK both shift the
    // values a little.
    QVERIFY2(red[2] > 150 && red[1] < 80 && red[0] < 80, "first stripe is red");
}

void StartupTest::malformedNumberKeepsTheRecordsBeforeIt() {
    // The blank after the 3 is what makes the tier invalid. The name line comes before it, so the
    // name is taken in before the record fails.
    const std::string broken = "[location]\nname: Broken\n-\n-\ntier: 3 \n-\n-\npos:  1,2\n";
    World world({.Database = DatabaseRecord("Harbour", 0, 0, 0) + broken + DatabaseRecord("Never", 0, 9, 9)});
    TMainForm& form = world.Start();
    QCOMPARE(world.Errors.Messages, QStringList{QStringLiteral("'3 ' is not a valid integer value.")});
    // Only Harbour is complete. Broken stops the reading, so the valid record after it is not
    // reached.
    QCOMPARE(form.Locations.size(), std::size_t{1});
    QCOMPARE(form.CBLoc->count(), 2); // the failing record's name was already listed
    QCOMPARE(form.CBLoc->ItemBytes(0), std::string("Broken"));
    // No markers until the first zoom: the picture is the plain level-0 map.
    QVERIFY(ShownPicture(form) == LevelZeroOf(*form.SourceBitmap));
}

void StartupTest::unreadableDatabaseOpensTheWindowWithAnEmptyList() {
    World world({.Database = DatabaseRecord("Harbour", 0, 0, 0)});
    // Step one of closing the database: nobody but the owner may read it. The folder is opened to
    // all on the next line so that the start-up can still work in it.
    QCOMPARE(::chmod(world.Dir().File("mwmain.gdb").c_str(), 0600), 0);
    QCOMPARE(::chmod(world.Dir().Path().c_str(), 0777), 0);
    // Root may read a file whatever its mode, so there the start runs as another user and 0600 is
    // enough to shut that user out.
    if (::geteuid() == 0) {
        // The map must stay readable for nobody; only the database is closed to it.
        QCOMPARE(::chmod(world.Dir().File("bigmap.jpg").c_str(), 0644), 0);
    } else {
        // Without root the test's own user is the owner, so the owner's rights have to go as well.
        QCOMPARE(::chmod(world.Dir().File("mwmain.gdb").c_str(), 0000), 0);
    }
    AsUnprivilegedUser([&] { world.Start(); });
    ::chmod(world.Dir().Path().c_str(), 0700);
    QCOMPARE(world.Errors.Messages, QStringList{QStringLiteral("Cannot open file mwmain.gdb.")});
    // A database that fails to open costs only the list: the map stays up and the application
    // keeps running.
    QVERIFY(world.Form().ImageMap->HasPicture());
    QCOMPARE(world.Form().CBLoc->count(), 0);
    QVERIFY(!TApplication::Instance()->Terminated());
}

void StartupTest::databaseThatIsAFifoDoesNotHang() {
    // No database is written, since mkfifo() fails if the name already exists.
    World world({.Database = std::nullopt});
    QCOMPARE(::mkfifo(world.Dir().File("mwmain.gdb").c_str(), 0600), 0);
    // Opening a FIFO for reading normally blocks until a writer appears, and none does here. That
    // this call returns at all is the main result.
    world.Start();
    QCOMPARE(world.Errors.Messages, QStringList{QStringLiteral("Cannot open file mwmain.gdb.")});
}

void StartupTest::startupRunsOnceAcrossMinimiseAndRestore() {
    World world({.Database = DatabaseRecord("Harbour", 0, 0, 0)});
    TMainForm& form = world.Start();
    // Each of these calls may show the window again. A sequence tied to every showing would read
    // the database again and list Harbour twice.
    form.showMinimized();
    form.showNormal();
    form.hide();
    form.show();
    QCOMPARE(form.Locations.size(), std::size_t{1});
    QCOMPARE(form.CBLoc->count(), 1);
}

// With the threshold forced to zero, the progress window comes and goes, full, and the start-up
// leaves the same messages and the same window as one that waits silently, failures included.
void StartupTest::longLoadShowsProgressAndKeepsTheSequence() {
    const auto& good = StandardMapJpeg();
    const std::vector<std::uint8_t> truncated(good.begin(),
                                              good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
    const std::vector<std::uint8_t> notJpeg{'G', 'I', 'F', '8', '9', 'a'};
    // A good map, one that decodes with its end filled in, and one that fails, each loaded
    // silently and then with the window forced.
    for (const auto& map : {good, truncated, notJpeg}) {
        QStringList messages[2];
        QImage pictures[2];
        // `forced` doubles as the index: 0 holds the silent run, 1 the one with the window.
        for (const bool forced : {false, true}) {
            ProgressWatch watch;
            World world({.Map = map, .Database = DatabaseRecord("Harbour", 0, 0, 0)});
            // The callback sets the threshold on the form before the load begins. Zero brings the
            // window up at once; 60 seconds is longer than these small maps take.
            TMainForm& form = world.Start([forced](TMainForm& f) {
                f.LoadProgressAfter =
                    forced ? std::chrono::milliseconds(0) : std::chrono::milliseconds(60'000);
            });
            messages[forced] = world.Errors.Messages;
            pictures[forced] = form.ImageMap->grab().toImage();
            QCOMPARE(watch.Shown, forced ? 1 : 0);
            // 1000 is the full bar, and it is expected even when the map fails, so the window must
            // not vanish half filled.
            QCOMPARE(watch.ValuesAtEnd, forced ? QList<int>{1000} : QList<int>{});
        }
        QCOMPARE(messages[1], messages[0]);
        // Compares what is painted, so a failed map must leave the same empty view in both runs.
        QCOMPARE(pictures[1], pictures[0]);
    }
}

// The sample-sized map loads long before the default threshold: no progress window at all.
void StartupTest::quickLoadShowsNoProgress() {
    ProgressWatch watch;
    World world({.Database = DatabaseRecord("Harbour", 0, 0, 0)});
    TMainForm& form = world.Start();
    // Confirms that the threshold is the default one; with another value the absence of a window
    // would say nothing about it.
    QCOMPARE(form.LoadProgressAfter, std::optional(TMainForm::DefaultLoadProgressAfter));
    QVERIFY(world.Errors.Messages.isEmpty());
    QCOMPARE(watch.Shown, 0);
}

// While the progress window is up, the load held in the middle of its decode, the keys and wheel
// turns the user gives it reach neither the main window's handlers nor the view state: the
// start-up ends as one that was left alone does.
void StartupTest::progressWindowActsOnNoOtherInput() {
    QImage leftAlone;
    {
        World world({.Database = DatabaseRecord("Harbour", 0, 0, 0)});
        // The reference picture comes from a world that is closed before the second opens.
        leftAlone = world.Start().ImageMap->grab().toImage();
    }
    // Static because the hook captures nothing, and atomic because the loading thread and the
    // window's thread both use them: `held` says that the decode has stopped, `release` lets it go
    // on.
    static std::atomic<bool> held{false};
    static std::atomic<bool> release{false};
    held = false;
    release = false;
    // The hook is global to TWorldLoad, so the former one is kept and put back after the start.
    const auto previous = TWorldLoad::SetTestHook(
        [](TWorldLoad::TStep step, int decodedPermille, const std::atomic<bool>& /*cancelled*/) {
            // Holds the load only once a tenth of the decode is done (100 of 1000), so the input
            // arrives in mid-decode and not before the work has begun.
            if (step != TWorldLoad::TStep::Decode || decodedPermille < 100) return;
            held = true;
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    bool given = false;
    // A std::function, so that the lambda can name itself and try again later.
    std::function<void()> giveInput = [&] {
        TLoadProgress* window = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* progress = dynamic_cast<TLoadProgress*>(widget); progress && progress->isVisible())
                window = progress;
        // Looks again every 5 ms until the window is visible and the decode is held; input sent
        // earlier would miss the state under test.
        if (!window || !held) return QTimer::singleShot(5, giveInput);
        QTest::keyClick(window, Qt::Key_Plus, Qt::KeypadModifier);
        QTest::keyClick(window, Qt::Key_Plus);
        // Shift is pressed and not released, so the form's ShiftHeld would still be set at the end
        // if the key had reached it.
        QTest::keyPress(window, Qt::Key_Shift);
        SendWheel(*window, -120);
        QTest::keyClick(window, Qt::Key_Minus, Qt::KeypadModifier);
        given = true;
        // Set last: until then the load cannot finish, and so Start() cannot return before the
        // input has been given.
        release = true;
    };
    // Queued before Start(), whose event loop runs it; the call below does not come back until the
    // load is over.
    QTimer::singleShot(0, giveInput);
    World world({.Database = DatabaseRecord("Harbour", 0, 0, 0)});
    TMainForm& form = world.Start([](TMainForm& f) { f.LoadProgressAfter = std::chrono::milliseconds(0); });
    TWorldLoad::SetTestHook(previous);
    // Without this the checks that follow would pass just as well if no input had been sent.
    QVERIFY(given);
    QVERIFY(!TApplication::Instance()->Terminated());
    QVERIFY(world.Errors.Messages.isEmpty());
    QCOMPARE(form.ZoomIndex, 0);
    QVERIFY(!form.ShiftHeld);
    QCOMPARE(Positions(form), QPoint(0, 0));
    QCOMPARE(form.CBLoc->count(), 1);
    // The picture must match the undisturbed run, which catches a change that the level and
    // positions do not show.
    QCOMPARE(form.ImageMap->grab().toImage(), leftAlone);
}

SKARNEL_WIDGET_TEST_MAIN(StartupTest)
#include "tst_startup.moc"
