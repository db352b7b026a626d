// The window follows its world: a settled save of the map or the places is read again through the
// loading's own steps (TWorldLoad) and replaces the world shown, keeping the level and the
// position. The reading runs on a thread of its own while the old world stays on the screen and
// answers; the work says when it has ended (its end descriptor, read by a socket notifier), and
// nobody looks for the end meanwhile. A save that cannot be read, or was read before it was
// finished, leaves the last good world and says so on a line over the map, never in a box. What is
// read when is world/ReloadBook's rule; docs/startup.md has the thread among the others.
#pragma once

#include "platform/TBitmap.h"
#include "world/ReloadBook.h"
#include "world/WorldChange.h"
#include "world/WorldLoad.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <thread>

class QLabel;
class QSocketNotifier;
class QWidget;

namespace skarnel {

class TWorldReload : public QObject {
public:
    // Shows what `load` read of what `change` names in the window, in one step, or throws and
    // leaves the window as it was; sets `refusedAtLevel` when the throw is the level shown
    // refusing the new map.
    using TShow = std::function<void(TWorldLoad& load, TWorldChange change, bool& refusedAtLevel)>;

    // The bytes of the map the window shows, which a reading holds beside the one it decodes.
    using THeldBytes = std::function<long long()>;

    // The line goes over `map`, a child of `window`.
    TWorldReload(QWidget& window, QWidget& map, TShow show, THeldBytes heldBytes = nullptr);
    // Tells a reading under way to stop and waits for it, and for the old map's release.
    ~TWorldReload() override;
    TWorldReload(const TWorldReload&) = delete;
    TWorldReload& operator=(const TWorldReload&) = delete;

    // A settled save of what `change` names. The folder's watcher calls it on the GUI thread.
    void Want(TWorldChange change);
    // The start-up sequence has ended (`whole`: it showed the world on disk); saves wanted
    // meanwhile are read once the message loop runs again.
    void StartupEnded(bool whole);
    // The window shows another level.
    void LevelChanged();
    // The world folder at `path` has gone: the line says so, and nothing read from now on is shown
    // until a folder is followed there again.
    void FolderGone(const std::string& path);
    // A folder at `path` is followed from now (made again where the world's was, or the world
    // folder's link pointed elsewhere): the next reading enters it first, and its line is cleared
    // by what that reading shows.
    void EnterFolder(const std::string& path);
    // Whether a reading is under way or waited for (a save read while unfinished); the tests wait
    // for it to end.
    bool Running() const;
    // What the window says about the world's files when a reading could not show them (the text
    // the start-up would give, or that a save was not finished); empty when the world shown is the
    // one on disk.
    QString Problem() const { return FProblem; }

    // Gives the pages of a map the window no longer shows back to the system beside the GUI
    // thread (about 10 ms per 200 MB); here when no thread is to be had.
    void ReleaseAside(std::unique_ptr<TBitmap> map);
    // Asks a reading under way to stop; one that cannot within a moment ends the program without
    // it (the window is closing).
    void Stop();

    // The words on the line for a file read before its save had finished.
    static QString UnfinishedText(const char* fileName);
    static QString FolderGoneText(const std::string& path);

private:
    void Act(TReloadBook::TNext next);
    void Start();
    void FollowEnd();
    void Ended();
    void Take(TWorldLoad& load, TWorldChange change);
    static QString ProblemOf(TWorldLoad& load, TWorldChange change, TReloadBook::TOutcome& outcome);
    void ShowProblem(const QString& text);

    QWidget& FWindow;
    QWidget& FMap;
    TShow FShow;
    THeldBytes FHeldBytes;
    TReloadBook FBook;
    std::unique_ptr<TWorldLoad> FLoad;
    QSocketNotifier* FEndNotifier = nullptr;
    // Looks for the end only when the system gave the work no descriptor.
    QTimer FEndLook;
    // The quiet period after a save read while unfinished, before it is read again.
    QTimer FReadAgain;
    QString FProblem;
    QLabel* FLine = nullptr;
    // The folder whose removal the line says, and the folder the next reading enters.
    std::string FGoneFolder;
    std::string FEnter;
    std::thread FMapRelease;
};

} // namespace skarnel
