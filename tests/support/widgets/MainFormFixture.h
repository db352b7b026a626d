// A world on disk and the main window started in it, for the widget tests: the map and the
// database are written into a scratch folder that becomes the working directory, the error box is
// replaced by a log, and the view state can be checked after every event.
#pragma once

#include "JpegFixtures.h"
#include "TempDir.h"

#include "app/MainUnit.h"
#include "widgets/Application.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace skarnel::test {

// One record of the place database in the file's format.
std::string DatabaseRecord(const std::string& name, int tier, int x, int y);

// A 660 × 760 colour map with smooth colour ramps (made once per program).
const std::vector<std::uint8_t>& StandardMapJpeg();

// Collects what the error box would show.
class ErrorLog {
public:
    ErrorLog();
    ~ErrorLog();
    QStringList Messages;
    QStringList Take();

private:
    ErrorBoxHook FPrevious;
};

struct WorldFiles {
    std::optional<std::vector<std::uint8_t>> Map = StandardMapJpeg();
    std::optional<std::string> Database = std::string();
};

class World {
public:
    explicit World(const WorldFiles& files = {});
    ~World();

    // Creates the main window and shows it, which runs the start-up sequence; `beforeShowing` sees
    // the window between the two, as main() does.
    TMainForm& Start(const std::function<void(TMainForm&)>& beforeShowing = nullptr);
    // The same as the program does it, through the program's own TEarlyStartup: the window-free
    // start-up work begun first, for a screen of the guessed depth, then the window built, handed
    // the work and shown.
    TMainForm& StartWithEarlyWork(int guessedScreenBits = 24);
    TMainForm& Form() { return *FForm; }
    const TempDir& Dir() const { return FDir; }
    ErrorLog Errors;

private:
    TempDir FDir;
    CurrentDirGuard FCwd;
    std::unique_ptr<TMainForm> FForm;
};

// A left click on a tool button, as the user makes it.
void Click(QToolButton* button);

// Runs `body` as the user nobody when we are root, whom file modes do not stop; as ourselves
// otherwise.
void AsUnprivilegedUser(const std::function<void()>& body);

// Runs `start` as the unprivileged user in a world folder made read-only, with TMPDIR pointing at
// `scratch` (read-only too unless `scratchWritable`); the modes and TMPDIR are restored afterwards.
void StartInReadOnlyWorld(const TempDir& world, const TempDir& scratch, bool scratchWritable,
                          const std::function<void()>& start);

// Clicks Zoom In (or Zoom Out) until the window shows `level`; stops when a click changes nothing.
void ZoomTo(TMainForm& form, int level);

// The scroll bars' positions (the picture's offset is their negation).
QPoint Positions(const TMainForm& form);

// The picture of `level` built from the full-size map by the reference kernels, apart from the
// window and from the fast kernels it runs.
TBitmap LevelPicture(const TBitmap& map, int level, TPixelFormat mapFormat);
inline TBitmap LevelPicture(const TMainForm& form, int level) {
    return LevelPicture(*form.SourceBitmap, level, form.MapPixelFormat);
}

// The whole picture the window shows (level pixels and markers), from the code that paints it.
inline TBitmap ShownPicture(const TMainForm& form) {
    return form.ImageMap->Shown().Picture();
}

// Each scroll bar's position equals the picture offset negated; an empty text when it holds.
QString ViewInvariantViolation(const TMainForm& form);

// Moves the view as the user could: both bars to the positions, the picture to match.
void ScrollTo(TMainForm& form, int h, int v);

// Selects the list item with these bytes (the first one when several are equal).
bool ChooseItem(TMainForm& form, const std::string& name);

// Points of the scroll bar's parts in its own coordinates, from the style in use.
QPoint ScrollBarAddLinePoint(QWidget& bar);
QPoint ScrollBarSubLinePoint(QWidget& bar);
QPoint ScrollBarAddPagePoint(QWidget& bar);

// A wheel turn delivered to `widget` at its centre, as the window system sends it.
void SendWheel(QWidget& widget, int delta, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

} // namespace skarnel::test

// main() of a widget test program: one application object for all of its test functions.
#define SKARNEL_WIDGET_TEST_MAIN(TestClass)                                                                  \
    int main(int argc, char** argv) {                                                                        \
        qputenv("QT_QPA_PLATFORM",                                                                           \
                qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));            \
        skarnel::TApplication app(argc, argv);                                                               \
        app.SetTitle(QStringLiteral("Skarnel"));                                                             \
        app.SetScreenBitsPerPixel(24);                                                                       \
        TestClass test;                                                                                      \
        return QTest::qExec(&test, argc, argv);                                                              \
    }

// Each bar's position equals the picture offset negated.
#define SKARNEL_CHECK_VIEW(form)                                                                             \
    do {                                                                                                     \
        const QString violation = skarnel::test::ViewInvariantViolation(form);                               \
        QVERIFY2(violation.isEmpty(), qPrintable(violation));                                                \
    } while (false)
