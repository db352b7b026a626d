// The zoom commands and the scroll bars: levels, positions that keep the reference point, maxima,
// rebuilding from the full-size map, the bars' rules, and the failure for maps smaller than the
// viewport.
#include "MainFormFixture.h"
#include "MarkerColour.h"
#include "ScrollBarActions.h"

#include "PictureMarkers.h"
#include "platform/Exceptions.h"

#include <QtTest>

#include <span>
#include <tuple>

using namespace skarnel;
using namespace skarnel::test;

namespace {

// Drives the main window's zoom buttons and scroll bars and checks level, picture, bar positions
// and maxima against worked-out numbers. Apart from the bare-bar test, each test builds its own
// World, starts the window, sends clicks or scroll notifications, and then reads the form and the
// collected error messages. The Levels table gives the expected sizes, while LevelPicture and the
// fresh-draw helpers give the expected pixels. The one changeable value shared at file scope is
// scribbledAt, so Scribble must run just before the command whose effect on the picture is being
// judged.
struct Level {
    int width, height, maxH, maxV;
};
// The pictures of a 660 × 760 map and the bars' maxima at each level (level 0 keeps the maxima).
constexpr Level Levels[] = {{330, 380, -1, -1},      {660, 760, 330, 380},    {880, 1013, 550, 633},
                            {990, 1140, 660, 760},   {1320, 1520, 990, 1140}, {1980, 2280, 1650, 1900},
                            {2640, 3040, 2310, 2660}};

// Whether the picture was taken again since Scribble: levels are no longer stored, so what a
// rebuild leaves is a level taken.
std::uint64_t scribbledAt = 0;
// Nothing is drawn over: it only notes the LevelsTaken value, against which a later rebuild shows
// up even when the new pixels equal the old ones.
void Scribble(TMainForm& form) {
    scribbledAt = form.ImageMap->LevelsTaken();
}
// True when no level was taken since Scribble and the picture still equals the expected one; both
// parts are needed, as a rebuild to equal pixels passes the second alone.
bool Scribbled(const TMainForm& form, const TBitmap& expected) {
    return form.ImageMap->LevelsTaken() == scribbledAt && ShownPicture(form) == expected;
}

} // namespace

// Qt Test runs the private slots in order of declaration; a slot ending in _data is not a test
// itself but fills the table of rows for the slot of the same name without the suffix.
class ZoomTest : public QObject {
    Q_OBJECT

private slots:
    void zoomingInAndOutKeepsTheReferencePoint();
    void everyLevelIsRebuiltFromTheFullSizeMap();
    void levelTwoToOneUsesTheStoredFactor();
    void levelTwoToOneAtTheOriginClamps();
    void levelOneToTwoFromTheFarCorner();
    void actualSizeFromEveryLevel();
    void actualSizeAtLevelZeroRebuilds();
    void zoomAtTheEndsDoesNothing();
    void markersOfEachLevel();
    void scrollBarArrowAndTroughMoveOnePixel();
    void scrollBarThumbDragFollows();
    void scrollBarRules();
    void smallMapFailsAtTheMaximum_data();
    void smallMapFailsAtTheMaximum();
    void zoomAfterAFailedLoad();
    void viewportShowsThePictureAtItsOffset();
    void scrollExposingAStripEqualsAFreshDraw();
    void paintingComputesOnlyWhatWasNotOnTheScreen();
    void aStepAfterThePlacesAreReadAgainShowsTheNewPlaces();
    void refusedPictureKeepsTheView_data();
    void refusedPictureKeepsTheView();
};

// The reference point is (165, 195) inside the viewport. A step computes (position + reference) ÷
// old factor × new factor − reference and truncates, so rounding losses build up from step to
// step.
void ZoomTest::zoomingInAndOutKeepsTheReferencePoint() {
    World world;
    TMainForm& form = world.Start();
    // From level 0 at (0, 0): 165 ÷ 0.5 × 1 − 165 = 165 and 195 ÷ 0.5 × 1 − 195 = 195. At level 3
    // the exact answer is 330, but the stored 4/3 factor is slightly too large, which leaves 329.
    const QPoint in[] = {{165, 195}, {275, 325}, {329, 389}, {493, 583}, {822, 972}, {1151, 1361}};
    for (int level = 1; level <= 6; ++level) {
        Click(form.ToolButtonZoomIn);
        QCOMPARE(form.ZoomIndex, level);
        QCOMPARE(Positions(form), in[level - 1]);
        QCOMPARE(form.ImageMap->size(), QSize(Levels[level].width, Levels[level].height));
        // Each maximum is the picture's size less the viewport's 330 × 380, for example 880 − 330
        // = 550 at level 2.
        QCOMPARE(form.ScrollBarH->Max(), Levels[level].maxH);
        QCOMPARE(form.ScrollBarV->Max(), Levels[level].maxV);
        QVERIFY(form.ScrollBarH->Enabled() && form.ScrollBarV->Enabled());
        SKARNEL_CHECK_VIEW(form);
    }
    // The way back does not retrace the way in: at level 3, (1316 × 3/4 × 2/3 = 658) × 3/4 − 165 =
    // 328.5 gives 328, where zooming in gave 329.
    const QPoint out[] = {{822, 972}, {493, 583}, {328, 388}, {273, 323}, {163, 193}};
    for (int level = 5; level >= 1; --level) {
        Click(form.ToolButtonZoomOut);
        QCOMPARE(form.ZoomIndex, level);
        // The list starts at level 5, so level 5 reads entry 0 and level 1 reads entry 4.
        QCOMPARE(Positions(form), out[5 - level]);
        QCOMPARE(form.ScrollBarH->Max(), Levels[level].maxH);
        SKARNEL_CHECK_VIEW(form);
    }
    QVERIFY(world.Errors.Messages.isEmpty());
}

// Every level is compared in both directions, so a picture scaled from the previous level instead
// of from the map would show up as differing pixels.
void ZoomTest::everyLevelIsRebuiltFromTheFullSizeMap() {
    World world;
    TMainForm& form = world.Start();
    for (int level = 1; level <= 6; ++level) {
        Click(form.ToolButtonZoomIn);
        QVERIFY2(ShownPicture(form) == LevelPicture(form, level), qPrintable(QString::number(level)));
    }
    for (int level = 5; level >= 0; --level) {
        Click(form.ToolButtonZoomOut);
        QVERIFY2(ShownPicture(form) == LevelPicture(form, level), qPrintable(QString::number(level)));
    }
    // After eleven or more steps the source must still have the map's own width; zooming may not
    // replace it with a scaled picture.
    QCOMPARE(form.SourceBitmap->Width(), 660);
}

void ZoomTest::levelTwoToOneUsesTheStoredFactor() {
    World world;
    TMainForm& form = world.Start();
    Click(form.ToolButtonZoomIn);
    Click(form.ToolButtonZoomIn);
    // Only the horizontal bar matters here: 59 + 165 = 224 is chosen because its exact result, 224
    // × 3/4 − 165, is the whole number 3, where the slightest error in the factor changes the
    // truncated value.
    ScrollTo(form, 59, form.ScrollBarV->Position());
    Click(form.ToolButtonZoomOut);
    // 224 ÷ 1.33333337… × 1 − 165 is just below 3.
    QCOMPARE(form.ScrollBarH->Position(), 2);
    SKARNEL_CHECK_VIEW(form);
}

void ZoomTest::levelTwoToOneAtTheOriginClamps() {
    World world;
    TMainForm& form = world.Start();
    Click(form.ToolButtonZoomIn);
    Click(form.ToolButtonZoomIn);
    ScrollTo(form, 0, 0);
    Click(form.ToolButtonZoomOut); // wants (-41, -48)
    QCOMPARE(Positions(form), QPoint(0, 0));
    QCOMPARE(form.ImageMap->pos(), QPoint(0, 0));
}

// From the far corner, (330 + 165) × 4/3 − 165 = 495 and (380 + 195) × 4/3 − 195 = 571.67,
// truncated to 571. Both lie below level 2's maxima of 550 and 633, so no clamping hides an error.
void ZoomTest::levelOneToTwoFromTheFarCorner() {
    World world;
    TMainForm& form = world.Start();
    Click(form.ToolButtonZoomIn);
    ScrollTo(form, 330, 380);
    Click(form.ToolButtonZoomIn);
    QCOMPARE(Positions(form), QPoint(495, 571));
    SKARNEL_CHECK_VIEW(form);
}

void ZoomTest::actualSizeFromEveryLevel() {
    World world;
    TMainForm& form = world.Start();
    for (int level = 1; level <= 6; ++level) {
        // The previous round ended at level 0, so this climbs the whole way again each time.
        while (form.ZoomIndex < level)
            Click(form.ToolButtonZoomIn);
        Click(form.ToolButtonZoomActual);
        QCOMPARE(form.ZoomIndex, 0);
        QCOMPARE(form.ImageMap->geometry(), QRect(0, 0, 330, 380));
        QCOMPARE(Positions(form), QPoint(0, 0));
        QVERIFY(!form.ScrollBarH->Enabled() && !form.ScrollBarV->Enabled());
        // The maxima stay those of the level left.
        QCOMPARE(form.ScrollBarH->Max(), Levels[level].maxH);
        QVERIFY(ShownPicture(form) == LevelPicture(form, 0));
    }
}

// Unlike zooming out at level 0, which does nothing, the actual-size button takes the level again
// even when it is already shown.
void ZoomTest::actualSizeAtLevelZeroRebuilds() {
    World world;
    TMainForm& form = world.Start();
    const TBitmap levelZero = LevelPicture(form, 0);
    Scribble(form);
    Click(form.ToolButtonZoomActual);
    QVERIFY(form.ImageMap->LevelsTaken() != scribbledAt);
    QVERIFY(ShownPicture(form) == levelZero);
    QVERIFY(!form.ScrollBarH->Enabled() && !form.ScrollBarV->Enabled());
    QCOMPARE(Positions(form), QPoint(0, 0));
}

// At either end the click must leave the picture untaken as well as unchanged, which is why
// Scribble is called anew before each of the two clicks.
void ZoomTest::zoomAtTheEndsDoesNothing() {
    World world;
    TMainForm& form = world.Start();
    const TBitmap levelZero = LevelPicture(form, 0);
    Scribble(form);
    Click(form.ToolButtonZoomOut);
    QCOMPARE(form.ZoomIndex, 0);
    QVERIFY(Scribbled(form, levelZero));

    while (form.ZoomIndex < 6)
        Click(form.ToolButtonZoomIn);
    const TBitmap levelSix = LevelPicture(form, 6);
    const QPoint before = Positions(form);
    Scribble(form);
    Click(form.ToolButtonZoomIn);
    QCOMPARE(form.ZoomIndex, 6);
    QVERIFY(Scribbled(form, levelSix));
    QCOMPARE(Positions(form), before);
    // The buttons stay enabled at the ends of the range.
    QVERIFY(form.ToolButtonZoomIn->isEnabled() && form.ToolButtonZoomOut->isEnabled());
}

void ZoomTest::markersOfEachLevel() {
    World world({.Database = DatabaseRecord("Crossing", 2, 0, 0)});
    TMainForm& form = world.Start();
    for (int level = 1; level <= 6; ++level) {
        Click(form.ToolButtonZoomIn);
        // The point has to be computed after the click, since it depends on the level now shown.
        const TPoint point = form.WorldToMap(0, 0);
        // A tier-2 place shows from level 3 on.
        QCOMPARE(HasMarkerColour(ShownPicture(form), point.x, point.y), level >= 3);
    }
}

// Arrow and trough both move by one. The vertical bar goes from 195 to 194 by its arrow and back
// to 195 by its trough, so a trough click that moved a whole page would fail.
void ZoomTest::scrollBarArrowAndTroughMoveOnePixel() {
    World world;
    TMainForm& form = world.Start();
    Click(form.ToolButtonZoomIn);
    const QPoint start = Positions(form);

    QTest::mouseClick(form.ScrollBarH, Qt::LeftButton, {}, ScrollBarAddLinePoint(*form.ScrollBarH));
    QCOMPARE(form.ScrollBarH->Position(), start.x() + 1);
    SKARNEL_CHECK_VIEW(form);

    QTest::mouseClick(form.ScrollBarV, Qt::LeftButton, {}, ScrollBarSubLinePoint(*form.ScrollBarV));
    QCOMPARE(form.ScrollBarV->Position(), start.y() - 1);
    SKARNEL_CHECK_VIEW(form);

    QTest::mouseClick(form.ScrollBarV, Qt::LeftButton, {}, ScrollBarAddPagePoint(*form.ScrollBarV));
    QCOMPARE(form.ScrollBarV->Position(), start.y());
    SKARNEL_CHECK_VIEW(form);

    // At the edge a click on the arrow changes nothing.
    ScrollTo(form, 0, form.ScrollBarV->Position());
    QTest::mouseClick(form.ScrollBarH, Qt::LeftButton, {}, ScrollBarSubLinePoint(*form.ScrollBarH));
    QCOMPARE(form.ScrollBarH->Position(), 0);
    SKARNEL_CHECK_VIEW(form);
}

// The picture is placed from the position the bar held before the notification, and the proposed
// position is stored afterwards; a further notification is needed for the picture to catch up.
void ZoomTest::scrollBarThumbDragFollows() {
    World world;
    TMainForm& form = world.Start();
    Click(form.ToolButtonZoomIn);
    TScrollBar& bar = *form.ScrollBarH;
    // Notifications as a thumb drag sends them: the picture trails by one until the end.
    bar.Scroll(TScrollCode::scTrack, 100);
    QCOMPARE(bar.Position(), 100);
    // The bar already stands at 100, but the picture is still at the 165 left by the first zoom.
    QCOMPARE(form.ImageMap->Left(), -165);
    // 5000 is clamped to the level's maximum of 330, while the picture now reaches the 100 of the
    // notification before.
    bar.Scroll(TScrollCode::scTrack, 5000);
    QCOMPARE(bar.Position(), 330);
    QCOMPARE(form.ImageMap->Left(), -100);
    bar.Scroll(TScrollCode::scPosition, 330);
    bar.Scroll(TScrollCode::scEndScroll);
    SKARNEL_CHECK_VIEW(form);
    // The jump to the top leaves the picture behind as well, so the end notification must follow
    // before the view is checked.
    bar.Scroll(TScrollCode::scTop);
    bar.Scroll(TScrollCode::scEndScroll);
    QCOMPARE(bar.Position(), 0);
    SKARNEL_CHECK_VIEW(form);
}

// Works on a bare bar without a window, so the rules are seen apart from the form's handler. The
// steps build on each other: each starts from the position and maximum left by the one before.
void ZoomTest::scrollBarRules() {
    TScrollBar bar(Qt::Horizontal);
    bar.setEnabled(false);
    int scrolls = 0;
    // Counts calls, so that the check further down can prove that SetPosition and SetMax never
    // reach the handler, clamped and refused values included.
    bar.OnScroll = [&](TScrollCode, int&) { ++scrolls; };

    bar.SetPosition(0); // unchanged: stays disabled
    QVERIFY(!bar.Enabled());
    bar.SetPosition(250); // clamped to the maximum, and enabled by the change
    QCOMPARE(bar.Position(), 100);
    QVERIFY(bar.Enabled());

    bar.SetMax(40); // a maximum below the position moves the position down
    QCOMPARE(bar.Position(), 40);
    bar.SetPosition(-7);
    QCOMPARE(bar.Position(), 0);

    bar.SetPosition(20);
    QVERIFY_THROWS_EXCEPTION(EInvalidOperation, bar.SetMax(-1));
    // The same call is made again to read the exception's text; the checks after it show that
    // neither refusal changed the maximum of 40 or the position of 20.
    try {
        bar.SetMax(-1);
    } catch (const EInvalidOperation& error) {
        QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("Scrollbar property out of range"));
    }
    QCOMPARE(bar.Max(), 40);
    QCOMPARE(bar.Position(), 20);
    QCOMPARE(scrolls, 0); // nothing set from code raises OnScroll

    // A handler may change the proposal before it is stored.
    bar.OnScroll = [&](TScrollCode, int& pos) { pos = 7; };
    // Whatever the step proposes from 20, the handler's 7 is what gets stored.
    bar.Scroll(TScrollCode::scLineDown);
    QCOMPARE(bar.Position(), 7);
}

void ZoomTest::smallMapFailsAtTheMaximum_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("maxH");
    // 100 − 330 is negative, so the horizontal maximum is refused first and keeps its initial 100.
    QTest::newRow("too narrow and too low") << 100 << 100 << 100;
    // 700 − 330 = 370 is accepted before 300 − 380 = −80 is refused, so the failure leaves one bar
    // changed and the other not.
    QTest::newRow("only too low: the horizontal maximum is set") << 700 << 300 << 370;
}

void ZoomTest::smallMapFailsAtTheMaximum() {
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, maxH);
    // A tier-0 place is marked at every level, which gives the later check for missing markers
    // something to prove.
    World world({.Map = EncodeJpeg(width, height, JpegKind::Colour, Stripes({{90, 90, 200}}, 10)),
                 .Database = DatabaseRecord("Harbour", 0, 0, 0)});
    TMainForm& form = world.Start();
    QVERIFY(world.Errors.Messages.isEmpty());
    Click(form.ToolButtonZoomIn);
    // The bar's exception text has no full stop; the message shown to the user ends with one.
    QCOMPARE(world.Errors.Take(), QStringList{QStringLiteral("Scrollbar property out of range.")});
    // The failure comes part-way: the level, the picture and the enabled bars have already
    // changed, and only the steps after the maxima, such as the markers, are left out.
    QCOMPARE(form.ZoomIndex, 1);
    QCOMPARE(form.ImageMap->size(), QSize(width, height));
    QVERIFY(form.ScrollBarH->Enabled() && form.ScrollBarV->Enabled());
    QCOMPARE(form.ScrollBarH->Max(), maxH);
    QCOMPARE(form.ScrollBarV->Max(), 100);
    QCOMPARE(Positions(form), QPoint(0, 0));
    QCOMPARE(form.ImageMap->pos(), QPoint(0, 0));
    QVERIFY(ShownPicture(form) == LevelPicture(form, 1)); // no markers drawn

    // Returning to level 0 sets no maxima, so it succeeds even for a map smaller than the
    // viewport.
    Click(form.ToolButtonZoomActual);
    QVERIFY(world.Errors.Messages.isEmpty());
    QCOMPARE(form.ZoomIndex, 0);
    QVERIFY(!form.ScrollBarH->Enabled());
}

// With no picture loaded, the size is 0 × 0 and the maximum would be 0 − 330, so zooming in fails
// as for a small map, yet the level still becomes 1. Take empties the list, which keeps the load's
// own message out of the later checks.
void ZoomTest::zoomAfterAFailedLoad() {
    World world({.Map = std::vector<std::uint8_t>{'n', 'o', 'p', 'e'}});
    TMainForm& form = world.Start();
    QCOMPARE(world.Errors.Take().size(), 1);
    Click(form.ToolButtonZoomIn);
    QCOMPARE(world.Errors.Take(), QStringList{QStringLiteral("Scrollbar property out of range.")});
    QCOMPARE(form.ZoomIndex, 1);
    QCOMPARE(form.ImageMap->size(), QSize(0, 0));
    Click(form.ToolButtonZoomOut);
    QCOMPARE(form.ZoomIndex, 0);
    QVERIFY(world.Errors.Messages.isEmpty());
}

namespace {

// Everything of the view that a refused zoom must leave alone.
struct ViewSnapshot {
    int level;
    TBitmap picture;
    // Catches a level taken again even if its pixels came out the same.
    std::uint64_t levelsTaken;
    QRect imageGeometry;
    QPoint positions, maxima;
    bool enabledH, enabledV;
};

// The values are matched to the members by position, so their order must follow the struct;
// swapping the two enabled flags would still compile.
ViewSnapshot Snapshot(const TMainForm& form) {
    return {form.ZoomIndex,
            ShownPicture(form),
            form.ImageMap->LevelsTaken(),
            form.ImageMap->geometry(),
            Positions(form),
            {form.ScrollBarH->Max(), form.ScrollBarV->Max()},
            form.ScrollBarH->Enabled(),
            form.ScrollBarV->Enabled()};
}

// The command used for the refused zoom; it travels through the data table as an int and is cast
// back in the test.
enum class ZoomWay { Button, Keypad, Go };

} // namespace

void ZoomTest::viewportShowsThePictureAtItsOffset() {
    // Only the exposed part of the picture is painted; it must be the part at the picture's offset.
    World world({.Database = DatabaseRecord("Harbour", 0, 10000, 20000)});
    TMainForm& form = world.Start();
    // Indexed by level, with the first entry unused because level 0 is not scrolled. Levels 3 and
    // 6 go to both maxima and level 5 to one short of them, so the far edges are covered.
    const QPoint scrolls[] = {{0, 0}, {0, 0}, {17, 250}, {660, 760}, {333, 1}, {1649, 1899}, {2310, 2660}};
    for (int level = 0; level < ZoomLevelCount; ++level) {
        if (level > 0) {
            Click(form.ToolButtonZoomIn);
            ScrollTo(form, scrolls[level].x(), scrolls[level].y());
        }
        const QImage shown = form.PanelMap->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shown.size(), QSize(TMainForm::ViewportWidth, TMainForm::ViewportHeight));
        // The picture is moved up and left as the bars advance, so the negated position is the
        // picture pixel at the viewport's top left corner.
        const QPoint offset = -form.ImageMap->pos();
        const TBitmap picture = ShownPicture(form);
        // Samples every 7th row and 5th column, 55 × 66 = 3630 pixels a level.
        for (int y = 0; y < shown.height(); y += 7)
            for (int x = 0; x < shown.width(); x += 5) {
                // Picture rows hold three bytes a pixel in the order blue, green, red, hence the
                // reversed indices in the comparison.
                const std::uint8_t* p = picture.ScanLine(y + offset.y()) + 3 * (x + offset.x());
                if (shown.pixel(x, y) != qRgb(p[2], p[1], p[0]))
                    QFAIL(qPrintable(
                        QStringLiteral("level %1: viewport pixel (%2, %3) is not picture pixel (%4, %5)")
                            .arg(level)
                            .arg(x)
                            .arg(y)
                            .arg(x + offset.x())
                            .arg(y + offset.y())));
            }
    }
}

namespace {

// The viewport as painted, against the whole picture drawn afresh and cut at the picture's offset;
// an empty text when they agree.
QString ViewportAgainstFreshDraw(TMainForm& form) {
    const QImage shown = form.PanelMap->grab().toImage().convertToFormat(QImage::Format_RGB32);
    TBitmap whole = ShownPicture(form);
    const QRect viewport(-form.ImageMap->pos(), shown.size());
    const QImage fresh = ImageView(whole, viewport).convertToFormat(QImage::Format_RGB32);
    // The sizes must agree before the loop, which reads both images at the same coordinates.
    if (fresh.size() != shown.size()) return QStringLiteral("viewport larger than the picture");
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (shown.pixel(x, y) != fresh.pixel(x, y))
                return QStringLiteral("level %1 at (%2, %3): viewport pixel (%4, %5) differs")
                    .arg(form.ZoomIndex)
                    .arg(viewport.left())
                    .arg(viewport.top())
                    .arg(x)
                    .arg(y);
    return {};
}

} // namespace

void ZoomTest::scrollExposingAStripEqualsAFreshDraw() {
    // Each move paints only what it exposes beside what was on the screen; labels cross the
    // strips' edges. Every viewport must be the fresh drawing's, pixel for pixel.
    World world(
        {.Database = DatabaseRecord("Harbour", 0, 10000, 20000) + DatabaseRecord("Mill", 0, 14000, 17000) +
                     DatabaseRecord("Ford", 1, 6000, 21000) + DatabaseRecord("Shrine", 3, 9000, 16000)});
    TMainForm& form = world.Start();
    // The check macro returns from this lambda only, so after a mismatch the test is marked as
    // failed but the remaining moves still run.
    const auto check = [&form] {
        const QString difference = ViewportAgainstFreshDraw(form);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    };
    for (int level : {1, 3, 6}) {
        ZoomTo(form, level);
        const TPoint harbour = form.WorldToMap(10000, 20000);
        // Aims to put Harbour 100 pixels from the left and 150 from the top of the viewport, so
        // the small moves that follow cut through its marker and label.
        ScrollTo(form, harbour.x - 100, harbour.y - 150);
        check();
        for (int i = 0; i < 3; ++i) { // one line at a time
            QTest::mouseClick(form.ScrollBarH, Qt::LeftButton, {}, ScrollBarAddLinePoint(*form.ScrollBarH));
            check();
            QTest::mouseClick(form.ScrollBarV, Qt::LeftButton, {}, ScrollBarSubLinePoint(*form.ScrollBarV));
            check();
        }
        // The mouse points are meant in the viewport, but events take the picture's coordinates;
        // the picture moves during the drag, so its position is subtracted afresh for each event.
        QTest::mousePress(form.ImageMap, Qt::LeftButton, {}, QPoint(200, 200) - form.ImageMap->pos());
        QTest::mouseMove(form.ImageMap, QPoint(137, 229) - form.ImageMap->pos());
        check();
        // The release is sent at the point of the last move, so it adds no movement of its own.
        QTest::mouseMove(form.ImageMap, QPoint(260, 131) - form.ImageMap->pos());
        QTest::mouseRelease(form.ImageMap, Qt::LeftButton, {}, QPoint(260, 131) - form.ImageMap->pos());
        check();
        SendWheel(*form.ImageMap, -120);
        check();
        SendWheel(*form.ImageMap, 120, Qt::ShiftModifier);
        check();
        form.ImageMap->repaint(); // nothing moved
        check();
    }
    QVERIFY(world.Errors.Messages.isEmpty());
}

void ZoomTest::paintingComputesOnlyWhatWasNotOnTheScreen() {
    World world({.Database = DatabaseRecord("Harbour", 0, 10000, 20000)});
    TMainForm& form = world.Start();
    ZoomTo(form, 5);
    ScrollTo(form, 700, 800);
    // Paints once beforehand, so that work still pending from the zoom and the scroll is not
    // counted in the first measurement.
    form.PanelMap->grab();
    // Returns the pixels computed by an action together with the grab after it; the grab forces
    // the painting to happen before the counter is read.
    const auto computedBy = [&form](const std::function<void()>& action) {
        const std::uint64_t before = form.ImageMap->PixelsComputed();
        action();
        form.PanelMap->grab();
        return form.ImageMap->PixelsComputed() - before;
    };
    QCOMPARE(computedBy([&] { form.ImageMap->repaint(); }), std::uint64_t{0});
    QCOMPARE(computedBy([&] {
                 form.hide();
                 form.show();
             }),
             std::uint64_t{0});
    // One line: a column of the viewport, then a row.
    QCOMPARE(computedBy([&] {
                 // Moving right by one exposes a strip one pixel wide and 380 high.
                 QTest::mouseClick(form.ScrollBarH, Qt::LeftButton, {},
                                   ScrollBarAddLinePoint(*form.ScrollBarH));
             }),
             std::uint64_t{TMainForm::ViewportHeight});
    QCOMPARE(computedBy([&] {
                 // Moving up by one exposes a strip 330 wide and one pixel high.
                 QTest::mouseClick(form.ScrollBarV, Qt::LeftButton, {},
                                   ScrollBarSubLinePoint(*form.ScrollBarV));
             }),
             std::uint64_t{TMainForm::ViewportWidth});
    // A new level computes what the viewport shows of it, once.
    QCOMPARE(computedBy([&] { Click(form.ToolButtonZoomIn); }),
             std::uint64_t{TMainForm::ViewportWidth} * TMainForm::ViewportHeight);
    QVERIFY(world.Errors.Messages.isEmpty());
}

void ZoomTest::aStepAfterThePlacesAreReadAgainShowsTheNewPlaces() {
    // Each level's markers are kept from its first showing; places read again (as a reload reads
    // them, through the start-up's own steps) must replace them on the level shown and on the
    // levels kept, here a name changed under an unchanged place and a place moved.
    World world(
        {.Database = DatabaseRecord("Harbour", 0, 10000, 20000) + DatabaseRecord("Ford", 1, 6000, 21000)});
    TMainForm& form = world.Start();
    // Showing level 2 and then level 1 leaves markers kept for both, with level 1 on the screen
    // when the places change.
    ZoomTo(form, 2);
    ZoomTo(form, 1);
    const std::string database =
        DatabaseRecord("Weir", 0, 10000, 20000) + DatabaseRecord("Ford", 1, 7000, 20500);
    // The file must be written before the TWorldLoad is made, because its work begins on
    // construction.
    WriteFileBytes(world.Dir().File("mwmain.gdb"),
                   std::span(reinterpret_cast<const std::uint8_t*>(database.data()), database.size()));
    auto work = std::make_unique<TWorldLoad>(24);
    // The places are moved out of the work below, so it has to be finished first.
    work->Wait();
    // The order matters: old places out, new ones in, then the drawing that replaces the kept
    // markers.
    form.Locations.clear();
    form.LoadLocations(std::move(work->Places));
    form.DrawLocations();
    // The whole level with the new places drawn by the tests' own marker drawer.
    const auto expected = [&form](int level) {
        TBitmap picture = LevelPicture(form, level);
        for (const auto& [name, tier, x, y] :
             {std::tuple{"Weir", 0, 10000, 20000}, std::tuple{"Ford", 1, 7000, 20500}}) {
            const TPoint at = WorldToPicture(x, y, DefaultZoomFactors[level], picture.Height());
            DrawMarker(picture, at.x, at.y, name, LargeLabel(tier, level));
        }
        return picture;
    };
    const auto check = [&] {
        QVERIFY(ShownPicture(form) == expected(form.ZoomIndex));
        const QString difference = ViewportAgainstFreshDraw(form);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    };
    check();
    // Level 2 was shown with the old places, so this is where markers kept from its first showing
    // would reappear.
    Click(form.ToolButtonZoomIn);
    QCOMPARE(form.ZoomIndex, 2);
    check();
    QVERIFY(world.Errors.Messages.isEmpty());
}

void ZoomTest::refusedPictureKeepsTheView_data() {
    QTest::addColumn<int>("way");
    QTest::addColumn<float>("factor");
    QTest::addColumn<QString>("message");
    // 660 × 27 by 760 × 27 at 3 bytes a pixel is just over the limit of 1 GiB a picture.
    const QString overLimit = QStringLiteral("Not enough memory for a picture of 17820 \u00D7 20520 pixels.");
    // 660 and 760 times 100000 still fit an int each, but their product, about 5 × 10^15, is far
    // beyond 32 bits, so the size check must hold for such values too.
    const QString farBeyond =
        QStringLiteral("Not enough memory for a picture of 66000000 \u00D7 76000000 pixels.");
    QTest::newRow("zoom button, just over the limit") << int(ZoomWay::Button) << 27.0f << overLimit;
    QTest::newRow("zoom button, far beyond") << int(ZoomWay::Button) << 1e5f << farBeyond;
    QTest::newRow("keypad plus") << int(ZoomWay::Keypad) << 27.0f << overLimit;
    QTest::newRow("Go") << int(ZoomWay::Go) << 27.0f << overLimit;
}

void ZoomTest::refusedPictureKeepsTheView() {
    QFETCH(int, way);
    QFETCH(float, factor);
    QFETCH(QString, message);
    // A tier-0 place is marked at every level, so lost markers would show in the picture.
    World world({.Database = DatabaseRecord("Harbour", 0, 10000, 20000) + DatabaseRecord("Summit", 4, 0, 0)});
    TMainForm& form = world.Start();
    ZoomTo(form, 3);
    ScrollTo(form, 301, 402);
    // Only the next level's factor is changed: levels 2 and 3 keep theirs, so the zoom out at the
    // end can be checked against the usual numbers.
    form.ZoomFactors[4] = factor;
    const ViewSnapshot before = Snapshot(form);

    // The second attempt shows that the first refusal left nothing behind that would make the next
    // one act differently.
    for (int attempt = 0; attempt < 2; ++attempt) {
        switch (ZoomWay(way)) {
        case ZoomWay::Button:
            Click(form.ToolButtonZoomIn);
            break;
        case ZoomWay::Keypad:
            QTest::keyClick(&form, Qt::Key_Plus, Qt::KeypadModifier);
            break;
        case ZoomWay::Go:
            // Go acts on the chosen place; Summit is a tier-4 place, and the expected message
            // carries the size of level 4.
            QVERIFY(ChooseItem(form, "Summit"));
            Click(form.ToolButtonGo);
            break;
        }
        // Take also empties the list, so each attempt must report exactly one message of its own.
        QCOMPARE(world.Errors.Take(), QStringList{message});
        const ViewSnapshot after = Snapshot(form);
        QCOMPARE(after.level, before.level);
        QVERIFY(after.picture == before.picture);
        // The refusal must come before any level is taken, not be followed by a rebuild of the old
        // one.
        QCOMPARE(after.levelsTaken, before.levelsTaken);
        QCOMPARE(after.imageGeometry, before.imageGeometry);
        QCOMPARE(after.positions, before.positions);
        QCOMPARE(after.maxima, before.maxima);
        QVERIFY(after.enabledH && after.enabledV);
        SKARNEL_CHECK_VIEW(form);
    }

    // The next command works as if nothing had been tried.
    Click(form.ToolButtonZoomOut);
    QVERIFY(world.Errors.Messages.isEmpty());
    QCOMPARE(form.ZoomIndex, 2);
    QCOMPARE(form.ImageMap->size(), QSize(Levels[2].width, Levels[2].height));
    // The reference point (301 + 165, 402 + 195) of level 3 at level 2: 466 ÷ 1.5 × 4/3 − 165 = 249.2
    // and 597 ÷ 1.5 × 4/3 − 195 = 335.7, truncated.
    QCOMPARE(Positions(form), QPoint(249, 335));
    SKARNEL_CHECK_VIEW(form);
}

// The moc file included below is needed because the Q_OBJECT class is declared in this source file
// and not in a header.
SKARNEL_WIDGET_TEST_MAIN(ZoomTest)
#include "tst_zoom.moc"
