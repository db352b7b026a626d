// What the window paints: the viewport grabbed as the screen would show it, pixel for pixel
// against a picture made without the paint path — the level's picture from the reference
// resampler with the markers drawn on it, turned into colours by our own loop over its bytes and
// palette, and cut at the scroll bars' positions. On a colour map and an 8-bit greyscale map, at
// start and at levels 2, 3 and 6, with a tier-0 label under the reference point.
#include "MainFormFixture.h"

#include "PictureMarkers.h"
#include "PictureResampler.h"
#include "locations/Projection.h"
#include "view/ColorKernels.h"

#include <QImage>
#include <QtTest>

using namespace skarnel;
using namespace skarnel::test;

namespace {

struct Place {
    const char* name;
    int tier, x, y;
};
// A capital whose level-0 point is the viewport's reference point, so zooming keeps it and its
// label in view; smaller places beside it show from levels 1 and 3 on.
const Place Places[] = {
    {"Quillon Reach", 0, 25000, 40395},
    {"Tansy Ford", 1, 45000, 30000},
    {"Oxbridge Mill", 2, 10000, 20000},
    {"Far Cairn", 0, 170000, -120000}, // out of view once zoomed in
};

std::string Database() {
    std::string db;
    for (const Place& p : Places)
        db += DatabaseRecord(p.name, p.tier, p.x, p.y);
    return db;
}

// A greyscale map with structure in both directions, so a shifted or mirrored picture shows.
std::vector<std::uint8_t> GreyMapJpeg() {
    return EncodeJpeg(660, 760, JpegKind::Greyscale, [](int x, int y) {
        const auto v = static_cast<std::uint8_t>((x * 255 / 659 + ((x / 30 + y / 45) % 2) * 70) % 256);
        return Rgb{v, v, v};
    });
}

// The level's picture as the view should hold it, made by the reference kernels and the marker
// drawing alone.
TBitmap ExpectedPicture(const TMainForm& form, int level) {
    TBitmap picture(*form.SourceBitmap);
    ResampleBitmapWith(ReferenceKernels(), *form.SourceBitmap, picture, level, form.MapPixelFormat);
    for (const Place& p : Places) {
        if (!TierVisibleAtLevel(p.tier, level)) continue;
        const TPoint at = WorldToPicture(p.x, p.y, DefaultZoomFactors[level], picture.Height());
        DrawMarker(picture, at.x, at.y, p.name, LargeLabel(p.tier, level));
    }
    return picture;
}

// The colour of a picture pixel, 0xRRGGBB, from its bytes (blue, green, red) or its palette.
std::uint32_t ColourAt(const TBitmap& picture, const std::uint8_t* row, int x) {
    if (picture.PixelFormat() == TPixelFormat::pf8bit) return picture.Palette()[row[x]] & 0xFFFFFFu;
    const std::uint8_t* p = row + 3 * x;
    return std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
}

// The colour of each viewport pixel when the picture's pixel (left, top) is at its top-left.
std::vector<std::uint32_t> ExpectedViewport(const TBitmap& picture, int left, int top) {
    const int w = TMainForm::ViewportWidth, h = TMainForm::ViewportHeight;
    std::vector<std::uint32_t> rgb(static_cast<std::size_t>(w * h));
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* row = picture.ScanLine(top + y);
        for (int x = 0; x < w; ++x)
            rgb[static_cast<std::size_t>(y * w + x)] = ColourAt(picture, row, left + x);
    }
    return rgb;
}

QString Hex(std::uint32_t rgb) {
    return QStringLiteral("#%1").arg(rgb, 6, 16, QLatin1Char('0'));
}

// Empty when the screen shows the expected picture; else the first pixel that differs.
QString CompareViewport(TMainForm& form, int level) {
    const int left = form.ScrollBarH->Position(), top = form.ScrollBarV->Position();
    const std::vector<std::uint32_t> expected = ExpectedViewport(ExpectedPicture(form, level), left, top);
    const QImage shown = form.PanelMap->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const int w = TMainForm::ViewportWidth, h = TMainForm::ViewportHeight;
    if (shown.width() != w || shown.height() != h)
        return QStringLiteral("grabbed %1 x %2").arg(shown.width()).arg(shown.height());
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(shown.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            const std::uint32_t got = row[x] & 0xFFFFFFu;
            const std::uint32_t want = expected[static_cast<std::size_t>(y * w + x)];
            if (got != want)
                return QStringLiteral(
                           "level %1: viewport pixel (%2, %3), picture pixel (%4, %5), shows %6, expected %7")
                    .arg(level)
                    .arg(x)
                    .arg(y)
                    .arg(x + left)
                    .arg(y + top)
                    .arg(Hex(got), Hex(want));
        }
    }
    return {};
}

// Pixels of the viewport in the colour the markers get on this picture.
int MarkerPixels(const TMainForm& form) {
    TBitmap probe(1, 1, ShownPicture(form).PixelFormat());
    probe.SetPalette(ShownPicture(form).Palette());
    DrawMarker(probe, 0, 0, "", false); // the box's corner takes the marker colour
    const std::uint32_t pen = ColourAt(probe, probe.ScanLine(0), 0);
    const QImage shown = form.PanelMap->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < shown.height(); ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(shown.constScanLine(y));
        for (int x = 0; x < shown.width(); ++x)
            count += (row[x] & 0xFFFFFFu) == pen;
    }
    return count;
}

} // namespace

class ScreenTest : public QObject {
    Q_OBJECT

private slots:
    void viewportShowsThePicture_data();
    void viewportShowsThePicture();
};

void ScreenTest::viewportShowsThePicture_data() {
    QTest::addColumn<bool>("grey");
    QTest::newRow("colour map") << false;
    QTest::newRow("8-bit greyscale map") << true;
}

void ScreenTest::viewportShowsThePicture() {
    QFETCH(bool, grey);
    World world({.Map = grey ? GreyMapJpeg() : StandardMapJpeg(), .Database = Database()});
    TMainForm& form = world.Start();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.MapPixelFormat, grey ? TPixelFormat::pf8bit : TPixelFormat::pf24bit);
    if (grey) QCOMPARE(ShownPicture(form).Palette().size(), std::size_t{236});

    int level = 0;
    for (const int target : {0, 2, 3, 6}) {
        while (level < target) {
            QTest::mouseClick(form.ToolButtonZoomIn, Qt::LeftButton);
            ++level;
        }
        QCOMPARE(form.ZoomIndex, level);
        SKARNEL_CHECK_VIEW(form);
        const QString difference = CompareViewport(form, level);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
        // The markers are in view, the tier-0 label large from level 3 on.
        QVERIFY2(MarkerPixels(form) > (level >= 3 ? 60 : 30),
                 qPrintable(QString::number(MarkerPixels(form))));
    }
    QCOMPARE(world.Errors.Messages, QStringList());
}

SKARNEL_WIDGET_TEST_MAIN(ScreenTest)
#include "tst_screen.moc"
