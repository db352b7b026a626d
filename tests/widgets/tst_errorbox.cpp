// The error box: every message, however long its words, keeps its exact text and fits the screen.
#include "widgets/Application.h"

#include <QDialogButtonBox>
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
    void okClosesTheBox();
};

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
    // Every line lies inside the view: nothing cut off at the side, nothing hidden below.
    const QTextLayout* layout = message->document()->firstBlock().layout();
    QVERIFY(layout->lineCount() >= 1);
    QCOMPARE(layout->lineCount() > 1, wraps);
    for (int i = 0; i < layout->lineCount(); ++i)
        QVERIFY2(layout->lineAt(i).naturalTextWidth() <= message->viewport()->width(),
                 qPrintable(QString::number(i)));
    QVERIFY(message->document()->size().height() <= message->viewport()->height());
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
