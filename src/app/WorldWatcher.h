// The window follows its world folder: the folder's inotify watch (platform/FolderWatch) is read
// on the GUI thread when it has news (a socket notifier, no thread of its own), and a save that
// has settled (platform/SaveSettling) is handed to the window's reload. A map or a place database
// that is a symbolic link is followed to what it points to: that file's folder is watched as well,
// resolved again after each save. The folder's own entry in its parent is watched too: a world
// folder removed (or renamed away) is said to be gone, and a folder made again at its path (or a
// linked folder pointed elsewhere) is followed from then on.
#pragma once

#include "platform/FolderWatch.h"
#include "platform/SaveSettling.h"
#include "world/WorldChange.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QSocketNotifier;

namespace skarnel {

class TMainForm;

class TWorldWatcher : public QObject {
public:
    using TDeliver = std::function<void(TWorldChange)>;
    // Told the world folder's path (as given, a link kept as a link) when it has gone, and when a
    // folder there is followed anew (whose files are then handed on as changed).
    struct TFolderNotices {
        std::function<void(const std::string& path)> Gone;
        std::function<void(const std::string& path)> Entered;
    };

    // `watch` watches the world's map and places, in that order (WatchWorldFolder).
    TWorldWatcher(std::unique_ptr<TFolderWatch> watch, TDeliver deliver, QObject* parent = nullptr);
    ~TWorldWatcher() override;
    TWorldWatcher(const TWorldWatcher&) = delete;
    TWorldWatcher& operator=(const TWorldWatcher&) = delete;

    void SetFolderNotices(TFolderNotices notices) { FNotices = std::move(notices); }
    // Saves are handed on from now: what the folder saw since the watch began is read at once.
    void Begin();
    // False while the folder has gone (removed, renamed, unmounted): nothing is handed on.
    bool Following() const { return FWatch != nullptr; }

private:
    // A folder watched besides the world's: the folder of a linked file's target, or the world
    // folder's parent. Bit i of its news stands for Bits[i] of the world's.
    struct TSideWatch {
        std::unique_ptr<TFolderWatch> Watch;
        std::vector<unsigned> Bits;
        QSocketNotifier* Notifier = nullptr;
        TSideWatch() = default;
        ~TSideWatch();
        TSideWatch(const TSideWatch&) = delete;
        TSideWatch& operator=(const TSideWatch&) = delete;
    };
    static void DropNotifier(QSocketNotifier*& notifier);

    TSaveSettling::TLook FilesNow() const;
    void ListenTo(std::unique_ptr<TFolderWatch> watch);
    void ReadNews();
    void ReadLinkNews(const TSideWatch& side);
    void Take(const TFolderNews& news);
    void LookAgain();
    void WaitForNextLook();
    void FollowLinks();
    void WatchParent();
    void CheckFolder(bool watchEnded);
    void Enter(std::unique_ptr<TFolderWatch> watch);
    void End();

    std::unique_ptr<TFolderWatch> FWatch;
    TDeliver FDeliver;
    TFolderNotices FNotices;
    TSaveSettling FSettling;
    QSocketNotifier* FNotifier = nullptr;
    QTimer FTimer;
    std::string FFolder;             // the world folder's path, as given
    std::vector<std::string> FNames; // the world's files
    TFileState FFolderState;         // the folder followed, for a look at what the path names
    std::vector<std::unique_ptr<TSideWatch>> FLinks;
    std::unique_ptr<TSideWatch> FParent;
    bool FBegun = false;
    bool FGone = false;
};

// The world folder watched for its map and places, begun before anything reads them so that no
// save is missed: `folder` as the command line gave it (a link followed through its path each
// time), or the working directory (as resolved) when empty. Null when the system gives no watch;
// `failure` says why.
std::unique_ptr<TFolderWatch> WatchWorldFolder(std::string& failure, const std::string& folder = {});

// Has `form` follow its world folder through `watch` once its start-up sequence has ended,
// however it ended: each settled save goes to the form's reload (or to `deliver`, which the tests
// use to count them), and so does a folder gone or made again. The watch begins among the form's
// hooks after its start-up (WhenStarted). The watcher is the form's child and goes with it.
TWorldWatcher& FollowWorldFolder(TMainForm& form, std::unique_ptr<TFolderWatch> watch,
                                 TWorldWatcher::TDeliver deliver = nullptr);

} // namespace skarnel
