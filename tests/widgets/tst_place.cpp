// --place: the window started with a place name ends where choosing the place in the list and
// pressing Go takes it, step for step; a name that is not in the list leaves the window as it opens.
#include "MainFormFixture.h"

#include "program/OpenAtPlace.h"

#include <QtTest>

using namespace skarnel;
using namespace skarnel::test;

namespace {

struct View {
    int level = 0;
    QPoint positions;
    QPoint maxima;
    bool enabled = false;
    QRect image;
    int listIndex = -1;
    std::vector<QSize> steps;
    TBitmap picture;
};

// Records the picture's size each time it changes: the steps of a walk, whatever gets painted
// between them (resizing is immediate, painting waits for the screen).
class StepRecorder : public QObject {
public:
    explicit StepRecorder(TMainForm& form) { form.ImageMap->installEventFilter(this); }
    std::vector<QSize> Sizes;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Resize) Sizes.push_back(static_cast<QResizeEvent*>(event)->size());
        return false;
    }
};

View ViewOf(const TMainForm& form, const StepRecorder& recorder) {
    return {form.ZoomIndex,
            Positions(form),
            {form.ScrollBarH->Max(), form.ScrollBarV->Max()},
            form.ScrollBarH->Enabled() && form.ScrollBarV->Enabled(),
            form.ImageMap->geometry(),
            form.CBLoc->currentIndex(),
            recorder.Sizes,
            ShownPicture(form)};
}

// One place of each tier; the tier-3 place lies in a corner of the world, where the bars clamp, and
// the tier-4 name is not text in UTF-8.
const std::string Places = DatabaseRecord("Capital", 0, 20000, 30000) +
                           DatabaseRecord("Town", 1, -50000, 100000) +
                           DatabaseRecord("Village", 2, 100000, -80000) +
                           DatabaseRecord("Camp", 3, 174000, 219000) + DatabaseRecord("Caf\xe9", 4, 0, 0);

// Starts the window as main() does for `--place name`; returns once the start-up has gone there.
TMainForm& StartAt(World& world, const QByteArray& name, std::vector<std::string>& lines,
                   std::unique_ptr<StepRecorder>& recorder) {
    bool done = false;
    TMainForm& form = world.Start([&](TMainForm& window) {
        OpenAtPlace(window, name, [&lines](const std::string& line) { lines.push_back(line); });
        window.WhenStarted([&done] { done = true; });
    });
    recorder = std::make_unique<StepRecorder>(form);
    [&] { QTRY_VERIFY(done); }();
    return form;
}

} // namespace

class PlaceTest : public QObject {
    Q_OBJECT

private slots:
    void endsAsGoByTheList_data();
    void endsAsGoByTheList();
    void unknownNameLeavesTheWindowAsItOpens_data();
    void unknownNameLeavesTheWindowAsItOpens();
};

void PlaceTest::endsAsGoByTheList_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("level");
    QTest::newRow("tier 0") << QByteArray("Capital") << 0;
    QTest::newRow("tier 1") << QByteArray("Town") << 2;
    QTest::newRow("tier 2") << QByteArray("Village") << 4;
    QTest::newRow("tier 3, in a corner") << QByteArray("Camp") << 5;
    QTest::newRow("tier 4, a name in another encoding") << QByteArray("Caf\xe9") << 6;
}

void PlaceTest::endsAsGoByTheList() {
    QFETCH(QByteArray, name);
    QFETCH(int, level);
    View byList;
    {
        World world({.Database = Places});
        TMainForm& form = world.Start();
        StepRecorder recorder(form);
        QVERIFY(ChooseItem(form, name.toStdString()));
        Click(form.ToolButtonGo);
        byList = ViewOf(form, recorder);
        QVERIFY(world.Errors.Messages.isEmpty());
    }
    QCOMPARE(byList.level, level);
    // Level by level: the width, then the height of each level's picture.
    QCOMPARE(byList.steps.size(), std::size_t(2 * level));

    World world({.Database = Places});
    std::vector<std::string> lines;
    std::unique_ptr<StepRecorder> recorder;
    TMainForm& form = StartAt(world, name, lines, recorder);
    const View byOption = ViewOf(form, *recorder);
    QVERIFY(lines.empty());
    QVERIFY(world.Errors.Messages.isEmpty());
    QCOMPARE(byOption.level, byList.level);
    QCOMPARE(byOption.positions, byList.positions);
    QCOMPARE(byOption.maxima, byList.maxima);
    QCOMPARE(byOption.enabled, byList.enabled);
    QCOMPARE(byOption.image, byList.image);
    QCOMPARE(byOption.listIndex, byList.listIndex);
    QCOMPARE(form.CBLoc->Text(), name.toStdString());
    QCOMPARE(byOption.steps, byList.steps);
    QVERIFY(byOption.picture == byList.picture);
    SKARNEL_CHECK_VIEW(form);
}

void PlaceTest::unknownNameLeavesTheWindowAsItOpens_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("message"); // before PrintErrorLine's prefix and escaping
    QTest::newRow("no such place") << QByteArray("Nowhere") << QByteArray("no place named 'Nowhere'");
    QTest::newRow("case differs") << QByteArray("capital") << QByteArray("no place named 'capital'");
    QTest::newRow("trailing space") << QByteArray("Town ") << QByteArray("no place named 'Town '");
    QTest::newRow("the same letters in UTF-8")
        << QByteArray("Caf\xc3\xa9") << QByteArray("no place named 'Caf\xc3\xa9'");
}

void PlaceTest::unknownNameLeavesTheWindowAsItOpens() {
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, message);
    World world({.Database = Places});
    std::vector<std::string> lines;
    std::unique_ptr<StepRecorder> recorder;
    TMainForm& form = StartAt(world, name, lines, recorder);
    QCOMPARE(lines, std::vector<std::string>{message.toStdString()});
    QVERIFY(world.Errors.Messages.isEmpty());
    QCOMPARE(form.ZoomIndex, 0);
    QCOMPARE(Positions(form), QPoint(0, 0));
    QVERIFY(!form.ScrollBarH->Enabled() && !form.ScrollBarV->Enabled());
    QCOMPARE(form.CBLoc->currentIndex(), -1);
    QCOMPARE(form.CBLoc->count(), 5);
    QVERIFY(!TApplication::Instance()->Terminated());
}

SKARNEL_WIDGET_TEST_MAIN(PlaceTest)
#include "tst_place.moc"
