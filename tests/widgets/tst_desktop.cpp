// What the desktop around the window relies on: accessible names and descriptions that match the
// hints, and glyphs and icon drawn afresh for screens with more than one device pixel per pixel.
#include "MainFormFixture.h"

#include "app/Glyphs.h"

#include <QAccessible>
#include <QPainter>
#include <QtTest>

#include <span>
#include <tuple>
#include <vector>

using namespace skarnel;
using namespace skarnel::test;

namespace {

// The size is in logical pixels, so 16 at ratio 1.5 asks for 24 × 24 real ones. The fixed format
// matters because QImage counts pictures of different formats as unequal even when their colours
// agree.
QImage PixelsOf(const QIcon& icon, int logicalSize, qreal ratio) {
    return icon.pixmap(QSize(logicalSize, logicalSize), ratio)
        .toImage()
        .convertToFormat(QImage::Format_ARGB32);
}

} // namespace

// Qt Test runs the private slots as tests in the order declared. The slot ending in _data is no
// test of its own: it supplies the rows for the slot with the same name before the suffix, so the
// two must be renamed together.
class DesktopTest : public QObject {
    Q_OBJECT

private slots:
    void everyControlHasAnAccessibleNameAndDescription();
    void keysStillReachTheWindowFromTheNamedMap();
    void glyphsAreDrawnAtTheDevicePixelRatio_data();
    void glyphsAreDrawnAtTheDevicePixelRatio();
    void windowIconIsDrawnAtTheDevicePixelRatio();
    void iconsDrawnOnDemandAnswerAsIconsHoldingEveryPicture();
};

void DesktopTest::everyControlHasAnAccessibleNameAndDescription() {
    World world;
    TMainForm& form = world.Start();
    struct Row {
        const char* what;
        QWidget* control;
        QString name; // empty: any name will do, as long as there is one
    };
    // The four buttons have fixed names, which must also equal their hints. The other controls
    // need only some name and some description.
    const Row rows[] = {
        {"ToolButtonZoomIn", form.ToolButtonZoomIn, QStringLiteral("Zoom In")},
        {"ToolButtonZoomOut", form.ToolButtonZoomOut, QStringLiteral("Zoom Out")},
        {"ToolButtonZoomActual", form.ToolButtonZoomActual, QStringLiteral("Actual Size")},
        {"ToolButtonGo", form.ToolButtonGo, QStringLiteral("Go !")},
        {"CBLoc", form.CBLoc, {}},
        {"ScrollBarH", form.ScrollBarH, {}},
        {"ScrollBarV", form.ScrollBarV, {}},
        {"PanelMap", form.PanelMap, {}},
        {"ImageMap", form.ImageMap, {}},
    };
    QSet<QString> names;
    for (const Row& row : rows) {
        // As an assistive tool reads it: through the accessibility interface, not the widget.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(row.control);
        // A failed check leaves the function, so the pointer is not used below when it is null.
        QVERIFY2(accessible, row.what);
        const QString name = accessible->text(QAccessible::Name);
        const QString description = accessible->text(QAccessible::Description);
        QVERIFY2(!name.isEmpty(), row.what);
        QVERIFY2(!description.isEmpty(), row.what);
        // Qt gives a widget's hint as its description when none is set. A button named "Zoom In"
        // with the hint "Zoom In" would then say the same words twice, which this refuses.
        QVERIFY2(description != name, row.what);
        if (!row.name.isEmpty()) {
            QVERIFY2(name == row.name, row.what);
            QVERIFY2(name == row.control->toolTip(), row.what);
        }
        // The set drops repeats, so its size after the loop is the number of different names: 8
        // for the 9 rows.
        names.insert(name);
    }
    // The map's panel and its picture are one thing to the user; every other control is told apart.
    QCOMPARE(names.size(), int(std::size(rows)) - 1);
    // The count alone would also pass if two other controls shared a name; this settles which pair
    // it is.
    QCOMPARE(form.PanelMap->accessibleName(), form.ImageMap->accessibleName());
}

void DesktopTest::keysStillReachTheWindowFromTheNamedMap() {
    WorldFiles files;
    World world(files);
    TMainForm& form = world.Start();
    form.PanelMap->setFocus();
    // The key is sent to the panel and not to the form, so ZoomIndex moves only if the panel does
    // not keep the key for itself. One step up and one down bring the index back to 0.
    QTest::keyClick(form.PanelMap, Qt::Key_Plus, Qt::KeypadModifier);
    QCOMPARE(form.ZoomIndex, 1);
    QTest::keyClick(form.PanelMap, Qt::Key_Minus, Qt::KeypadModifier);
    QCOMPARE(form.ZoomIndex, 0);
    SKARNEL_CHECK_VIEW(form);
}

// Makes 12 rows, four glyphs at three ratios. Ratio 1.0 must stay out: the sharp and the small
// picture would be the same there, and the test demands that they differ.
void DesktopTest::glyphsAreDrawnAtTheDevicePixelRatio_data() {
    // The glyph travels as an int and is cast back to TGlyph in the test.
    QTest::addColumn<int>("glyph");
    QTest::addColumn<qreal>("ratio");
    for (const auto& [glyph, what] :
         {std::pair{TGlyph::ZoomIn, "zoom in"}, std::pair{TGlyph::ZoomOut, "zoom out"},
          std::pair{TGlyph::ZoomActual, "actual size"}, std::pair{TGlyph::Go, "go"}})
        for (const qreal ratio : {1.5, 2.0, 3.0})
            QTest::addRow("%s at %g", what, ratio) << int(glyph) << ratio;
}

void DesktopTest::glyphsAreDrawnAtTheDevicePixelRatio() {
    QFETCH(int, glyph);
    QFETCH(qreal, ratio);
    const QIcon icon = GlyphIcon(TGlyph(glyph));
    // 24, 32 or 48 pixels for the three ratios.
    const int physical = qRound(16 * ratio);
    const QImage sharp = PixelsOf(icon, 16, ratio);
    QCOMPARE(sharp.size(), QSize(physical, physical));
    // An enlarged 16 × 16 picture, smoothed or not, is what a soft glyph is made of.
    const QImage small = PixelsOf(icon, 16, 1.0);
    QCOMPARE(small.size(), QSize(16, 16));
    // The small picture is brought to the same size first, so a difference lies in the pixels and
    // not in the dimensions. Both ways of enlarging are tried because either one could stand
    // behind a soft glyph.
    for (const auto mode : {Qt::FastTransformation, Qt::SmoothTransformation})
        QVERIFY(sharp != small.scaled(physical, physical, Qt::IgnoreAspectRatio, mode));
}

void DesktopTest::windowIconIsDrawnAtTheDevicePixelRatio() {
    const QIcon icon = ApplicationIcon();
    for (const auto& [logical, ratio] :
         {std::pair{16, 1.5}, std::pair{16, 2.0}, std::pair{32, 2.0}, std::pair{32, 1.5}}) {
        // The pairs come to 24, 32, 64 and 48 pixels. The icon's answer must equal the drawing
        // made for just that size, a stricter demand than the glyph test's, which only rules out
        // enlargement.
        const int physical = qRound(logical * ratio);
        const QImage drawn = ApplicationIconImage(physical).convertToFormat(QImage::Format_ARGB32);
        QVERIFY2(PixelsOf(icon, logical, ratio) == drawn, qPrintable(QStringLiteral("%1 px").arg(physical)));
    }
}

// The icons draw a size when it is first asked for; whatever is asked, the answer must be the one an
// icon given every designed picture up front gives: the same size picked and scaled, the same
// disabled and selected looks, the same sizes offered to the window manager.
void DesktopTest::iconsDrawnOnDemandAnswerAsIconsHoldingEveryPicture() {
    // Builds the reference: a plain QIcon that holds a finished pixmap for each size, so that Qt's
    // own rules for picking, scaling and greying set the expected answers.
    const auto holdingEvery = [](const auto& draw, std::span<const int> sizes) {
        QIcon icon;
        for (const int size : sizes)
            icon.addPixmap(QPixmap::fromImage(draw(size)));
        return icon;
    };
    // Each entry holds a name for failure messages, the icon under test and its reference, in that
    // order.
    std::vector<std::tuple<QString, QIcon, QIcon>> icons;
    // The lambda copies glyph under its own name because C++17 does not let a structured binding
    // be captured directly.
    for (const auto& [glyph, name] :
         {std::pair{TGlyph::ZoomIn, "zoom in"}, std::pair{TGlyph::ZoomOut, "zoom out"},
          std::pair{TGlyph::ZoomActual, "actual size"}, std::pair{TGlyph::Go, "go"}})
        icons.emplace_back(
            name, GlyphIcon(glyph),
            holdingEvery([glyph = glyph](int size) { return GlyphImage(glyph, size); }, GlyphPixelSizes));
    icons.emplace_back("window icon", ApplicationIcon(), holdingEvery(ApplicationIconImage, IconPixelSizes));
    // Nothing here waits for the other thread, so the answers must be right however far its
    // drawing has got.
    icons.emplace_back("window icon drawn ahead", ApplicationIcon(TIconDrawing::AheadOnAnotherThread),
                       holdingEvery(ApplicationIconImage, IconPixelSizes));

    for (const auto& [name, onDemand, upFront] : icons) {
        // Sizes are compared before any picture is asked for, so the icon must know what it offers
        // without having drawn it.
        QCOMPARE(onDemand.availableSizes(), upFront.availableSizes());
        QCOMPARE(onDemand.availableSizes(QIcon::Disabled), upFront.availableSizes(QIcon::Disabled));
        // Gives 192 combinations for each icon, from 8 up to 600 real pixels (300 at ratio 2).
        // Sizes such as 23 at 1.5 do not even come to a whole number of pixels, so the rounding
        // must agree too.
        for (const int logical : {8, 16, 20, 23, 40, 64, 100, 300})
            for (const qreal ratio : {1.0, 1.5, 2.0})
                for (const auto mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected})
                    for (const auto state : {QIcon::Off, QIcon::On}) {
                        const QSize size(logical, logical);
                        const QString where = QStringLiteral("%1 at %2 × %3, mode %4, state %5")
                                                  .arg(name)
                                                  .arg(logical)
                                                  .arg(ratio)
                                                  .arg(int(mode))
                                                  .arg(int(state));
                        const QPixmap drawn = onDemand.pixmap(size, ratio, mode, state);
                        const QPixmap held = upFront.pixmap(size, ratio, mode, state);
                        // Checked apart from the pixels, because Qt may return a lower ratio than
                        // asked when an icon has no picture large enough.
                        QVERIFY2(drawn.devicePixelRatio() == held.devicePixelRatio(), qPrintable(where));
                        // The images are compared without conversion, so their format must agree
                        // as well.
                        QVERIFY2(drawn.toImage() == held.toImage(), qPrintable(where));
                        QVERIFY2(onDemand.actualSize(size, mode, state) ==
                                     upFront.actualSize(size, mode, state),
                                 qPrintable(where));
                    }
        // Painted into a widget's picture, as a style paints it.
        for (const qreal ratio : {1.0, 2.0}) {
            // The canvas is 40 × 30 logical pixels, 80 × 60 real ones at ratio 2. A new QImage has
            // undefined contents, so without the fills below the comparison would depend on
            // chance.
            QImage a(40 * ratio, 30 * ratio, QImage::Format_ARGB32_Premultiplied), b = a;
            a.setDevicePixelRatio(ratio);
            b.setDevicePixelRatio(ratio);
            a.fill(Qt::gray);
            b.fill(Qt::gray);
            {
                // The painters live in a block of their own so that both have finished before the
                // images are compared.
                QPainter pa(&a), pb(&b);
                // The rectangle is in logical pixels and ends at 27 across and 26 down, inside the
                // canvas. At ratio 2 it covers 48 × 48 real pixels, so paint must take the ratio
                // from the painter's device.
                onDemand.paint(&pa, QRect(3, 2, 24, 24), Qt::AlignCenter, QIcon::Disabled);
                upFront.paint(&pb, QRect(3, 2, 24, 24), Qt::AlignCenter, QIcon::Disabled);
            }
            QVERIFY2(a == b, qPrintable(name));
        }
    }
}

SKARNEL_WIDGET_TEST_MAIN(DesktopTest)
#include "tst_desktop.moc"
