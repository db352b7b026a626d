// The error box: every message, however long its words, keeps its exact text and fits the screen;
// one narrower than half the screen stands on one line.
#include "widgets/Application.h"
#include "widgets/ErrorBox.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFontMetricsF>
#include <QPushButton>
#include <QScreen>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QtTest>

using namespace skarnel;

class ErrorBoxTest : public QObject {
    Q_OBJECT

private slots:
    void fitsTheScreenWithTheTextUnchanged_data();
    void fitsTheScreenWithTheTextUnchanged();
    void standsOnOneLineUpToHalfTheScreen_data();
    void standsOnOneLineUpToHalfTheScreen();
    void okClosesTheBox();
};

namespace {

// Why the view does not show every line of its text whole (a line cut off at the side, lines hidden
// below), or nothing when it does.
QString HiddenText(const QTextEdit& message) {
    const QTextLayout* layout = message.document()->firstBlock().layout();
    for (int i = 0; i < layout->lineCount(); ++i)
        if (layout->lineAt(i).naturalTextWidth() > message.viewport()->width())
            return QStringLiteral("line %1 is cut off").arg(i);
    if (message.document()->size().height() > message.viewport()->height())
        return QStringLiteral("lines are hidden below the view");
    return {};
}

int HalfScreenWidth() {
    return QGuiApplication::primaryScreen()->availableGeometry().width() / 2;
}

// Width of a one-line text in the text view's font.
qreal TextWidth(const QString& text) {
    return QFontMetricsF(QApplication::font("QTextEdit")).horizontalAdvance(text);
}

} // namespace

void ErrorBoxTest::fitsTheScreenWithTheTextUnchanged_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("wraps");
    QTest::newRow("short") << QStringLiteral("JPEG error #53.") << false;
    QTest::newRow("254-digit value")
        << ErrorBoxText(QStringLiteral("'%1' is not a valid integer value").arg(QString(254, u'9'))) << true;
    QTest::newRow("many words") << QStringLiteral("Cannot open file %1.").arg(QString("world ").repeated(80))
                                << true;
    QTest::newRow("long name")
        << ErrorBoxText(QStringLiteral("Cannot open file /%1/bigmap.jpg").arg(QString(600, u'\u00E9')))
        << true;
}

void ErrorBoxTest::fitsTheScreenWithTheTextUnchanged() {
    QFETCH(QString, text);
    QFETCH(bool, wraps);
    const std::unique_ptr<QDialog> box = MakeErrorBox(QStringLiteral("Skarnel"), text);
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    const QRect screen = box->screen()->availableGeometry();
    QVERIFY2(box->frameGeometry().width() <= screen.width(),
             qPrintable(QStringLiteral("box %1 wide on a screen of %2")
                            .arg(box->frameGeometry().width())
                            .arg(screen.width())));
    QVERIFY(box->frameGeometry().height() <= screen.height());
    QCOMPARE(box->windowTitle(), QStringLiteral("Skarnel"));

    auto* message = box->findChild<QTextEdit*>(QStringLiteral("ErrorBoxText"));
    QVERIFY(message);
    QCOMPARE(message->toPlainText(), text);
    const QTextLayout* layout = message->document()->firstBlock().layout();
    QVERIFY(layout->lineCount() >= 1);
    QCOMPARE(layout->lineCount() > 1, wraps);
    QCOMPARE(HiddenText(*message), QString());
    box->close();
}

void ErrorBoxTest::standsOnOneLineUpToHalfTheScreen_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("lines");
    QTest::newRow("short") << QStringLiteral("'3x' is not a valid integer value.") << 1;
    QTest::newRow("short, no space to spare") << QStringLiteral("Scrollbar property out of range.") << 1;
    QTest::newRow("short, file") << QStringLiteral("Cannot create file ~temp.bmp.") << 1;
    // Built to just under half the screen in the font of the box, and to one and a half times it:
    // the first line of the long one holds at least half the screen less a word, so the rest
    // fits on a second.
    QString medium = QStringLiteral("Cannot open file /worlds");
    while (TextWidth(medium + QStringLiteral("/world/bigmap.jpg.")) < HalfScreenWidth() - 8)
        medium += QStringLiteral("/world");
    medium += QStringLiteral("/bigmap.jpg.");
    QTest::newRow("medium") << medium << 1;
    QString longer = QStringLiteral("Cannot open file");
    while (TextWidth(longer) < HalfScreenWidth() * 3 / 2)
        longer += QStringLiteral(" world");
    longer += u'.';
    QTest::newRow("longer than half the screen") << longer << 2;
}

void ErrorBoxTest::standsOnOneLineUpToHalfTheScreen() {
    QFETCH(QString, text);
    QFETCH(int, lines);
    const std::unique_ptr<QDialog> box = MakeErrorBox(QStringLiteral("Skarnel"), text);
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    const auto* message = box->findChild<QTextEdit*>(QStringLiteral("ErrorBoxText"));
    QVERIFY(message);
    QCOMPARE(message->toPlainText(), text);
    QCOMPARE(message->document()->firstBlock().layout()->lineCount(), lines);
    QCOMPARE(HiddenText(*message), QString());
    // One line: the box is as wide as the text needs, not half the screen.
    if (lines == 1)
        QVERIFY(message->width() < HalfScreenWidth());
    else
        QCOMPARE(message->width(), HalfScreenWidth());
    box->close();
}

void ErrorBoxTest::okClosesTheBox() {
    const std::unique_ptr<QDialog> box =
        MakeErrorBox(QStringLiteral("Skarnel"), QStringLiteral("JPEG error #53."));
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    auto* buttons = box->findChild<QDialogButtonBox*>();
    QVERIFY(buttons);
    QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
    QTRY_VERIFY(!box->isVisible());
    QCOMPARE(box->result(), int(QDialog::Accepted));
}

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    TApplication app(argc, argv);
    ErrorBoxTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_errorbox.moc"
