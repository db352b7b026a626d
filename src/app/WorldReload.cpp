// The reload's reading, its end, its problem line and the old map's release.
#include "app/WorldReload.h"

#include "platform/Exceptions.h"
#include "platform/SaveSettling.h"
#include "platform/SignalCleanup.h"
#include "platform/Threads.h"
#include "widgets/Application.h"
#include "widgets/ErrorBox.h"
#include "world/WorldFiles.h"

#include <QFontMetrics>
#include <QLabel>
#include <QSocketNotifier>
#include <QWidget>

#include <cstdint>
#include <exception>
#include <utility>

#include <unistd.h>

namespace skarnel {

namespace {

// How long a stopped reading may take to reach its next check when the window closes, as the
// start-up's Cancel waits, before the program ends without it.
constexpr std::chrono::milliseconds ReloadCancelGrace{50};
// How often the end is looked for when the work has no descriptor to say it (the system gave no
// eventfd): within a frame.
constexpr std::chrono::milliseconds EndLookInterval{15};

QString FailureText(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return ErrorBoxText(QString::fromUtf8(error.what()));
    } catch (...) {
        return ErrorBoxText(QStringLiteral("Unknown error"));
    }
}

bool ProgramEnding() {
    const TApplication* app = TApplication::Instance();
    return app && app->Terminated();
}

} // namespace

TWorldReload::TWorldReload(QWidget& window, QWidget& map, TShow show, THeldBytes heldBytes)
    : FWindow(window), FMap(map), FShow(std::move(show)), FHeldBytes(std::move(heldBytes)) {
    FEndLook.setInterval(EndLookInterval);
    connect(&FEndLook, &QTimer::timeout, this, [this] { FollowEnd(); });
    FReadAgain.setSingleShot(true);
    FReadAgain.setInterval(TSaveSettling::QuietPeriod);
    connect(&FReadAgain, &QTimer::timeout, this, [this] { Act(FBook.ReadOwed()); });
}

TWorldReload::~TWorldReload() {
    delete FEndNotifier; // before the descriptor it waits on is closed
    if (FLoad) FLoad->Cancel();
    FLoad.reset();
    if (FMapRelease.joinable()) FMapRelease.join();
}

void TWorldReload::Want(TWorldChange change) {
    Act(FBook.Want(change));
}

// Called as the start-up sequence ends: a reading wanted meanwhile begins from the message loop.
void TWorldReload::StartupEnded(bool whole) {
    if (FBook.StartupEnded(whole) == TReloadBook::TNext::Nothing) return;
    QMetaObject::invokeMethod(
        this, [this] { Want({}); }, Qt::QueuedConnection);
}

void TWorldReload::LevelChanged() {
    Act(FBook.LevelChanged());
}

void TWorldReload::FolderGone(const std::string& path) {
    FGoneFolder = path;
    FReadAgain.stop();
    ShowProblem(FolderGoneText(path));
}

void TWorldReload::EnterFolder(const std::string& path) {
    FGoneFolder.clear();
    FEnter = path;
}

QString TWorldReload::FolderGoneText(const std::string& path) {
    return QStringLiteral(
               "The world folder %1 is gone: the world shown stays, and a folder made there again is "
               "followed.")
        .arg(QString::fromLocal8Bit(path.c_str()));
}

bool TWorldReload::Running() const {
    return FBook.Running() || FReadAgain.isActive();
}

void TWorldReload::Act(TReloadBook::TNext next) {
    switch (next) {
    case TReloadBook::TNext::Nothing:
        return;
    case TReloadBook::TNext::StopRunning:
        FLoad->Cancel();
        return;
    case TReloadBook::TNext::Start:
        if (!ProgramEnding()) Start();
        return;
    }
}

void TWorldReload::Start() {
    FReadAgain.stop();
    // The files are read relative to the working directory, which no reading uses now.
    if (!FEnter.empty()) {
        if (::chdir(FEnter.c_str()) == 0) FEnter.clear();
    }
    const TWorldChange change = FBook.Begin();
    const int screenBits = TApplication::Instance() ? TApplication::Instance()->ScreenBitsPerPixel() : 24;
    using TScope = TWorldLoad::TScope;
    // No thread to be had: the work is done here and now, and its notice is waiting already.
    // The map shown stays while the new one decodes: a refusal for memory names it.
    FLoad = std::make_unique<TWorldLoad>(screenBits, change.Map ? TScope::World : TScope::PlacesOnly,
                                         FHeldBytes && change.Map ? FHeldBytes() : 0);
    if (FLoad->EndDescriptor() < 0) return FEndLook.start();
    FEndNotifier = new QSocketNotifier(FLoad->EndDescriptor(), QSocketNotifier::Read, this);
    connect(FEndNotifier, &QSocketNotifier::activated, this, [this] { FollowEnd(); });
}

// The GUI thread is told, never waits: the old world answers until the new one is read.
void TWorldReload::FollowEnd() {
    if (!FLoad || !FLoad->WaitFor(std::chrono::milliseconds(0))) return;
    FEndLook.stop();
    // The notice goes with the work: deleteLater, as this runs from the notifier's own signal.
    if (FEndNotifier) {
        FEndNotifier->setEnabled(false);
        FEndNotifier->deleteLater();
        FEndNotifier = nullptr;
    }
    Ended();
}

void TWorldReload::Ended() {
    std::unique_ptr<TWorldLoad> load = std::move(FLoad);
    const TWorldChange change = FBook.Reading();
    // A later save came while this one was read: what it read is dropped (one map being read at a
    // time) and both are read again.
    if (!FBook.Ended()) {
        load.reset();
        return Act(TReloadBook::TNext::Start);
    }
    Take(*load, change);
}

// All or nothing: a save that cannot be read keeps the whole world shown, places included, and
// the next reading reads what this one could not.
void TWorldReload::Take(TWorldLoad& load, TWorldChange change) {
    // What was read of a folder since gone is no world of the disk's: the line stays.
    if (!FGoneFolder.empty()) return FBook.Taken(TReloadBook::TOutcome::Failed);
    TReloadBook::TOutcome outcome = TReloadBook::TOutcome::Shown;
    QString problem = ProblemOf(load, change, outcome);
    if (problem.isEmpty()) {
        bool refusedAtLevel = false;
        try {
            FShow(load, change, refusedAtLevel);
        } catch (const std::exception& error) {
            problem = ErrorBoxText(QString::fromUtf8(error.what()));
            outcome = refusedAtLevel ? TReloadBook::TOutcome::RefusedAtLevel : TReloadBook::TOutcome::Failed;
        }
    }
    FBook.Taken(outcome);
    ShowProblem(problem);
    if (outcome == TReloadBook::TOutcome::Unfinished) FReadAgain.start();
}

// What the start-up would have said about these files, at the step where it would have met it: the
// missing file's line, or the error box's text; before it, that a file was read while its save
// went on, and after it, that a file ends before its end (the start-up takes such a file as it
// is). Empty when everything was read.
QString TWorldReload::ProblemOf(TWorldLoad& load, TWorldChange change, TReloadBook::TOutcome& outcome) {
    using TStep = TWorldLoad::TStep;
    outcome = TReloadBook::TOutcome::Unfinished;
    if (const char* changed = load.ChangedWhileRead()) return UnfinishedText(changed);
    outcome = TReloadBook::TOutcome::Failed;
    if (change.Map && load.StoppedAt() == TStep::NoMap)
        return QString::fromStdString(MissingFileLine(MapFileName));
    try {
        load.RaiseAt(load.StoppedAt());
    } catch (...) {
        return FailureText(std::current_exception());
    }
    if (change.Map && load.MapCutShort()) return UnfinishedText(MapFileName);
    if (load.Places.Outcome == TPlacesRead::TOutcome::Missing)
        return QString::fromStdString(MissingFileLine(DatabaseFileName));
    if (load.Places.Failure) return FailureText(load.Places.Failure);
    if (load.Places.CutShort) return UnfinishedText(DatabaseFileName);
    outcome = TReloadBook::TOutcome::Shown;
    return {};
}

QString TWorldReload::UnfinishedText(const char* fileName) {
    return QStringLiteral("%1 is not saved whole yet: the world shown stays until its save is finished.")
        .arg(QLatin1String(fileName));
}

void TWorldReload::ReleaseAside(std::unique_ptr<TBitmap> map) {
    if (FMapRelease.joinable()) FMapRelease.join();
    TryStartThread(FMapRelease, [old = std::move(map)]() mutable { old.reset(); });
}

// Said once, on a line over the top of the map that takes no input; a window whose world reads
// well never has the line.
void TWorldReload::ShowProblem(const QString& text) {
    if (text == FProblem) return;
    FProblem = text;
    if (text.isEmpty()) {
        if (FLine) FLine->hide();
        return;
    }
    if (!FLine) {
        FLine = new QLabel(&FWindow);
        FLine->setObjectName(QStringLiteral("WorldProblem"));
        FLine->setAttribute(Qt::WA_TransparentForMouseEvents);
        FLine->setAutoFillBackground(true);
        QPalette palette = FLine->palette();
        palette.setColor(QPalette::Window, QColor(255, 255, 225));
        palette.setColor(QPalette::WindowText, QColor(128, 0, 0));
        FLine->setPalette(palette);
        FLine->setContentsMargins(3, 1, 3, 1);
        FLine->setAccessibleName(QStringLiteral("World files"));
        const QRect map = FMap.geometry();
        FLine->setGeometry(map.left(), map.top(), map.width(), FLine->fontMetrics().height() + 2);
    }
    const int room = FLine->contentsRect().width();
    FLine->setText(FLine->fontMetrics().elidedText(text, Qt::ElideRight, room));
    FLine->setToolTip(text);
    FLine->setAccessibleDescription(text);
    FLine->raise();
    FLine->show();
}

void TWorldReload::Stop() {
    FReadAgain.stop();
    if (!FLoad) return;
    FEndLook.stop();
    delete FEndNotifier; // before the descriptor it waits on is closed
    FEndNotifier = nullptr;
    FLoad->Cancel();
    // Its temporary file has no name, and the handlers remove what is registered.
    if (!FLoad->WaitFor(ReloadCancelGrace)) ExitRemovingTemporaryFiles(0);
    FLoad.reset();
}

} // namespace skarnel
