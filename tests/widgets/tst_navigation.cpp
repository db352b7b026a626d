// Keypad zoom, the wheel and the left-button drag, driven with real events; after every event each
// scroll bar's position must equal the picture offset negated.
#include "MainFormFixture.h"

#include <QAbstractItemView>
#include <QtTest>

using namespace skarnel;
using namespace skarnel::test;

namespace {

// Level 1 with the view at the given positions.
TMainForm& StartAtLevelOne(World& world, int h, int v) {
    // At level 0 both scroll bars are disabled and the positions are 0, so the zoom has to come
    // before the scroll.
    TMainForm& form = world.Start();
    ZoomTo(form, 1);
    ScrollTo(form, h, v);
    return form;
}

// Sends a single press or release, unlike QTest::keyClick, which sends the pair, and can mark it
// as an auto-repeat. sendEvent delivers synchronously and does not take ownership, so the event
// can live on the stack and its effect can be checked as soon as this returns.
void SendKey(QWidget* target, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers,
             bool autoRepeat = false) {
    QKeyEvent event(type, key, modifiers, QString(), autoRepeat);
    QApplication::sendEvent(target, &event);
}

} // namespace

// QtTest runs each private slot as a test, and a slot with a _data twin once per row of it. Every
// test builds its own World, so zoom level, positions and drag state never carry over from one to
// the next.
class NavigationTest : public QObject {
    Q_OBJECT

private slots:
    void keypadZooms_data();
    void keypadZooms();
    void keysReachTheWindowWhateverHasTheFocus();
    void autoRepeatZoomsAgain();
    void shiftIsTrackedAndForgottenOnDeactivation();
    void wheel_data();
    void wheel();
    void wheelDoesNothingAtLevelZeroOrInTheList();
    void wheelOverAScrollBarMovesOnlyOnce();
    void wheelOverTheUnfocusedListScrollsTheMap();
    void dragFollowsThePointer();
    void dragStopsAtTheEdges();
    void dragVerticalWorksWhileHorizontalIsBlocked();
    void noDragFromOtherButtonsOrLevelZero();
    void releaseAtLevelZeroEndsTheDrag();
    void zoomDuringADragEndsIt();
};

void NavigationTest::keypadZooms_data() {
    QTest::addColumn<int>("startLevel");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("endLevel");
    // The modifiers column holds int, so the flags are stored as plain integers here and turned
    // back into Qt::KeyboardModifiers in keypadZooms().
    const int keypad = Qt::KeypadModifier;
    QTest::newRow("keypad plus") << 0 << int(Qt::Key_Plus) << keypad << 1;
    QTest::newRow("keypad plus with Shift") << 2 << int(Qt::Key_Plus) << int(keypad | Qt::ShiftModifier) << 3;
    QTest::newRow("keypad minus") << 3 << int(Qt::Key_Minus) << keypad << 2;
    // The level stays within 0 to 6: a further step at either end changes nothing.
    QTest::newRow("keypad plus at level 6") << 6 << int(Qt::Key_Plus) << keypad << 6;
    QTest::newRow("keypad minus at level 0") << 0 << int(Qt::Key_Minus) << keypad << 0;
    // Without KeypadModifier the same key codes must leave the level alone, so these two rows
    // start at 2, where a step either way would show.
    QTest::newRow("main keyboard plus") << 2 << int(Qt::Key_Plus) << 0 << 2;
    QTest::newRow("main keyboard minus") << 2 << int(Qt::Key_Minus) << 0 << 2;
}

void NavigationTest::keypadZooms() {
    QFETCH(int, startLevel);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, endLevel);
    World world;
    TMainForm& form = world.Start();
    ZoomTo(form, startLevel);
    // keyClick sends a press and a release, and the expected levels allow one step per click, so
    // the release must not zoom as well.
    QTest::keyClick(&form, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(form.ZoomIndex, endLevel);
    SKARNEL_CHECK_VIEW(form);
}

void NavigationTest::keysReachTheWindowWhateverHasTheFocus() {
    World world({.Database = DatabaseRecord("Harbour", 0, 0, 0)});
    TMainForm& form = world.Start();
    // A widget gets real keyboard focus only in the active window, so the activation must be
    // waited for before setFocus() can be relied on.
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.CBLoc->setFocus();
    QVERIFY(form.CBLoc->Focused());
    QTest::keyClick(form.CBLoc, Qt::Key_Plus, Qt::KeypadModifier);
    QCOMPARE(form.ZoomIndex, 1);
    form.ScrollBarH->setFocus();
    QVERIFY(form.ScrollBarH->hasFocus());
    QTest::keyClick(form.ScrollBarH, Qt::Key_Plus, Qt::KeypadModifier);
    QCOMPARE(form.ZoomIndex, 2);
    // The focused control still gets the key: the window passes it on unchanged.
    QTest::keyClick(form.CBLoc, Qt::Key_Down);
    // Nothing is chosen after start-up (index -1), so Down moving to 0, the only item, shows that
    // the list handled the key itself.
    QCOMPARE(form.CBLoc->currentIndex(), 0);

    // With the list dropped down the keys go to the drop-down's own window, and still reach ours.
    form.CBLoc->showPopup();
    QWidget* dropDown = form.CBLoc->view();
    // Makes sure the next key really goes to a different top-level window; otherwise the step
    // would only repeat the earlier ones.
    QVERIFY(dropDown->isVisible() && dropDown->window() != &form);
    QTest::keyClick(dropDown, Qt::Key_Plus, Qt::KeypadModifier);
    QCOMPARE(form.ZoomIndex, 3);
    form.CBLoc->hidePopup();
}

void NavigationTest::autoRepeatZoomsAgain() {
    World world;
    TMainForm& form = world.Start();
    SendKey(&form, QEvent::KeyPress, Qt::Key_Plus, Qt::KeypadModifier);
    SendKey(&form, QEvent::KeyPress, Qt::Key_Plus, Qt::KeypadModifier, true);
    SendKey(&form, QEvent::KeyPress, Qt::Key_Plus, Qt::KeypadModifier, true);
    SendKey(&form, QEvent::KeyRelease, Qt::Key_Plus, Qt::KeypadModifier);
    // One press and two repeats give 0 + 3 = 3; the release adds nothing.
    QCOMPARE(form.ZoomIndex, 3);
    SKARNEL_CHECK_VIEW(form);
}

void NavigationTest::shiftIsTrackedAndForgottenOnDeactivation() {
    World world;
    TMainForm& form = world.Start();
    QTest::keyPress(&form, Qt::Key_Shift);
    QVERIFY(form.ShiftHeld);
    QTest::keyRelease(&form, Qt::Key_Shift);
    QVERIFY(!form.ShiftHeld);

    // This press gets no matching release, so only the deactivation below can clear ShiftHeld.
    QTest::keyPress(&form, Qt::Key_Shift);
    QVERIFY(form.ShiftHeld);
    // Another application takes the focus and gets the release.
    QEvent deactivate(QEvent::ActivationChange);
    QApplication::sendEvent(&form, &deactivate);
    // ActivationChange is sent both on gaining and on losing activation and does not say which, so
    // the window has to be inactive here for the event to mean deactivation.
    QVERIFY(!form.isActiveWindow());
    QVERIFY(!form.ShiftHeld);
}

void NavigationTest::wheel_data() {
    QTest::addColumn<bool>("shift");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("delta");
    QTest::addColumn<int>("expected");
    for (const bool shift : {false, true}) {
        const QByteArray axis = shift ? "horizontal: " : "vertical: ";
        // The largest positions at level 1, horizontal and vertical. The row starting at Max - 2
        // needs them: a full step from 328 would give 333, but the bar stops at 330.
        const int max = shift ? 330 : 380;
        QTest::newRow(axis + "away from position 3 stops at 0") << shift << 3 << 120 << 0;
        QTest::newRow(axis + "away from 0 does nothing") << shift << 0 << 120 << 0;
        QTest::newRow(axis + "away moves 5") << shift << 100 << 120 << 95;
        // 960 is eight ordinary wheel notches of 120, yet the step stays 5: only the sign of the
        // delta counts, not its size.
        QTest::newRow(axis + "a big turn still moves 5") << shift << 100 << 960 << 95;
        QTest::newRow(axis + "towards from Max - 2 stops at Max") << shift << max - 2 << -120 << max;
        QTest::newRow(axis + "towards moves 5") << shift << 100 << -120 << 105;
        QTest::newRow(axis + "delta 0 scrolls like towards") << shift << 100 << 0 << 105;
    }
}

void NavigationTest::wheel() {
    QFETCH(bool, shift);
    QFETCH(int, position);
    QFETCH(int, delta);
    QFETCH(int, expected);
    World world;
    // The other axis starts at 50, so a scroll along the wrong one shows up too. With Shift, "away
    // moves 5" goes from (100, 50) to (95, 50).
    TMainForm& form = StartAtLevelOne(world, shift ? position : 50, shift ? 50 : position);
    if (shift) QTest::keyPress(&form, Qt::Key_Shift);
    // The shift state carried by the wheel event itself is not what chooses the axis.
    SendWheel(*form.ImageMap, delta, shift ? Qt::NoModifier : Qt::ShiftModifier);
    const QPoint expectedPositions = shift ? QPoint(expected, 50) : QPoint(50, expected);
    QCOMPARE(Positions(form), expectedPositions);
    SKARNEL_CHECK_VIEW(form);
}

void NavigationTest::wheelDoesNothingAtLevelZeroOrInTheList() {
    World world({.Database = DatabaseRecord("Harbour", 0, 0, 0)});
    TMainForm& form = world.Start();
    SendWheel(*form.ImageMap, -120);
    QCOMPARE(Positions(form), QPoint(0, 0));
    QCOMPARE(form.ImageMap->pos(), QPoint(0, 0));
    QVERIFY(!form.ScrollBarV->Enabled());

    // From level 1 on the wheel would scroll, so from here it is the list's focus alone that holds
    // the map still.
    Click(form.ToolButtonZoomIn);
    const QPoint before = Positions(form);
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.CBLoc->setFocus();
    QVERIFY(form.CBLoc->Focused());
    SendWheel(*form.ImageMap, -120);
    QCOMPARE(Positions(form), before);
    SKARNEL_CHECK_VIEW(form);
}

void NavigationTest::wheelOverAScrollBarMovesOnlyOnce() {
    World world;
    TMainForm& form = StartAtLevelOne(world, 100, 100);
    SendWheel(*form.ScrollBarV, -120);
    // One step of 5, not 10: the bar must not act on the event in addition to the window.
    QCOMPARE(Positions(form), QPoint(100, 105));
    SendWheel(*form.ScrollBarH, -120);
    // Even over the horizontal bar the vertical position moves, 105 to 110, because Shift is not
    // held.
    QCOMPARE(Positions(form), QPoint(100, 110));
    SKARNEL_CHECK_VIEW(form);
}

void NavigationTest::wheelOverTheUnfocusedListScrollsTheMap() {
    World world({.Database = DatabaseRecord("Harbour", 0, 0, 0) + DatabaseRecord("Inn", 1, 0, 0)});
    TMainForm& form = StartAtLevelOne(world, 100, 100);
    // With item 0 of two chosen, a list that took the wheel itself could move on to item 1, which
    // the index check would catch.
    form.CBLoc->setCurrentIndex(0);
    SendWheel(*form.CBLoc, -120);
    QCOMPARE(form.CBLoc->currentIndex(), 0);
    QCOMPARE(Positions(form), QPoint(100, 105));
    SKARNEL_CHECK_VIEW(form);
}

void NavigationTest::dragFollowsThePointer() {
    World world;
    TMainForm& form = StartAtLevelOne(world, 100, 100);
    QTest::mousePress(form.ImageMap, Qt::LeftButton, {}, QPoint(200, 200));
    QVERIFY(form.Dragging);
    // The grabbed point is kept in the picture's own coordinates. Since the picture moves under
    // the pointer, each move gives new position = old position + grabbed point - pointer.
    QCOMPARE(QPoint(form.DragX, form.DragY), QPoint(200, 200));
    // The pointer moves 10 right and 4 down in the viewport: the grabbed point follows it.
    QTest::mouseMove(form.ImageMap, QPoint(210, 204));
    // 100 + 200 - 210 = 90 across and 100 + 200 - 204 = 96 down.
    QCOMPARE(Positions(form), QPoint(90, 96));
    SKARNEL_CHECK_VIEW(form);
    // Still over the same picture point: no further move.
    QTest::mouseMove(form.ImageMap, QPoint(200, 200));
    QCOMPARE(Positions(form), QPoint(90, 96));
    QTest::mouseMove(form.ImageMap, QPoint(190, 210));
    // Counted from the moved picture: 90 + 200 - 190 = 100 and 96 + 200 - 210 = 86.
    QCOMPARE(Positions(form), QPoint(100, 86));
    SKARNEL_CHECK_VIEW(form);
    QTest::mouseRelease(form.ImageMap, Qt::LeftButton, {}, QPoint(200, 200));
    QVERIFY(!form.Dragging);
    QTest::mouseMove(form.ImageMap, QPoint(150, 150));
    QCOMPARE(Positions(form), QPoint(100, 86));
}

void NavigationTest::dragStopsAtTheEdges() {
    World world;
    TMainForm& form = StartAtLevelOne(world, 4, 100);
    QTest::mousePress(form.ImageMap, Qt::LeftButton, {}, QPoint(100, 200));
    QTest::mouseMove(form.ImageMap, QPoint(110, 200)); // 10 right, only 4 left to go
    // 4 + 100 - 110 = -6, which is held at 0. The picture has moved only 4, so the pointer is now
    // ahead of the grabbed point.
    QCOMPARE(Positions(form), QPoint(0, 100));
    SKARNEL_CHECK_VIEW(form);
    // Further right does nothing until the pointer comes back past the grabbed point.
    QTest::mouseMove(form.ImageMap, QPoint(115, 200));
    QCOMPARE(Positions(form), QPoint(0, 100));
    QTest::mouseMove(form.ImageMap, QPoint(99, 200));
    // 0 + 100 - 99 = 1: the first pixel past the grabbed point scrolls again.
    QCOMPARE(Positions(form), QPoint(1, 100));
    QTest::mouseRelease(form.ImageMap, Qt::LeftButton, {}, QPoint(99, 200));

    // The far edge: pulling left stops at Max.
    ScrollTo(form, 328, 100);
    QTest::mousePress(form.ImageMap, Qt::LeftButton, {}, QPoint(400, 200));
    QTest::mouseMove(form.ImageMap, QPoint(380, 200));
    // 328 + 400 - 380 = 348, held at 330.
    QCOMPARE(form.ScrollBarH->Position(), 330);
    SKARNEL_CHECK_VIEW(form);
    QTest::mouseRelease(form.ImageMap, Qt::LeftButton, {}, QPoint(380, 200));
}

void NavigationTest::dragVerticalWorksWhileHorizontalIsBlocked() {
    World world;
    TMainForm& form = StartAtLevelOne(world, 0, 100);
    QTest::mousePress(form.ImageMap, Qt::LeftButton, {}, QPoint(100, 200));
    QTest::mouseMove(form.ImageMap, QPoint(120, 190));
    // Each axis is limited on its own: across, 0 + 100 - 120 = -20 is held at 0, while down, 100 +
    // 200 - 190 = 110 goes through.
    QCOMPARE(Positions(form), QPoint(0, 110));
    SKARNEL_CHECK_VIEW(form);
    QTest::mouseRelease(form.ImageMap, Qt::LeftButton, {}, QPoint(120, 190));
}

void NavigationTest::noDragFromOtherButtonsOrLevelZero() {
    World world;
    TMainForm& form = world.Start();
    QTest::mousePress(form.ImageMap, Qt::LeftButton, {}, QPoint(100, 100));
    QVERIFY(!form.Dragging);
    QTest::mouseMove(form.ImageMap, QPoint(50, 50));
    QCOMPARE(form.ImageMap->pos(), QPoint(0, 0));
    QTest::mouseRelease(form.ImageMap, Qt::LeftButton, {}, QPoint(50, 50));

    Click(form.ToolButtonZoomIn);
    // Read after the zoom instead of written as numbers, since only the absence of movement
    // matters here.
    const QPoint before = Positions(form);
    QTest::mousePress(form.ImageMap, Qt::RightButton, {}, QPoint(100, 100));
    QVERIFY(!form.Dragging);
    QTest::mouseMove(form.ImageMap, QPoint(50, 50));
    QCOMPARE(Positions(form), before);
    QTest::mouseRelease(form.ImageMap, Qt::RightButton, {}, QPoint(50, 50));
    SKARNEL_CHECK_VIEW(form);
}

void NavigationTest::releaseAtLevelZeroEndsTheDrag() {
    World world;
    TMainForm& form = world.Start();
    form.Dragging = true; // as left by a drag begun before a change to level 0
    // The click is a press and a release. A press at level 0 starts no drag, but the flag set
    // above must still be cleared although nothing can be dragged at this level.
    QTest::mouseClick(form.ImageMap, Qt::LeftButton, {}, QPoint(10, 10));
    QVERIFY(!form.Dragging);
}

void NavigationTest::zoomDuringADragEndsIt() {
    World world;
    TMainForm& form = StartAtLevelOne(world, 100, 100);
    QTest::mousePress(form.ImageMap, Qt::LeftButton, {}, QPoint(200, 200));
    // Zooms from level 1 to 0 while the left button is still down, so no release has ended the
    // drag yet.
    QTest::keyClick(&form, Qt::Key_Minus, Qt::KeypadModifier);
    QCOMPARE(form.ZoomIndex, 0);
    QVERIFY(!form.Dragging);
    // A drag still active would use the point grabbed at level 1 and shift the picture, which must
    // stay at the origin at level 0.
    QTest::mouseMove(form.ImageMap, QPoint(100, 100));
    QCOMPARE(form.ImageMap->pos(), QPoint(0, 0));
    QCOMPARE(Positions(form), QPoint(0, 0));
    QVERIFY(!form.ScrollBarH->Enabled() && !form.ScrollBarV->Enabled());
    QTest::mouseRelease(form.ImageMap, Qt::LeftButton, {}, QPoint(100, 100));
}

// The class with Q_OBJECT is declared in a .cpp file, so its moc output has to be included below,
// after the class definition.
SKARNEL_WIDGET_TEST_MAIN(NavigationTest)
#include "tst_navigation.moc"
