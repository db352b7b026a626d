// The widget tests' world on disk and started main window.
#include "MainFormFixture.h"
#include "ScrollBarActions.h"

#include "PictureResampler.h"
#include "program/Program.h"
#include "view/ColorKernels.h"

#include <QtTest>

#include <QApplication>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>

#include <sys/stat.h>
#include <unistd.h>

namespace skarnel::test {

// Lays out a map and a place database in a scratch folder, starts the main window with that folder
// as the working directory, then drives and measures the window. A World owns the folder, the
// directory change and the window, and its ErrorLog takes over the error box meanwhile. The free
// functions work the started form through its buttons, bars and list, or read its state back for
// comparison. A form reference from either start method is good until the next start or the end of
// the World.
std::string DatabaseRecord(const std::string& name, int tier, int x, int y) {
    return "[location]\r\nname: " + name + "\r\ntype: place\r\ninfo: -\r\ntier: " + std::to_string(tier) +
           "\r\nmisc: -\r\nmore: -\r\npos:  " + std::to_string(x) + "," + std::to_string(y) + "\r\n";
}

const std::vector<std::uint8_t>& StandardMapJpeg() {
    // The ramps span the whole byte: x = 0 gives 0 and x = 659 gives 659 * 255 / 659 = 255. The
    // third component alternates between 128 and 188 in squares of 40 pixels.
    static const std::vector<std::uint8_t> bytes = EncodeJpeg(660, 760, JpegKind::Colour, [](int x, int y) {
        return Rgb{static_cast<std::uint8_t>(x * 255 / 659), static_cast<std::uint8_t>(y * 255 / 759),
                   static_cast<std::uint8_t>(128 + ((x / 40 + y / 40) % 2) * 60)};
    });
    return bytes;
}

ErrorLog::ErrorLog() {
    // The hook holds this object's address, so the log must stay in place until the destructor
    // hands the previous hook back. Nested logs have to end in reverse order.
    FPrevious = SetErrorBoxHook([this](const QString&, const QString& text) { Messages << text; });
}

ErrorLog::~ErrorLog() {
    SetErrorBoxHook(std::move(FPrevious));
}

QStringList ErrorLog::Take() {
    QStringList taken = Messages;
    Messages.clear();
    return taken;
}

// FDir is declared before FCwd, so the folder exists when it becomes the working directory. A
// disengaged optional leaves its file out altogether.
World::World(const WorldFiles& files) : FCwd(FDir.Path()) {
    if (files.Map) WriteFileBytes(FDir.File("bigmap.jpg"), *files.Map);
    if (files.Database) {
        const auto* data = reinterpret_cast<const std::uint8_t*>(files.Database->data());
        WriteFileBytes(FDir.File("mwmain.gdb"), std::span(data, files.Database->size()));
    }
}

World::~World() {
    // The window goes first, while its folder and the error log are still there. The members then
    // unwind in reverse: the old working directory returns before the folder is removed.
    if (FForm) FForm->hide();
    FForm.reset();
}

TMainForm& World::Start(const std::function<void(TMainForm&)>& beforeShowing) {
    FForm.reset(); // the window is one at a time: the old one goes before the new one is made
    FForm = std::make_unique<TMainForm>();
    if (beforeShowing) beforeShowing(*FForm);
    FForm->show();
    return *FForm;
}

TMainForm& World::StartWithEarlyWork(int guessedScreenBits) {
    FForm.reset();
    TEarlyStartup early(guessedScreenBits);
    FForm = std::make_unique<TMainForm>();
    // Handed over before show(), because showing runs the start-up sequence that uses this work.
    early.HandTo(*FForm);
    FForm->show();
    return *FForm;
}

void AsUnprivilegedUser(const std::function<void()>& body) {
    const bool root = ::geteuid() == 0;
    // Only the effective user changes, so the process can return to root below. QFAIL leaves this
    // function without running the body.
    if (root && ::seteuid(65534) != 0) QFAIL("cannot drop privileges");
    body();
    if (root && ::seteuid(0) != 0) QFAIL("cannot regain privileges");
}

void StartInReadOnlyWorld(const TempDir& world, const TempDir& scratch, bool scratchWritable,
                          const std::function<void()>& start) {
    // The modes are set before privileges drop, since the unprivileged user could not change
    // root's folders.
    QCOMPARE(::chmod(scratch.Path().c_str(), scratchWritable ? 0777 : 0555), 0);
    const QByteArray previousTmpdir = qgetenv("TMPDIR");
    qputenv("TMPDIR", QByteArray::fromStdString(scratch.Path()));
    QCOMPARE(::chmod(world.Path().c_str(), 0555), 0);
    AsUnprivilegedUser(start);
    ::chmod(world.Path().c_str(), 0700);
    ::chmod(scratch.Path().c_str(), 0700);
    // A null value means TMPDIR was unset, which differs from set but empty.
    if (previousTmpdir.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", previousTmpdir);
}

void Click(QToolButton* button) {
    QTest::mouseClick(button, Qt::LeftButton);
}

void ZoomTo(TMainForm& form, int level) {
    while (form.ZoomIndex != level) {
        const int before = form.ZoomIndex;
        Click(form.ZoomIndex < level ? form.ToolButtonZoomIn : form.ToolButtonZoomOut);
        // A click that leaves the index alone would otherwise repeat forever.
        if (form.ZoomIndex == before) return;
    }
}

QPoint Positions(const TMainForm& form) {
    return {form.ScrollBarH->Position(), form.ScrollBarV->Position()};
}

TBitmap LevelPicture(const TBitmap& map, int level, TPixelFormat mapFormat) {
    TBitmap view(map);
    ResampleBitmapWith(ReferenceKernels(), map, view, level, mapFormat);
    return view;
}

QString ViewInvariantViolation(const TMainForm& form) {
    const int h = form.ScrollBarH->Position();
    const int v = form.ScrollBarV->Position();
    // Bars at (120, 40) require the picture at exactly (-120, -40).
    if (h == -form.ImageMap->Left() && v == -form.ImageMap->Top()) return {};
    return QStringLiteral("bars (%1, %2) but picture at (%3, %4)")
        .arg(h)
        .arg(v)
        .arg(form.ImageMap->Left())
        .arg(form.ImageMap->Top());
}

void ScrollTo(TMainForm& form, int h, int v) {
    form.ScrollBarH->SetPosition(h);
    form.ScrollBarV->SetPosition(v);
    // Positions are read back, so the picture follows what the bars accepted, even if that is not
    // h and v.
    form.ImageMap->move(-form.ScrollBarH->Position(), -form.ScrollBarV->Position());
}

bool ChooseItem(TMainForm& form, const std::string& name) {
    for (int i = 0; i < form.CBLoc->count(); ++i) {
        if (form.CBLoc->ItemBytes(i) == name) {
            form.CBLoc->setCurrentIndex(i);
            return true;
        }
    }
    return false;
}

namespace {
// The cast is unchecked: the widget must really be a QScrollBar.
QPoint PartCentre(QWidget& widget, QStyle::SubControl part) {
    return ScrollBarPartRect(static_cast<QScrollBar&>(widget), part).center();
}
} // namespace

QPoint ScrollBarAddLinePoint(QWidget& bar) {
    return PartCentre(bar, QStyle::SC_ScrollBarAddLine);
}
QPoint ScrollBarSubLinePoint(QWidget& bar) {
    return PartCentre(bar, QStyle::SC_ScrollBarSubLine);
}
QPoint ScrollBarAddPagePoint(QWidget& bar) {
    return PartCentre(bar, QStyle::SC_ScrollBarAddPage);
}

void SendWheel(QWidget& widget, int delta, Qt::KeyboardModifiers modifiers) {
    const QPointF local = QRectF(widget.rect()).center();
    QWheelEvent event(local, widget.mapToGlobal(local), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    // sendEvent delivers synchronously, so the event can live on the stack and the widget has
    // handled it on return.
    QApplication::sendEvent(&widget, &event);
}

} // namespace skarnel::test
