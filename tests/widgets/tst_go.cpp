// Go: the walk one level at a time to the place's level, centring after each step, and what other
// handlers do when they run between the steps.
#include "MainFormFixture.h"
#include "MarkerColour.h"

#include <QtTest>

using namespace skarnel;
using namespace skarnel::test;

namespace {

// The view at one moment of a walk. The defaulted comparison takes in the four fields, so an
// expected Step fixes the level, both positions, both maxima and the enabled state together.
struct Step {
    int level;
    QPoint positions;
    QPoint maxima;
    bool enabled;
    friend bool operator==(const Step&, const Step&) = default;
};

// QCOMPARE finds this by argument-dependent lookup, so it must stay in the namespace of Step;
// without it a failure could not print the values. The returned text is allocated on the heap and
// QCOMPARE frees it.
char* toString(const Step& step) {
    return QTest::toString(QStringLiteral("level %1 at (%2, %3) max (%4, %5)%6")
                               .arg(step.level)
                               .arg(step.positions.x())
                               .arg(step.positions.y())
                               .arg(step.maxima.x())
                               .arg(step.maxima.y())
                               .arg(step.enabled ? "" : " disabled"));
}

// The enabled flag is true only when both bars are enabled, so a view with one bar disabled reads
// as disabled.
Step StateOf(const TMainForm& form) {
    return {form.ZoomIndex,
            {form.ScrollBarH->Position(), form.ScrollBarV->Position()},
            {form.ScrollBarH->Max(), form.ScrollBarV->Max()},
            form.ScrollBarH->Enabled() && form.ScrollBarV->Enabled()};
}

// Records the view every time the picture is painted at a new level, so the test sees each step of a
// walk as the user does.
class StepRecorder : public QObject {
public:
    // The recorder keeps a reference to the form and must not outlive it; the tests declare it
    // after the World for that reason. They also make it after the start-up and any preparatory
    // zoom, so that those levels are not recorded as steps.
    explicit StepRecorder(TMainForm& form) : FForm(form) { form.ImageMap->installEventFilter(this); }
    std::vector<Step> Steps;

protected:
    // The filter sees the paint event before the picture does, with the level, the bars and the
    // geometry already set for the step. Repaints at the level last recorded are skipped, but a
    // level returned to after another is recorded again. A level left before it was painted is
    // missing from Steps.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && (Steps.empty() || Steps.back().level != FForm.ZoomIndex)) {
            Steps.push_back(StateOf(FForm));
            const QString violation = ViewInvariantViolation(FForm);
            if (!violation.isEmpty()) Violations << violation;
        }
        // False lets the event go on to the picture; true would swallow the paint.
        return false;
    }

public:
    QStringList Violations;

private:
    TMainForm& FForm;
};

// Runs `action` at the first moment Go lets pending events run, that is after its first step.
template <class Action> void BetweenSteps(TMainForm& form, Action action) {
    // The call is queued on the form, so it must be posted before Go is clicked. It then runs
    // nested inside the click handler, which is why the actions may capture locals of the test by
    // reference. If Go took no step, the action could stay queued beyond those locals.
    QMetaObject::invokeMethod(&form, action, Qt::QueuedConnection);
}

// QVERIFY returns from this function only: when the name is not listed the failure is recorded and
// nothing is clicked, but the calling test runs on.
void Go(TMainForm& form, const std::string& name) {
    QVERIFY(ChooseItem(form, name));
    Click(form.ToolButtonGo);
}

} // namespace

// Qt Test runs the slots in the order they are declared, and a slot ending in _data supplies the
// rows for the slot of the same name. Each test builds its own World, so levels and positions do
// not carry over.
class GoTest : public QObject {
    Q_OBJECT

private slots:
    void sixStepWalkToATierFourPlace();
    void tierZeroPlaceFromLevelThreeWalksOut();
    void atTheTargetLevelGoOnlyRecentres();
    void tierZeroAtLevelZeroDoesNothing();
    void cornersOfTheWorldClamp();
    void tierFourAndTiersOutsideTheTableGoToLevelSix_data();
    void tierFourAndTiersOutsideTheTableGoToLevelSix();
    void equalNamesUseTheFirstInFileOrder();
    void emptyChoiceMatchesAnEmptyName();
    void zoomBetweenStepsContinuesFromTheNewLevel();
    void zoomLandingOnTheTargetEndsTheWalk();
    void secondGoBetweenSteps();
    void smallMapStopsTheWalkWithAMessage();
    void refusedPictureInTheMiddleStopsAtTheLevelBefore();
    void closingTheWindowDuringAWalkEndsIt(); // last: it ends the application
};

void GoTest::sixStepWalkToATierFourPlace() {
    World world({.Database = DatabaseRecord("Centre", 4, 0, 0)});
    TMainForm& form = world.Start();
    StepRecorder recorder(form);
    Go(form, "Centre");
    // Positions are the place's pixel less the reference point (165, 195), and maxima are the
    // picture's size less (330, 380). At level 4 the picture is 1320 × 1520 and the place is at
    // pixel (549, 955): positions (384, 760), maxima (990, 1140).
    const std::vector<Step> expected{
        {1, {109, 282}, {330, 380}, true},    {2, {201, 441}, {550, 633}, true},
        {3, {247, 521}, {660, 760}, true},    {4, {384, 760}, {990, 1140}, true},
        {5, {659, 1238}, {1650, 1900}, true}, {6, {934, 1715}, {2310, 2660}, true}};
    QCOMPARE(recorder.Steps, expected);
    QVERIFY2(recorder.Violations.isEmpty(), qPrintable(recorder.Violations.join('|')));
    QCOMPARE(StateOf(form), expected.back());
    SKARNEL_CHECK_VIEW(form);
    // The markers of level 6 are drawn: the place's box corner has the marker colour.
    const TPoint point = form.WorldToMap(0, 0);
    QVERIFY(HasMarkerColour(ShownPicture(form), point.x, point.y));
}

void GoTest::tierZeroPlaceFromLevelThreeWalksOut() {
    World world({.Database = DatabaseRecord("Capital", 0, 20000, 30000)});
    TMainForm& form = world.Start();
    ZoomTo(form, 3);
    StepRecorder recorder(form);
    Go(form, "Capital");
    QCOMPARE(recorder.Steps.size(), std::size_t{3});
    QCOMPARE(recorder.Steps[0].level, 2);
    QCOMPARE(recorder.Steps[1].level, 1);
    // Level 0 keeps the maxima of the level before it.
    QCOMPARE(recorder.Steps[2], (Step{0, {0, 0}, {330, 380}, false}));
    // Level 0 shows the 660 × 760 map at half size, at the origin, with nothing left to scroll.
    QCOMPARE(form.ImageMap->geometry(), QRect(0, 0, 330, 380));
}

void GoTest::atTheTargetLevelGoOnlyRecentres() {
    World world({.Database = DatabaseRecord("Keep", 3, 10000, -20000)});
    TMainForm& form = world.Start();
    ZoomTo(form, 5);
    // Moved to the origin first, so that centring has something to change. The expected positions,
    // about (726, 1368), lie well inside the maxima (1650, 1900), so they are compared without
    // clamping.
    ScrollTo(form, 0, 0);
    const std::uint64_t taken = form.ImageMap->LevelsTaken();
    Go(form, "Keep");
    QCOMPARE(form.ZoomIndex, 5);
    const TPoint point = form.WorldToMap(10000, -20000);
    QCOMPARE(form.ScrollBarH->Position(), point.x - 165);
    QCOMPARE(form.ScrollBarV->Position(), point.y - 195);
    QCOMPARE(form.ImageMap->LevelsTaken(), taken); // the picture is left as it was
    SKARNEL_CHECK_VIEW(form);
}

void GoTest::tierZeroAtLevelZeroDoesNothing() {
    World world({.Database = DatabaseRecord("Capital", 0, 20000, 30000)});
    TMainForm& form = world.Start();
    const std::uint64_t taken = form.ImageMap->LevelsTaken();
    Go(form, "Capital");
    // No step has set the maxima yet, so they are still the initial 100, unlike the (330, 380)
    // left behind by a walk down from level 1.
    QCOMPARE(StateOf(form), (Step{0, {0, 0}, {100, 100}, false}));
    QCOMPARE(form.ImageMap->LevelsTaken(), taken);
}

void GoTest::cornersOfTheWorldClamp() {
    World world({.Database = DatabaseRecord("Northwest", 4, -125000, 220000) +
                             DatabaseRecord("Southeast", 2, 175000, -130000)});
    TMainForm& form = world.Start();
    StepRecorder recorder(form);
    Go(form, "Northwest");
    QCOMPARE(recorder.Steps.size(), std::size_t{6});
    // The place is at pixel (0, 0) at each level, so centring asks for (-165, -195) and the bars
    // stop at 0.
    for (const Step& step : recorder.Steps)
        QCOMPARE(step.positions, QPoint(0, 0));
    QCOMPARE(form.WorldToMap(-125000, 220000), (TPoint{0, 0}));

    Click(form.ToolButtonZoomActual);
    Go(form, "Southeast");
    // The opposite corner is pixel (1320, 1520) at level 4. Centring asks for (1155, 1325), beyond
    // the maxima, so the positions end at the maxima.
    QCOMPARE(StateOf(form), (Step{4, {990, 1140}, {990, 1140}, true}));
    QCOMPARE(form.ImageMap->pos(), QPoint(-990, -1140));
}

void GoTest::tierFourAndTiersOutsideTheTableGoToLevelSix_data() {
    QTest::addColumn<int>("tier");
    QTest::newRow("tier -1") << -1;
    QTest::newRow("tier 7") << 7;
    QTest::newRow("tier 4") << 4;
}

void GoTest::tierFourAndTiersOutsideTheTableGoToLevelSix() {
    QFETCH(int, tier);
    World world({.Database = DatabaseRecord("Odd", tier, 0, 0)});
    TMainForm& form = world.Start();
    Go(form, "Odd");
    // A tier below the table is not treated as the nearest one: tier 0 leads to level 0, but -1
    // leads to level 6 just as 7 does.
    QCOMPARE(form.ZoomIndex, 6);
}

void GoTest::equalNamesUseTheFirstInFileOrder() {
    World world({.Database = DatabaseRecord("Twin", 1, 0, 0) + DatabaseRecord("Twin", 3, 100000, 100000)});
    TMainForm& form = world.Start();
    QCOMPARE(form.CBLoc->count(), 2);
    // The second row is the tier 3 place, whose own level would be 5. Ending at level 2 shows that
    // Go looks the place up by the chosen text and not by the row.
    form.CBLoc->setCurrentIndex(1);
    Click(form.ToolButtonGo);
    QCOMPARE(form.ZoomIndex, 2);
    form.CBLoc->setCurrentIndex(0);
    Click(form.ToolButtonGo);
    QCOMPARE(form.ZoomIndex, 2);
}

void GoTest::emptyChoiceMatchesAnEmptyName() {
    {
        World world({.Database = DatabaseRecord("Named", 1, 0, 0)});
        TMainForm& form = world.Start();
        QCOMPARE(form.CBLoc->currentIndex(), -1);
        Click(form.ToolButtonGo);
        QCOMPARE(form.ZoomIndex, 0);
    }
    // A name line of six characters or fewer gives an empty name.
    World world(
        {.Database = "[loc]\nname:\n-\n-\ntier: 1\n-\n-\npos:  0,0\n" + DatabaseRecord("Named", 4, 0, 0)});
    TMainForm& form = world.Start();
    QCOMPARE(form.CBLoc->currentIndex(), -1);
    Click(form.ToolButtonGo);
    // The nameless place has tier 1 and so leads to level 2; the named one would have led to level
    // 6. The level reached therefore tells which record matched.
    QCOMPARE(form.ZoomIndex, 2);
}

void GoTest::zoomBetweenStepsContinuesFromTheNewLevel() {
    World world({.Database = DatabaseRecord("Centre", 4, 0, 0)});
    TMainForm& form = world.Start();
    StepRecorder recorder(form);
    int levelSeen = -1;
    BetweenSteps(form, [&] {
        levelSeen = form.ZoomIndex;
        Click(form.ToolButtonZoomIn);
    });
    Go(form, "Centre");
    QCOMPARE(levelSeen, 1);
    // The zoom ran before level 1 was painted; the walk goes on from level 2.
    std::vector<int> levels;
    for (const Step& step : recorder.Steps)
        levels.push_back(step.level);
    // The five remaining levels are each painted once: the walk takes its next step from the level
    // it finds, not from the one it had set.
    QCOMPARE(levels, (std::vector<int>{2, 3, 4, 5, 6}));
    QCOMPARE(StateOf(form).positions, QPoint(934, 1715)); // centred on the place again
}

void GoTest::zoomLandingOnTheTargetEndsTheWalk() {
    World world({.Database = DatabaseRecord("Village", 1, 0, 0)});
    TMainForm& form = world.Start();
    QPoint atOne;
    BetweenSteps(form, [&] {
        atOne = Positions(form);
        Click(form.ToolButtonZoomIn);
    });
    Go(form, "Village");
    QCOMPARE(atOne, QPoint(109, 282));
    QCOMPARE(form.ZoomIndex, 2);
    // The walk ended at once, with the positions the zoom command set from the reference point
    // (109 + 165, 282 + 195): 274 × 4/3 − 165 = 200.3 and 477 × 4/3 − 195 = 441.0; re-centred
    // they would be (201, 441).
    QCOMPARE(StateOf(form).positions, QPoint(200, 441));
    SKARNEL_CHECK_VIEW(form);
}

void GoTest::secondGoBetweenSteps() {
    World world({.Database = DatabaseRecord("Far", 4, 0, 0) + DatabaseRecord("Near", 1, 50000, 50000)});
    TMainForm& form = world.Start();
    std::optional<Step> whenSecondEnded;
    // The second Go runs whole inside the first one's click. It starts at level 1, where the first
    // step left the view, and returns before the first walk goes on.
    BetweenSteps(form, [&] {
        Go(form, "Near");
        whenSecondEnded = StateOf(form);
    });
    Go(form, "Far");
    // Still empty if the queued action never ran, so this check must come before the value is
    // read.
    QVERIFY(whenSecondEnded);
    QCOMPARE(whenSecondEnded->level, 2);
    // (50000, 50000) at level 2 is pixel (513, 491): 175000 × 0.0022 × 4/3 = 513.3 and
    // 1013 − 180000 × 0.0021714286 × 4/3 = 491.9; centred, less the reference point (165, 195).
    QCOMPARE(whenSecondEnded->positions, QPoint(513 - 165, 491 - 195));
    // The first resumes from level 2 and finishes at its own place.
    QCOMPARE(StateOf(form), (Step{6, {934, 1715}, {2310, 2660}, true}));
}

void GoTest::smallMapStopsTheWalkWithAMessage() {
    World world({.Map = EncodeJpeg(200, 200, JpegKind::Colour, Stripes({{90, 90, 200}}, 10)),
                 .Database = DatabaseRecord("Tiny", 4, 0, 0)});
    TMainForm& form = world.Start();
    Go(form, "Tiny");
    // At level 1 the picture is 200 pixels wide, so the maximum would be 200 - 330 = -130, which
    // the scroll bar refuses. The level, the picture and the enabled bars are already in place by
    // then, while the maximum keeps its initial 100.
    QCOMPARE(world.Errors.Messages, QStringList{QStringLiteral("Scrollbar property out of range.")});
    QCOMPARE(form.ZoomIndex, 1);
    QCOMPARE(form.ImageMap->size(), QSize(200, 200));
    QVERIFY(form.ScrollBarH->Enabled() && form.ScrollBarV->Enabled());
    QCOMPARE(form.ScrollBarH->Max(), 100);
}

void GoTest::refusedPictureInTheMiddleStopsAtTheLevelBefore() {
    // A tier-2 place is marked at level 4, the tier-4 place only from level 6.
    World world(
        {.Database = DatabaseRecord("Centre", 4, 0, 0) + DatabaseRecord("Crossing", 2, 50000, 50000)});
    TMainForm& form = world.Start();
    // 660 × 27 by 760 × 27 at 3 bytes a pixel is just over the limit of 1 GiB a picture.
    form.ZoomFactors[5] = 27.0f;
    const Step levelFour{4, {384, 760}, {990, 1140}, true};
    // The first round walks up to level 4 and is refused at level 5; the second starts at level 4
    // and is refused at its first step. Both must leave the same view and give one message.
    for (int attempt = 0; attempt < 2; ++attempt) {
        Go(form, "Centre");
        // The picture would take 17820 × 20520 × 3 = 1,096,999,200 bytes, against a limit of
        // 1,073,741,824.
        QCOMPARE(world.Errors.Take(), QStringList{QStringLiteral(
                                          "Not enough memory for a picture of 17820 \u00D7 20520 pixels.")});
        QCOMPARE(StateOf(form), levelFour);
        QCOMPARE(form.ImageMap->size(), QSize(1320, 1520));
        SKARNEL_CHECK_VIEW(form);
        const TPoint crossing = form.WorldToMap(50000, 50000);
        QVERIFY(HasMarkerColour(ShownPicture(form), crossing.x, crossing.y));
        const TPoint centre = form.WorldToMap(0, 0);
        // With the tier 2 marker present and the tier 4 marker absent, the picture shown carries
        // the markers of level 4, not those of the level the walk was heading for.
        QVERIFY(!HasMarkerColour(ShownPicture(form), centre.x, centre.y));
    }
}

void GoTest::closingTheWindowDuringAWalkEndsIt() {
    World world({.Database = DatabaseRecord("Centre", 4, 0, 0)});
    TMainForm& form = world.Start();
    // The window closes inside Go's own click handler, and the form is still read afterwards, so
    // closing must hide it without destroying it.
    BetweenSteps(form, [&] { form.close(); });
    Go(form, "Centre");
    QVERIFY(TApplication::Instance()->Terminated());
    QCOMPARE(form.ZoomIndex, 1); // nothing after the step during which the window went
    QVERIFY(!form.isVisible());
}

SKARNEL_WIDGET_TEST_MAIN(GoTest)
#include "tst_go.moc"
