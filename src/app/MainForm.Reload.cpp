// The window follows its world: a settled save of the map or the places is read again through the
// start-up's own steps and replaces the world shown, keeping the level and the position. The
// reading runs on a thread of its own while the old world stays on the screen and answers; a save
// that cannot be read leaves the last good world and says so on a line over the map, never in a
// box. docs/startup.md has the thread among the others.
#include "app/MainUnit.h"

#include "platform/SignalCleanup.h"
#include "platform/Threads.h"
#include "widgets/ErrorBox.h"
#include "world/WorldFiles.h"

#include <QFontMetrics>
#include <QLabel>
#include <QTimer>

#include <exception>
#include <string>
#include <utility>

namespace skarnel {

namespace {

// How often the window looks whether the reload's work has ended, while one runs: well within a
// frame, and short beside the sample world's few milliseconds of reading, so the look adds little
// to a reload; each look costs microseconds, and the GUI thread never waits for the work.
// The work does not call the GUI thread itself: Qt's queued call hands its functor over under
// Qt's own lock, which ThreadSanitizer cannot see, and a look from the GUI thread needs none.
constexpr std::chrono::milliseconds ReloadPollInterval{2};
// How long a stopped reload may take to reach its next check when the window closes, as the
// start-up's Cancel waits, before the program ends without it.
constexpr std::chrono::milliseconds ReloadCancelGrace{50};

TWorldChange Joined(TWorldChange a, TWorldChange b) {
    return {.Map = a.Map || b.Map, .Places = a.Places || b.Places};
}

bool Any(TWorldChange change) {
    return change.Map || change.Places;
}

QString FailureText(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return ErrorBoxText(QString::fromUtf8(error.what()));
    } catch (...) {
        return ErrorBoxText(QStringLiteral("Unknown error"));
    }
}

} // namespace

void TMainForm::ReloadWorld(TWorldChange change) {
    FReloadWanted = Joined(FReloadWanted, change);
    if (!Any(FReloadWanted)) return;
    // Before the start-up has taken its own work, that work reads the files; a save meanwhile is
    // read once it has ended (showEvent asks again).
    if (!FCreated || FStartupWork) return;
    // The last save wins: the reload under way stops at its next check and the next one reads
    // what both saves changed.
    if (FReload) return FReload->Cancel();
    StartReload();
}

bool TMainForm::Reloading() const {
    return FReload != nullptr;
}

QString TMainForm::WorldProblem() const {
    return FWorldProblem;
}

void TMainForm::StartReload() {
    // What the saves changed, and what an earlier reload could not read.
    FReloadRunning = Joined(FReloadWanted, FWorldOwed);
    FReloadWanted = {};
    if (!FReloadPoll) {
        FReloadPoll = new QTimer(this);
        FReloadPoll->setInterval(ReloadPollInterval);
        connect(FReloadPoll, &QTimer::timeout, this, [this] { FollowReload(); });
    }
    using TScope = TStartupWork::TScope;
    const int screenBits = TApplication::Instance() ? TApplication::Instance()->ScreenBitsPerPixel() : 24;
    // No thread to be had: the work is done here and now, and the first look finds it ended.
    const long long shown =
        SourceBitmap ? static_cast<long long>(SourceBitmap->Stride()) * SourceBitmap->Height() : 0;
    FReload = std::make_unique<TStartupWork>(screenBits,
                                             FReloadRunning.Map ? TScope::World : TScope::PlacesOnly, shown);
    FReloadPoll->start();
}

// The GUI thread looks, never waits: the old world answers until the new one is read.
void TMainForm::FollowReload() {
    if (!FReload || !FReload->WaitFor(std::chrono::milliseconds(0))) return;
    FReloadPoll->stop();
    std::unique_ptr<TStartupWork> work = std::move(FReload);
    const TWorldChange ran = FReloadRunning;
    if (Any(FReloadWanted)) {
        // A later save came while this one was read: what it read is dropped (one map being
        // loaded at a time) and both are read again.
        work.reset();
        FReloadWanted = Joined(FReloadWanted, ran);
        if (const TApplication* app = TApplication::Instance(); app && app->Terminated()) return;
        return StartReload();
    }
    TakeReload(std::move(work), ran);
}

// All or nothing: a save that cannot be read keeps the whole world shown, places included, and
// the next reload reads what this one could not.
void TMainForm::TakeReload(std::unique_ptr<TStartupWork> work, TWorldChange change) {
    QString problem = ReloadProblem(*work, change);
    if (problem.isEmpty()) {
        try {
            ShowReloadedWorld(std::move(work), change);
        } catch (const std::exception& error) {
            problem = ErrorBoxText(QString::fromUtf8(error.what()));
        }
    }
    FWorldOwed = problem.isEmpty() ? TWorldChange{} : change;
    ShowWorldProblem(problem);
}

// What the start-up would have said about these files, at the step where it would have met it: the
// missing file's line, or the error box's text. Empty when everything was read.
QString TMainForm::ReloadProblem(TStartupWork& work, TWorldChange change) {
    using TStep = TStartupWork::TStep;
    if (change.Map && work.StoppedAt() == TStep::NoMap)
        return QString::fromStdString(MissingFileLine(MapFileName));
    try {
        work.RaiseAt(work.StoppedAt());
    } catch (...) {
        return FailureText(std::current_exception());
    }
    if (work.Places.Outcome == TPlacesRead::TOutcome::Missing)
        return QString::fromStdString(MissingFileLine(DatabaseFileName));
    if (work.Places.Failure) return FailureText(work.Places.Failure);
    return {};
}

// The new world replaces the old in one step on the GUI thread: nothing is painted in between.
void TMainForm::ShowReloadedWorld(std::unique_ptr<TStartupWork> work, TWorldChange change) {
    const std::string chosen = CBLoc->Text();
    const QPoint position(ScrollBarH->Position(), ScrollBarV->Position());
    // The level of the new map is made before anything shown changes: a level the new map cannot
    // have, or cannot show, refuses the reload and leaves the old world.
    std::unique_ptr<TBitmap> map;
    TLevelView view;
    if (change.Map) {
        map = std::make_unique<TBitmap>(std::move(work->Map));
        view = TLevelView::Of(*map, map->PixelFormat(), ZoomIndex, ZoomFactors);
        // Above level 0 the bars take the level's ranges, which they refuse for a level smaller
        // than the viewport, as a zoom to it is refused.
        if (ZoomIndex > 0) {
            ScrollBarH->CheckMax(view.Size.Width - ViewportWidth);
            ScrollBarV->CheckMax(view.Size.Height - ViewportHeight);
        }
    }
    FStartupWork = std::move(work);
    const TStartupScope results{*this};
    if (change.Places) ReplacePlaces();
    if (map) ShowReloadedMap(std::move(map), std::move(view), position);
    DrawLocations();
    ListPlaces();
    if (!chosen.empty()) CBLoc->Choose(chosen);
}

// The markers name the places they mark: they go before the places do.
void TMainForm::ReplacePlaces() {
    ShowMarkers(nullptr);
    CurrentLocation = nullptr;
    Locations.clear();
    CBLoc->Clear();
    LoadLocations();
}

// The level stays; the position stays where the new level's size allows it, clamped by the bars.
// The old map goes once nothing shows it: one map held besides the one being read.
void TMainForm::ShowReloadedMap(std::unique_ptr<TBitmap> map, TLevelView view, QPoint position) {
    const bool sizeKept = view.Size == LevelView.Size;
    MapPixelFormat = map->PixelFormat();
    ImageMap->ShowLevel(view, ZoomIndex == 0 ? std::move(FStartupWork->LevelZero) : TBitmap());
    LevelView = std::move(view);
    ReleaseAside(std::exchange(SourceBitmap, std::move(map)));
    FDecodedMap = TBitmap(); // what a failed start-up showed instead of level 0
    if (ZoomIndex > 0) {
        SetScrollRangesForLevel();
        ScrollTo(position.x(), position.y());
    } else {
        ResetScrollBarsForLevel0();
    }
    // A drag's anchor lies in the old picture's coordinates, which hold only for a picture of the
    // same size.
    if (!sizeKept) EndDrag();
}

// Giving a large map's pages back takes the system about 10 ms per 200 MB: done beside the GUI
// thread, the swap answers within a frame. No thread to be had: given back here.
void TMainForm::ReleaseAside(std::unique_ptr<TBitmap> map) {
    if (FMapRelease.joinable()) FMapRelease.join();
    TryStartThread(FMapRelease, [old = std::move(map)]() mutable { old.reset(); });
}

// Said once, on a line over the top of the map that takes no input; a window whose world reads
// well never has the line.
void TMainForm::ShowWorldProblem(const QString& text) {
    if (text == FWorldProblem) return;
    FWorldProblem = text;
    if (text.isEmpty()) {
        if (FProblemLine) FProblemLine->hide();
        return;
    }
    if (!FProblemLine) {
        FProblemLine = new QLabel(this);
        FProblemLine->setObjectName(QStringLiteral("WorldProblem"));
        FProblemLine->setAttribute(Qt::WA_TransparentForMouseEvents);
        FProblemLine->setAutoFillBackground(true);
        QPalette palette = FProblemLine->palette();
        palette.setColor(QPalette::Window, QColor(255, 255, 225));
        palette.setColor(QPalette::WindowText, QColor(128, 0, 0));
        FProblemLine->setPalette(palette);
        FProblemLine->setContentsMargins(3, 1, 3, 1);
        FProblemLine->setAccessibleName(QStringLiteral("World files"));
        const QRect map = PanelMap->geometry();
        FProblemLine->setGeometry(map.left(), map.top(), map.width(),
                                  FProblemLine->fontMetrics().height() + 2);
    }
    const int room = FProblemLine->contentsRect().width();
    FProblemLine->setText(FProblemLine->fontMetrics().elidedText(text, Qt::ElideRight, room));
    FProblemLine->setToolTip(text);
    FProblemLine->setAccessibleDescription(text);
    FProblemLine->raise();
    FProblemLine->show();
}

void TMainForm::StopReload() {
    if (!FReload) return;
    if (FReloadPoll) FReloadPoll->stop();
    FReload->Cancel();
    // Its temporary file has no name, and the handlers remove what is registered.
    if (!FReload->WaitFor(ReloadCancelGrace)) ExitRemovingTemporaryFiles(0);
    FReload.reset();
}

} // namespace skarnel
