// The place list as people read it: the order after start-up written out by hand, the same under
// every locale, the one-pass fill giving the list that one insert after another gives (and a long
// list sorted during start-up giving the same), and Go still finding the exact bytes of the chosen
// name.
#include "MainFormFixture.h"

#include <QLocale>
#include <QtTest>

#include <clocale>
#include <random>

using namespace skarnel;
using namespace skarnel::test;

namespace {

// Names in file order, with a tier each so that Go tells equal-looking records apart. One is
// Windows-1252 bytes, shown as the same text as its UTF-8 twin.
struct Record {
    const char* bytes;
    int tier;
};
const Record FileOrder[] = {
    {"Zephyr", 0},          {"\xC3\xA9meraude", 0}, // émeraude
    {"Hollins", 0},         {"ember", 0},
    {"Portal", 0},          {"Emeraude", 1},
    {"\xC9meraude", 3}, // Émeraude in Windows-1252
    {"Hollin's Rest", 0},   {"Eagle", 0},
    {"Port Quillon", 0},    {"\xC3\x98ster Vale", 0}, // Øster Vale
    {"Oster Vale", 0},      {"emeraude", 2},
    {"Ostend", 0},          {"Zephyr", 0},
    {"Fort 10", 0},         {"Fort 9", 0},
    {"\xC3\x89meraude", 4}, // Émeraude
};

// The list as a reader expects it: case ignored, the accented words after the plain ones of the
// same letters and before the next letter, equal words in file order.
const char* const ExpectedBytes[] = {
    "Eagle",           "ember",
    "Emeraude",        "emeraude",
    "\xC3\xA9meraude", "\xC9meraude",
    "\xC3\x89meraude", "Fort 10",
    "Fort 9",          "Hollin's Rest",
    "Hollins",         "Ostend",
    "Oster Vale",      "\xC3\x98ster Vale",
    "Port Quillon",    "Portal",
    "Zephyr",          "Zephyr",
};

std::string Database() {
    std::string db;
    for (const Record& r : FileOrder)
        db += DatabaseRecord(r.bytes, r.tier, 0, 0);
    return db;
}

std::vector<std::string> Bytes(const TComboBox& list) {
    std::vector<std::string> items;
    for (int i = 0; i < list.count(); ++i)
        items.push_back(list.ItemBytes(i));
    return items;
}

std::vector<std::string> Expected() {
    return {std::begin(ExpectedBytes), std::end(ExpectedBytes)};
}

std::vector<std::string> FileNames() {
    std::vector<std::string> names;
    for (const Record& r : FileOrder)
        names.emplace_back(r.bytes);
    return names;
}

} // namespace

class PlaceListTest : public QObject {
    Q_OBJECT

private slots:
    void listedInReadingOrderAfterStartUp();
    void sameOrderUnderEveryLocale();
    void goFindsTheExactBytesOfTheChoice_data();
    void goFindsTheExactBytesOfTheChoice();
    void oneFillEqualsOneInsertAfterAnother();
    void longListSortedBesideTheMarkers();
};

void PlaceListTest::listedInReadingOrderAfterStartUp() {
    World world({.Database = Database()});
    TMainForm& form = world.Start();
    QCOMPARE(Bytes(*form.CBLoc), Expected());
    // What is shown: the Windows-1252 name reads like its UTF-8 twin.
    QCOMPARE(form.CBLoc->itemText(5), QStringLiteral("\u00C9meraude"));
    QCOMPARE(form.CBLoc->itemText(6), QStringLiteral("\u00C9meraude"));
    QCOMPARE(form.CBLoc->currentIndex(), -1);
    QCOMPARE(form.Locations.front()->Name, std::string("Zephyr")); // the records keep file order
}

void PlaceListTest::sameOrderUnderEveryLocale() {
    const QLocale previous;
    const std::string previousC = std::setlocale(LC_ALL, nullptr);
    for (const char* name : {"C", "en_US", "sv_SE", "tr_TR", "de_DE", "fr_FR"}) {
        QLocale::setDefault(QLocale(QString::fromLatin1(name)));
        std::setlocale(LC_ALL, name); // may be missing on this machine: the C library then keeps its own
        TComboBox list;
        list.AddItems(FileNames());
        QVERIFY2(Bytes(list) == Expected(), name);
    }
    QLocale::setDefault(previous);
    std::setlocale(LC_ALL, previousC.c_str());
}

void PlaceListTest::goFindsTheExactBytesOfTheChoice_data() {
    QTest::addColumn<QByteArray>("choice");
    QTest::addColumn<int>("level");
    // Equal in the list's order, different bytes: each finds its own record.
    QTest::newRow("Emeraude") << QByteArray("Emeraude") << 2;
    QTest::newRow("emeraude") << QByteArray("emeraude") << 4;
    QTest::newRow("Windows-1252 Emeraude") << QByteArray("\xC9meraude") << 5;
    QTest::newRow("UTF-8 Emeraude") << QByteArray("\xC3\x89meraude") << 6;
}

void PlaceListTest::goFindsTheExactBytesOfTheChoice() {
    QFETCH(QByteArray, choice);
    QFETCH(int, level);
    World world({.Database = Database()});
    TMainForm& form = world.Start();
    QVERIFY(ChooseItem(form, choice.toStdString()));
    QTest::mouseClick(form.ToolButtonGo, Qt::LeftButton);
    QCOMPARE(form.ZoomIndex, level);
}

void PlaceListTest::oneFillEqualsOneInsertAfterAnother() {
    // Names drawn with repeats, case and accent variants, so that equal keys are common.
    const std::vector<std::string> pool = {
        "Ostend", "ostend", "\xC3\x98stend", "Ostend ",  "Mill",     "mill",   "M\xC3\xAFll", "Mil",  "",
        " ",      "Zed",    "\xC9meraude",   "emeraude", "Emeraude", "Fort 9", "Fort-9",      "Fort9"};
    std::mt19937 random(20261216);
    std::vector<std::string> names;
    for (int i = 0; i < 400; ++i)
        names.push_back(pool[random() % pool.size()]);

    TComboBox oneByOne;
    for (const std::string& name : names)
        oneByOne.AddItem(name);
    QCOMPARE(oneByOne.currentIndex(), -1);

    TComboBox once;
    once.AddItems(names);
    QCOMPARE(Bytes(once), Bytes(oneByOne));
    QCOMPARE(once.currentIndex(), -1);

    // Into a list that has items and a choice: the same list, the choice kept.
    TComboBox twice;
    const std::vector<std::string> first(names.begin(), names.begin() + 150);
    const std::vector<std::string> rest(names.begin() + 150, names.end());
    twice.AddItems(first);
    twice.setCurrentIndex(40);
    const std::string chosen = twice.Text();
    // The chosen item is the k-th of its equals before and after: the very item, not a twin.
    const auto twinsBefore = [&] {
        const std::vector<std::string> items = Bytes(twice);
        return std::count(items.begin(), items.begin() + twice.currentIndex(), chosen);
    };
    const auto k = twinsBefore();
    twice.AddItems(rest);
    QCOMPARE(Bytes(twice), Bytes(oneByOne));
    QCOMPARE(twice.Text(), chosen);
    QCOMPARE(twinsBefore(), k);
}

// A database long enough for its list to be sorted while the markers are drawn: after start-up the
// list is the one a single fill gives, nothing is chosen, and Go finds a name from it.
void PlaceListTest::longListSortedBesideTheMarkers() {
    std::string db;
    std::vector<std::string> names;
    for (int round = 0; round < 90; ++round)
        for (const Record& r : FileOrder) {
            db += DatabaseRecord(r.bytes, r.tier, 1000 * round, -500 * round);
            names.emplace_back(r.bytes);
        }
    World world({.Database = db});
    TMainForm& form = world.Start();
    TComboBox reference;
    reference.AddItems(names);
    QCOMPARE(form.CBLoc->count(), static_cast<int>(names.size()));
    QCOMPARE(Bytes(*form.CBLoc), Bytes(reference));
    QCOMPARE(form.CBLoc->currentIndex(), -1);
    QVERIFY(world.Errors.Messages.isEmpty());
    QVERIFY(ChooseItem(form, "\xC9meraude"));
    QTest::mouseClick(form.ToolButtonGo, Qt::LeftButton);
    QCOMPARE(form.ZoomIndex, 5);
}

SKARNEL_WIDGET_TEST_MAIN(PlaceListTest)
#include "tst_placelist.moc"
