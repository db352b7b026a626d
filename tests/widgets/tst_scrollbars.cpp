// Every way of working a scroll bar moves the map with it: mouse buttons on the arrows, trough and
// thumb, each entry of the bar's context menu, and the keys on a focused bar. After each action the
// picture sits at the bar's position negated, and the position is the one the action asks for.
#include "MainFormFixture.h"
#include "ScrollBarActions.h"

#include <QMenu>
#include <QStyle>
#include <QtTest>

using namespace skarnel;
using namespace skarnel::test;

namespace {

// Where an action leaves the bar, written out per action; the geometric ones are worked out from
// the style's groove and thumb, the way the pointer sees the bar.
enum class Expect { Step, Zero, Max, ThumbCentredOnGrooveCentre, ThumbMoved20Pixels, ValueAtGrooveCentre };

// One action and the position it must leave. `step` counts only for Expect::Step; the other kinds
// get their target from the bar itself in Expected().
struct Row {
    BarAction action;
    Expect expect;
    int step = 0; // for Expect::Step: the change of position
};

// Each row runs on both bars, so Up and Down must also step the horizontal bar, and Left and Right
// the vertical one. Page and trough rows ask for a change of 1, the same as the arrows.
const Row Rows[] = {
    {BarAction::LeftClickAddArrow, Expect::Step, +1},
    {BarAction::LeftClickSubArrow, Expect::Step, -1},
    {BarAction::LeftClickAddTrough, Expect::Step, +1},
    {BarAction::LeftClickSubTrough, Expect::Step, -1},
    {BarAction::MiddleClickTroughEnd, Expect::Max},
    {BarAction::MiddleClickTroughStart, Expect::Zero},
    {BarAction::MiddleClickGrooveCentre, Expect::ThumbCentredOnGrooveCentre},
    {BarAction::DragThumbToEnd, Expect::Max},
    {BarAction::DragThumbToStart, Expect::Zero},
    {BarAction::DragThumbBy20Pixels, Expect::ThumbMoved20Pixels},
    {BarAction::MenuScrollHere, Expect::ValueAtGrooveCentre},
    {BarAction::MenuFirstEdge, Expect::Zero},
    {BarAction::MenuLastEdge, Expect::Max},
    {BarAction::MenuPageBack, Expect::Step, -1},
    {BarAction::MenuPageForward, Expect::Step, +1},
    {BarAction::MenuStepBack, Expect::Step, -1},
    {BarAction::MenuStepForward, Expect::Step, +1},
    {BarAction::MenuDismissed, Expect::Step, 0},
    {BarAction::KeyLeft, Expect::Step, -1},
    {BarAction::KeyRight, Expect::Step, +1},
    {BarAction::KeyUp, Expect::Step, -1},
    {BarAction::KeyDown, Expect::Step, +1},
    {BarAction::KeyPageUp, Expect::Step, -1},
    {BarAction::KeyPageDown, Expect::Step, +1},
    {BarAction::KeyHome, Expect::Zero},
    {BarAction::KeyEnd, Expect::Max},
};

// The two starts differ so that a mix-up of the bars shows, and both lie off zero so that a step
// either way has room: 400 goes to 399 or 401.
constexpr int Level = 4;
constexpr int StartH = 400, StartV = 500;

// This and the next two helpers pick the coordinate along the bar, so one calculation serves both
// orientations.
int Along(const QScrollBar& bar, QPoint p) {
    return bar.orientation() == Qt::Horizontal ? p.x() : p.y();
}
int Length(const QScrollBar& bar, QRect r) {
    return bar.orientation() == Qt::Horizontal ? r.width() : r.height();
}
int Start(const QScrollBar& bar, QRect r) {
    return bar.orientation() == Qt::Horizontal ? r.left() : r.top();
}

// The value at a thumb start `pixel` pixels into the groove.
int ValueAtThumbStart(QScrollBar& bar, int pixel) {
    // Both rectangles and `pixel` are in the bar's own coordinates, so the groove's start is taken
    // off before the conversion.
    const QRect groove = ScrollBarPartRect(bar, QStyle::SC_ScrollBarGroove);
    const QRect thumb = ScrollBarPartRect(bar, QStyle::SC_ScrollBarSlider);
    // The thumb's start can travel only the groove's length less its own. With a groove of 100
    // pixels and a thumb of 20 the span is 80, so an offset of 40 is half the range. Offsets
    // outside the span give the minimum or the maximum.
    return QStyle::sliderValueFromPosition(bar.minimum(), bar.maximum(), pixel - Start(bar, groove),
                                           Length(bar, groove) - Length(bar, thumb));
}

// Call it before the action: the geometric cases read where the thumb stands now, and `start` is
// the position before anything moved.
int Expected(TScrollBar& bar, const Row& row, int start) {
    const QRect groove = ScrollBarPartRect(bar, QStyle::SC_ScrollBarGroove);
    const QRect thumb = ScrollBarPartRect(bar, QStyle::SC_ScrollBarSlider);
    const int centre = Along(bar, groove.center());
    switch (row.expect) {
    case Expect::Step:
        return start + row.step;
    case Expect::Zero:
        return 0;
    case Expect::Max:
        return bar.Max();
    case Expect::ThumbCentredOnGrooveCentre:
        // Half the thumb comes off because the conversion wants the thumb's start, not its middle:
        // centre 50 and thumb 20 give a start at 40.
        return ValueAtThumbStart(bar, centre - Length(bar, thumb) / 2);
    case Expect::ThumbMoved20Pixels:
        return ValueAtThumbStart(bar, Start(bar, thumb) + 20);
    case Expect::ValueAtGrooveCentre:
        // Here the pointed pixel itself becomes the thumb's start, with no half thumb taken off.
        // In a 100-pixel groove with a 20-pixel thumb, pixel 50 gives 50/80 of the range, where
        // the middle click gives 40/80.
        return ValueAtThumbStart(bar, centre);
    }
    // Reached only by a value outside the enum; the range check in everyActionMovesTheMap() then
    // fails the row.
    return -1;
}

// The zoom comes first because it gives the bars their range: a newly opened form has them
// disabled with a maximum of 100, short of both starts.
void StartAtLevel(TMainForm& form) {
    ZoomTo(form, Level);
    ScrollTo(form, StartH, StartV);
}

} // namespace

class ScrollBarTest : public QObject {
    Q_OBJECT

private slots:
    void everyActionMovesTheMap_data();
    void everyActionMovesTheMap();
    void thumbDragTrailsByOneNotificationUntilReleased();
    void heldArrowStepsOnePixelAtATime();
    void menuDoesNotOpenWhileAnotherButtonIsHeld();
    void actionsAtTheEdgesClamp();
};

// The column holds an index into Rows rather than a Row, which Qt's meta-type system would have to
// know. 26 actions on two bars make 52 cases.
void ScrollBarTest::everyActionMovesTheMap_data() {
    QTest::addColumn<bool>("horizontal");
    QTest::addColumn<int>("row");
    for (const bool horizontal : {true, false})
        for (std::size_t i = 0; i < std::size(Rows); ++i)
            QTest::newRow(qPrintable(QStringLiteral("%1: %2")
                                         .arg(horizontal ? "horizontal" : "vertical")
                                         .arg(BarActionName(Rows[i].action))))
                << horizontal << static_cast<int>(i);
}

void ScrollBarTest::everyActionMovesTheMap() {
    QFETCH(bool, horizontal);
    QFETCH(int, row);
    World world;
    TMainForm& form = world.Start();
    StartAtLevel(form);
    TScrollBar& bar = horizontal ? *form.ScrollBarH : *form.ScrollBarV;
    TScrollBar& other = horizontal ? *form.ScrollBarV : *form.ScrollBarH;
    const int start = bar.Position();
    const int otherStart = other.Position();
    QCOMPARE(start, horizontal ? StartH : StartV);
    // Worked out before the action, while the thumb still stands at the start.
    const int expected = Expected(bar, Rows[row], start);
    // The geometric rows must land away from the start and the ends to tell anything.
    QVERIFY(expected >= 0 && expected <= bar.Max());

    // An empty string means that the action was carried out; otherwise the text says what went
    // wrong and becomes the failure message.
    const QString problem = PerformBarAction(bar, Rows[row].action);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));

    QCOMPARE(bar.Position(), expected);
    SKARNEL_CHECK_VIEW(form);
    // An action on one bar must leave the other bar and the zoom level alone.
    QCOMPARE(other.Position(), otherStart);
    QCOMPARE(form.ZoomIndex, Level);
    QCOMPARE(world.Errors.Messages, QStringList());
}

// During a drag the picture is one notification behind the bar: the first move leaves it at -400,
// the second brings it to minus the first position, and the release lets it catch up.
void ScrollBarTest::thumbDragTrailsByOneNotificationUntilReleased() {
    World world;
    TMainForm& form = world.Start();
    StartAtLevel(form);
    TScrollBar& bar = *form.ScrollBarH;
    QWindow* window = form.windowHandle();
    const QRect thumb = ScrollBarPartRect(bar, QStyle::SC_ScrollBarSlider);
    // The events go to the window, so the thumb's centre is mapped from the bar's coordinates to
    // the form's.
    const QPoint grab = bar.mapTo(&form, thumb.center());

    QTest::mousePress(window, Qt::LeftButton, {}, grab);
    QTest::mouseMove(window, grab + QPoint(10, 0));
    const int first = bar.Position();
    QVERIFY(first > StartH);
    QCOMPARE(form.ImageMap->Left(), -StartH); // the handler saw the position before the move
    // Both moves are measured from the grab point, so this one adds 20 pixels to the first, not
    // 30.
    QTest::mouseMove(window, grab + QPoint(30, 0));
    const int second = bar.Position();
    QVERIFY(second > first);
    QCOMPARE(form.ImageMap->Left(), -first);
    // Released where the last move ended, so the position stays put and only the picture has to
    // follow.
    QTest::mouseRelease(window, Qt::LeftButton, {}, grab + QPoint(30, 0));
    QCOMPARE(bar.Position(), second);
    SKARNEL_CHECK_VIEW(form);
}

void ScrollBarTest::heldArrowStepsOnePixelAtATime() {
    World world;
    TMainForm& form = world.Start();
    StartAtLevel(form);
    TScrollBar& bar = *form.ScrollBarV;
    int notifications = 0;
    // The form's own handler is kept and called from the wrapper; without it the picture would
    // stop following the bar and the view check at the end would fail.
    const auto handler = bar.OnScroll;
    bar.OnScroll = [&](TScrollCode code, int& pos) {
        // The end notice is no step. Counting it would make the expected position too high.
        if (code != TScrollCode::scEndScroll) ++notifications;
        handler(code, pos);
    };
    const QPoint arrow = bar.mapTo(&form, ScrollBarPartRect(bar, QStyle::SC_ScrollBarAddLine).center());
    QTest::mousePress(form.windowHandle(), Qt::LeftButton, {}, arrow);
    // The wait runs the event loop, which the repeat timer needs in order to fire.
    QTRY_VERIFY(notifications >= 3); // the first step, then Qt's repeating ones
    QTest::mouseRelease(form.windowHandle(), Qt::LeftButton, {}, arrow);
    // More than three steps may have come by now, so the count decides: 4 notifications must mean
    // position 504.
    QCOMPARE(bar.Position(), StartV + notifications);
    SKARNEL_CHECK_VIEW(form);
}

void ScrollBarTest::menuDoesNotOpenWhileAnotherButtonIsHeld() {
    World world;
    TMainForm& form = world.Start();
    StartAtLevel(form);
    TScrollBar& bar = *form.ScrollBarH;
    QWindow* window = form.windowHandle();
    const QPoint trough = bar.mapTo(&form, ScrollBarPartRect(bar, QStyle::SC_ScrollBarAddPage).center());
    bool opened = false;
    QTimer closer;
    // If a menu does open, the timer notes it and closes it, so that a popup with its own event
    // loop cannot stall the test.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            opened = true;
            popup->close();
        }
    });
    closer.start(10);
    QTest::mousePress(window, Qt::LeftButton, {}, trough);
    // The right button goes down and up while the left is still held, which is the case under
    // test.
    QTest::mousePress(window, Qt::RightButton, {}, trough);
    QTest::mouseRelease(window, Qt::RightButton, {}, trough);
    QTest::mouseRelease(window, Qt::LeftButton, {}, trough);
    // Leaves the 10 ms timer time to find a popup that opens late.
    QTest::qWait(30);
    QVERIFY(!opened);
    // The one step comes from the left press on the trough; the right button adds nothing.
    QCOMPARE(bar.Position(), StartH + 1);
    SKARNEL_CHECK_VIEW(form);
}

void ScrollBarTest::actionsAtTheEdgesClamp() {
    World world;
    TMainForm& form = world.Start();
    StartAtLevel(form);
    for (TScrollBar* bar : {form.ScrollBarH, form.ScrollBarV}) {
        // Both bars go to the edge though one is worked at a time, and every action here would
        // take the position to -1 if it were not held at 0.
        ScrollTo(form, 0, 0);
        for (const BarAction action :
             {BarAction::KeyUp, BarAction::MenuPageBack, BarAction::LeftClickSubArrow}) {
            const QString problem = PerformBarAction(*bar, action);
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
            QCOMPARE(bar->Position(), 0);
            SKARNEL_CHECK_VIEW(form);
        }
        // The same at the far end, where a step would give Max() + 1.
        ScrollTo(form, form.ScrollBarH->Max(), form.ScrollBarV->Max());
        for (const BarAction action :
             {BarAction::KeyDown, BarAction::MenuStepForward, BarAction::LeftClickAddArrow}) {
            const QString problem = PerformBarAction(*bar, action);
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
            QCOMPARE(bar->Position(), bar->Max());
            SKARNEL_CHECK_VIEW(form);
        }
    }
}

// The moc output is included after this because the Q_OBJECT class is declared in a source file,
// not in a header.
SKARNEL_WIDGET_TEST_MAIN(ScrollBarTest)
#include "tst_scrollbars.moc"
