// The window follows its world folder: the folder's inotify watch (platform/FolderWatch) is read
// on the GUI thread when it has news (a socket notifier, no thread of its own), and a save that
// has settled (platform/SaveSettling) is handed to the window's reload.
#pragma once

#include "platform/FolderWatch.h"
#include "platform/SaveSettling.h"
#include "world/WorldChange.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace skarnel {

class TMainForm;

class TWorldWatcher : public QObject {
public:
    using TDeliver = std::function<void(TWorldChange)>;

    // `watch` watches the world's map and places, in that order (WatchWorldFolder).
    TWorldWatcher(std::unique_ptr<TFolderWatch> watch, TDeliver deliver, QObject* parent = nullptr);
    ~TWorldWatcher() override;
    TWorldWatcher(const TWorldWatcher&) = delete;
    TWorldWatcher& operator=(const TWorldWatcher&) = delete;

    // Saves are handed on from now: what the folder saw since the watch began is read at once.
    void Begin();
    // False once the folder has gone (removed, renamed, unmounted): nothing more is handed on.
    bool Following() const { return FWatch != nullptr; }

private:
    TSaveSettling::TLook FilesNow() const;
    void ReadNews();
    void LookAgain();
    void WaitForNextLook();
    void End();

    std::unique_ptr<TFolderWatch> FWatch;
    TDeliver FDeliver;
    TSaveSettling FSettling;
    QSocketNotifier* FNotifier = nullptr;
    QTimer FTimer;
};

// The world folder (the working directory) watched for its map and places, begun before anything
// reads them so that no save is missed. Null when the system gives no watch; `failure` says why.
std::unique_ptr<TFolderWatch> WatchWorldFolder(std::string& failure);

// Has `form` follow its world folder through `watch` once its start-up sequence has ended,
// however it ended: each settled save goes to ReloadWorld (or to `deliver`, which the tests use to
// count them). What the form runs after its start-up (AfterStartup) runs after the watch begins.
// The watcher is the form's child and goes with it.
TWorldWatcher& FollowWorldFolder(TMainForm& form, std::unique_ptr<TFolderWatch> watch,
                                 TWorldWatcher::TDeliver deliver = nullptr);

} // namespace skarnel
