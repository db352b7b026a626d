// Random use of the whole window: a seeded generator picks user actions from a table (tool buttons,
// every way of working the bars (mouse buttons, context menu, keys), drags, wheel turns with and without
// Shift, keypad keys, list choices, Go) and sends them as real events; after every event the view must be
// consistent and no error box may show. A failure names the seed, the action and the event;
// SKARNEL_RANDOM_SEED=<seed> replays that run alone.
#include "MainFormFixture.h"
#include "ScrollBarActions.h"

#include <QtTest>

#include <functional>
#include <random>

using namespace skarnel;
using namespace skarnel::test;

namespace {

constexpr int ActionsPerSeed = 1200; // about 2,000 events
const unsigned DefaultSeeds[] = {1, 2, 3, 20261216};

// The smallest map that fills the viewport at level 0; odd seeds use a greyscale one, which runs
// the 8-bit kernels (and three times faster).
std::vector<std::uint8_t> MapFor(unsigned seed) {
    if (seed % 2 == 0) return StandardMapJpeg();
    return EncodeJpeg(660, 760, JpegKind::Greyscale, [](int x, int y) {
        const auto v = static_cast<std::uint8_t>((x * 3 + y * 5) / 7);
        return Rgb{v, v, v};
    });
}

// Places spread over the 660 × 760 map, some sharing a name, so that Go lands anywhere.
std::string Places() {
    std::string records;
    const struct {
        const char* name;
        int tier, x, y;
    } places[] = {{"Harbour", 0, 0, 0},
                  {"Northwatch", 1, -40000, 90000},
                  {"Eastmarch", 2, 95000, 20000},
                  {"Southfold", 3, 10000, -99000},
                  {"Westmere", 4, -99000, -50000},
                  {"Harbour", 2, 50000, 50000},
                  {"Corner", 1, 110000, 110000}};
    for (const auto& p : places)
        records += DatabaseRecord(p.name, p.tier, p.x, p.y);
    return records;
}

QString Violation(const TMainForm& form);

// Sends the actions' events; after each one the view is checked, and the first fault is kept with
// the number of the event that caused it.
struct Driver {
    Driver(TMainForm& f, ErrorLog& e, std::mt19937& r) : form(f), errors(e), random(r) {}

    TMainForm& form;
    ErrorLog& errors;
    std::mt19937& random;
    int event = 0;
    QString fault;

    void Sent() {
        ++event;
        if (!fault.isEmpty()) return;
        fault = Violation(form);
        if (const QStringList messages = errors.Take(); fault.isEmpty() && !messages.isEmpty())
            fault = QStringLiteral("error box: ") + messages.join(u' ');
        if (!fault.isEmpty())
            fault = QStringLiteral("event %1, level %2: %3").arg(event).arg(form.ZoomIndex).arg(fault);
    }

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
        QTest::mouseClick(bar, Qt::LeftButton, {},
                          horizontal ? QPoint(along, across) : QPoint(across, along));
        Sent();
    }

    void Drag() {
        QTest::mousePress(form.ImageMap, Qt::LeftButton, {}, PicturePoint());
        Sent();
        for (int moves = Uniform(1, 4); moves > 0; --moves) {
            QTest::mouseMove(form.ImageMap, PicturePoint());
            Sent();
        }
        QTest::mouseRelease(form.ImageMap, Qt::LeftButton, {}, PicturePoint());
        Sent();
    }

    void Wheel(QWidget* target, bool shift) {
        if (shift) {
            QTest::keyPress(&form, Qt::Key_Shift);
            Sent();
        }
        SendWheel(*target, Coin() ? 120 : -120, shift ? Qt::ShiftModifier : Qt::NoModifier);
        Sent();
        if (shift) {
            QTest::keyRelease(&form, Qt::Key_Shift, Qt::ShiftModifier);
            Sent();
        }
    }

    void Keypad(Qt::Key key) {
        const Qt::KeyboardModifiers modifiers =
            Qt::KeypadModifier | (Coin() ? Qt::ShiftModifier : Qt::NoModifier);
        QTest::keyClick(&form, key, modifiers);
        Sent();
    }

    // Any of the ways a user works a bar, on either bar. A disabled bar (level 0) opens no menu;
    // what the helper says about that is not a fault of the window, the view check is.
    void WorkBar() {
        const auto& barActions = AllBarActions();
        const BarAction action =
            barActions[static_cast<std::size_t>(Uniform(0, static_cast<int>(barActions.size()) - 1))];
        PerformBarAction(Coin() ? *form.ScrollBarH : *form.ScrollBarV, action);
        Sent();
    }

    void Click(QWidget* button) {
        QTest::mouseClick(button, Qt::LeftButton);
        Sent();
    }

    void Choose() {
        if (form.CBLoc->count() > 0) form.CBLoc->setCurrentIndex(Uniform(0, form.CBLoc->count() - 1));
        Sent();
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
        {"click zoom in", 3, [](Driver& d) { d.Click(d.form.ToolButtonZoomIn); }},
        {"click zoom out", 3, [](Driver& d) { d.Click(d.form.ToolButtonZoomOut); }},
        {"click zoom actual", 1, [](Driver& d) { d.Click(d.form.ToolButtonZoomActual); }},
        {"click Go", 2, [](Driver& d) { d.Click(d.form.ToolButtonGo); }},
        {"choose a place", 2, [](Driver& d) { d.Choose(); }},
        {"choose a place by key", 1,
         [](Driver& d) {
             QTest::keyClick(d.form.CBLoc, d.Coin() ? Qt::Key_Down : Qt::Key_Up);
             d.Sent();
         }},
        {"left click on the horizontal bar", 4, [](Driver& d) { d.ClickBar(d.form.ScrollBarH); }},
        {"left click on the vertical bar", 4, [](Driver& d) { d.ClickBar(d.form.ScrollBarV); }},
        {"work a bar (any button, its menu, its keys)", 4, [](Driver& d) { d.WorkBar(); }},
        {"drag the map", 4, [](Driver& d) { d.Drag(); }},
        {"wheel over the map", 3, [](Driver& d) { d.Wheel(d.form.ImageMap, false); }},
        {"Shift+wheel over the map", 3, [](Driver& d) { d.Wheel(d.form.ImageMap, true); }},
        {"wheel over a bar", 1,
         [](Driver& d) { d.Wheel(d.Coin() ? d.form.ScrollBarH : d.form.ScrollBarV, d.Coin()); }},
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
            return QStringLiteral("level 0 with the picture at (%1, %2)")
                .arg(form.ImageMap->x())
                .arg(form.ImageMap->y());
        if (form.ScrollBarH->Enabled() || form.ScrollBarV->Enabled())
            return QStringLiteral("level 0 with a bar enabled");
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
    World world({.Map = MapFor(seed), .Database = Places()});
    TMainForm& form = world.Start();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(world.Errors.Messages, QStringList());

    const auto& actions = Actions();
    std::vector<int> weights;
    for (const Action& a : actions)
        weights.push_back(a.weight);
    std::mt19937 random(seed);
    std::discrete_distribution<std::size_t> pick(weights.begin(), weights.end());
    Driver driver(form, world.Errors, random);
    std::vector<int> levelsSeen(7, 0);
    for (int action = 1; action <= ActionsPerSeed && driver.fault.isEmpty(); ++action) {
        const Action& chosen = actions[pick(random)];
        chosen.run(driver);
        QVERIFY2(driver.fault.isEmpty(), qPrintable(QStringLiteral("seed %1, action %2 (%3), %4")
                                                        .arg(seed)
                                                        .arg(action)
                                                        .arg(QString::fromUtf8(chosen.name))
                                                        .arg(driver.fault)));
        if (form.ZoomIndex >= 0 && form.ZoomIndex <= 6) ++levelsSeen[form.ZoomIndex];
    }
    // The walk must have gone through every level, or it tested less than it claims.
    for (int level = 0; level <= 6; ++level)
        QVERIFY2(levelsSeen[level] > 0,
                 qPrintable(QStringLiteral("seed %1 never reached level %2").arg(seed).arg(level)));
}

SKARNEL_WIDGET_TEST_MAIN(RandomEventsTest)

#include "tst_random_events.moc"
