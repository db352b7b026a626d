// Random use of the whole window: a seeded generator picks user actions from a table (tool buttons,
// clicks on the bars, drags, wheel turns with and without Shift, keypad keys, list choices, Go) and
// sends them as real events; after every event the view must be consistent. A failure names the
// seed and the event, and SKARNEL_RANDOM_SEED=<seed> replays that run alone.
#include "MainFormFixture.h"

#include <QtTest>

#include <functional>
#include <random>

using namespace skarnel;
using namespace skarnel::test;

namespace {

constexpr int EventsPerSeed = 2500;
const unsigned DefaultSeeds[] = {1, 2, 3, 20261216};

// Places spread over the 660 × 760 map, some sharing a name, so that Go lands anywhere.
std::string Places() {
    std::string records;
    const struct {
        const char* name;
        int tier, x, y;
    } places[] = {{"Harbour", 0, 0, 0},      {"Northwatch", 1, -40000, 90000}, {"Eastmarch", 2, 95000, 20000},
                  {"Southfold", 3, 10000, -99000}, {"Westmere", 4, -99000, -50000}, {"Harbour", 2, 50000, 50000},
                  {"Corner", 1, 110000, 110000}};
    for (const auto& p : places)
        records += DatabaseRecord(p.name, p.tier, p.x, p.y);
    return records;
}

struct Driver {
    TMainForm& form;
    std::mt19937& random;

    int Uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }
    bool Coin() { return Uniform(0, 1) == 1; }

    // A point of the viewport, in the picture's own coordinates (it may lie off the picture).
    QPoint PicturePoint() {
        const QWidget* viewport = form.ImageMap->parentWidget();
        const QPoint inViewport(Uniform(0, viewport->width() - 1), Uniform(0, viewport->height() - 1));
        return inViewport - form.ImageMap->pos();
    }

    void ClickBar(TScrollBar* bar) {
        const bool horizontal = bar->width() > bar->height();
        const int along = Uniform(0, (horizontal ? bar->width() : bar->height()) - 1);
        const int across = (horizontal ? bar->height() : bar->width()) / 2;
        QTest::mouseClick(bar, Qt::LeftButton, {}, horizontal ? QPoint(along, across) : QPoint(across, along));
    }

    void Drag() {
        QTest::mousePress(form.ImageMap, Qt::LeftButton, {}, PicturePoint());
        for (int moves = Uniform(1, 4); moves > 0; --moves)
            QTest::mouseMove(form.ImageMap, PicturePoint());
        QTest::mouseRelease(form.ImageMap, Qt::LeftButton, {}, PicturePoint());
    }

    void Wheel(QWidget* target, bool shift) {
        if (shift) QTest::keyPress(&form, Qt::Key_Shift);
        SendWheel(*target, Coin() ? 120 : -120, shift ? Qt::ShiftModifier : Qt::NoModifier);
        if (shift) QTest::keyRelease(&form, Qt::Key_Shift, Qt::ShiftModifier);
    }

    void Keypad(Qt::Key key) {
        const Qt::KeyboardModifiers modifiers = Qt::KeypadModifier | (Coin() ? Qt::ShiftModifier : Qt::NoModifier);
        QTest::keyClick(&form, key, modifiers);
    }

    void Choose() {
        if (form.CBLoc->count() > 0) form.CBLoc->setCurrentIndex(Uniform(0, form.CBLoc->count() - 1));
    }
};

// The actions and how often each is picked. New kinds of input go here as rows.
struct Action {
    const char* name;
    int weight;
    std::function<void(Driver&)> run;
};

const std::vector<Action>& Actions() {
    static const std::vector<Action> actions = {
        {"click zoom in", 3, [](Driver& d) { QTest::mouseClick(d.form.ToolButtonZoomIn, Qt::LeftButton); }},
        {"click zoom out", 3, [](Driver& d) { QTest::mouseClick(d.form.ToolButtonZoomOut, Qt::LeftButton); }},
        {"click zoom actual", 1, [](Driver& d) { QTest::mouseClick(d.form.ToolButtonZoomActual, Qt::LeftButton); }},
        {"click Go", 2, [](Driver& d) { QTest::mouseClick(d.form.ToolButtonGo, Qt::LeftButton); }},
        {"choose a place", 2, [](Driver& d) { d.Choose(); }},
        {"choose a place by key", 1,
         [](Driver& d) { QTest::keyClick(d.form.CBLoc, d.Coin() ? Qt::Key_Down : Qt::Key_Up); }},
        {"left click on the horizontal bar", 4, [](Driver& d) { d.ClickBar(d.form.ScrollBarH); }},
        {"left click on the vertical bar", 4, [](Driver& d) { d.ClickBar(d.form.ScrollBarV); }},
        {"drag the map", 4, [](Driver& d) { d.Drag(); }},
        {"wheel over the map", 3, [](Driver& d) { d.Wheel(d.form.ImageMap, false); }},
        {"Shift+wheel over the map", 3, [](Driver& d) { d.Wheel(d.form.ImageMap, true); }},
        {"wheel over a bar", 1, [](Driver& d) { d.Wheel(d.Coin() ? d.form.ScrollBarH : d.form.ScrollBarV, d.Coin()); }},
        {"keypad plus", 3, [](Driver& d) { d.Keypad(Qt::Key_Plus); }},
        {"keypad minus", 3, [](Driver& d) { d.Keypad(Qt::Key_Minus); }},
    };
    return actions;
}

// An empty text when the view is consistent.
QString Violation(const TMainForm& form) {
    if (QString bars = ViewInvariantViolation(form); !bars.isEmpty()) return bars;
    if (form.ZoomIndex < 0 || form.ZoomIndex > 6) return QStringLiteral("ZoomIndex %1").arg(form.ZoomIndex);
    if (form.ZoomIndex == 0) {
        if (form.ImageMap->pos() != QPoint(0, 0))
            return QStringLiteral("level 0 with the picture at (%1, %2)").arg(form.ImageMap->x()).arg(form.ImageMap->y());
        if (form.ScrollBarH->Enabled() || form.ScrollBarV->Enabled()) return QStringLiteral("level 0 with a bar enabled");
    }
    return {};
}

} // namespace

class RandomEventsTest : public QObject {
    Q_OBJECT

private slots:
    void viewStaysConsistent_data();
    void viewStaysConsistent();
};

void RandomEventsTest::viewStaysConsistent_data() {
    QTest::addColumn<unsigned>("seed");
    if (const QByteArray replay = qgetenv("SKARNEL_RANDOM_SEED"); !replay.isEmpty()) {
        QTest::newRow("replay") << replay.toUInt();
        return;
    }
    for (unsigned seed : DefaultSeeds)
        QTest::addRow("seed %u", seed) << seed;
}

void RandomEventsTest::viewStaysConsistent() {
    QFETCH(unsigned, seed);
    World world({.Database = Places()});
    TMainForm& form = world.Start();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(world.Errors.Messages, QStringList());

    const auto& actions = Actions();
    std::vector<int> weights;
    for (const Action& a : actions)
        weights.push_back(a.weight);
    std::mt19937 random(seed);
    std::discrete_distribution<std::size_t> pick(weights.begin(), weights.end());
    Driver driver{form, random};
    for (int event = 1; event <= EventsPerSeed; ++event) {
        const Action& action = actions[pick(random)];
        action.run(driver);
        const QString violation = Violation(form);
        const QStringList errors = world.Errors.Take();
        const QString where = QStringLiteral("seed %1, event %2 (%3), level %4: ")
                                  .arg(seed)
                                  .arg(event)
                                  .arg(QString::fromUtf8(action.name))
                                  .arg(form.ZoomIndex);
        QVERIFY2(violation.isEmpty(), qPrintable(where + violation));
        QVERIFY2(errors.isEmpty(), qPrintable(where + errors.join(u' ')));
    }
}

SKARNEL_WIDGET_TEST_MAIN(RandomEventsTest)

#include "tst_random_events.moc"
