// The world folder's watch read on the GUI thread, and its settled saves handed to the window.
#include "app/WorldWatcher.h"

#include "app/MainUnit.h"
#include "app/WorldReload.h"
#include "world/WorldFiles.h"

#include <QSocketNotifier>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <system_error>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace skarnel {

namespace {

// The order of the names the watch is given, which is the order of the masks' bits.
constexpr unsigned MapBit = 1U << 0;
constexpr unsigned PlacesBit = 1U << 1;

// Which folder a path names now, as stat sees it (through links); nothing when it names no folder.
TFileState FolderAt(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
    return {true, 0, 0, static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

bool IsLink(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// `news` of a side watch, its bits turned into the world's.
TFolderNews Translated(const TFolderNews& news, const std::vector<unsigned>& bits) {
    TFolderNews world;
    for (std::size_t i = 0; i < bits.size(); ++i) {
        const unsigned bit = 1U << i;
        // A target's folder gone leaves the link pointing at nothing: a change of the file.
        if ((news.Touched & bit) || news.FolderGone) world.Touched |= bits[i];
        if (news.WriteOpen & bit) world.WriteOpen |= bits[i];
        if (news.WriteClosed & bit) world.WriteClosed |= bits[i];
    }
    return world;
}

} // namespace

TWorldWatcher::TWorldWatcher(std::unique_ptr<TFolderWatch> watch, TDeliver deliver, QObject* parent)
    : QObject(parent), FDeliver(std::move(deliver)), FSettling(watch->Names().size()),
      FFolder(watch->Folder()), FNames(watch->Names()), FFolderState(FolderAt(watch->Folder())) {
    FWatch = std::move(watch);
    FTimer.setSingleShot(true);
    connect(&FTimer, &QTimer::timeout, this, [this] { LookAgain(); });
}

TWorldWatcher::~TWorldWatcher() = default;

// The notice may be what is running now: it goes once its signal has returned, and says nothing
// more meanwhile.
void TWorldWatcher::DropNotifier(QSocketNotifier*& notifier) {
    if (!notifier) return;
    notifier->setEnabled(false);
    notifier->deleteLater();
    notifier = nullptr;
}

TWorldWatcher::TSideWatch::~TSideWatch() {
    DropNotifier(Notifier);
}

void TWorldWatcher::Begin() {
    if (FBegun) return;
    FBegun = true;
    WatchParent();
    if (!FWatch) return;
    std::unique_ptr<TFolderWatch> watch = std::move(FWatch);
    ListenTo(std::move(watch));
    FollowLinks();
    ReadNews();
}

void TWorldWatcher::ListenTo(std::unique_ptr<TFolderWatch> watch) {
    FWatch = std::move(watch);
    FNotifier = new QSocketNotifier(FWatch->Descriptor(), QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, [this] { ReadNews(); });
}

// The watched files as they stand now, for the settling to compare.
TSaveSettling::TLook TWorldWatcher::FilesNow() const {
    return [&watch = *FWatch](std::size_t i) { return FileStateOf(watch.PathOf(i)); };
}

void TWorldWatcher::ReadNews() {
    if (!FWatch) return;
    const TFolderNews news = FWatch->Read();
    if (news.FolderGone) return CheckFolder(true);
    Take(news);
}

void TWorldWatcher::ReadLinkNews(const TSideWatch& side) {
    const TFolderNews news = side.Watch->Read();
    if (FWatch) Take(Translated(news, side.Bits));
}

void TWorldWatcher::Take(const TFolderNews& news) {
    FSettling.Take(news, TSaveSettling::TClock::now(), FilesNow());
    WaitForNextLook();
}

void TWorldWatcher::LookAgain() {
    if (!FWatch) return;
    const unsigned settled = FSettling.Settled(TSaveSettling::TClock::now(), FilesNow());
    WaitForNextLook();
    if (settled == 0) return;
    // The folder may have gone without a word (its removal is held back while it is the working
    // directory, and its parent may not be watched): looked at when a save has settled.
    CheckFolder(false);
    if (!FWatch) return;
    // A link saved anew may point elsewhere: what it points to now is watched.
    FollowLinks();
    const TWorldChange change{(settled & MapBit) != 0, (settled & PlacesBit) != 0};
    Dispatch([&] { FDeliver(change); });
}

// One timer, set to the moment the settling asks for: no look while nothing is waited for.
void TWorldWatcher::WaitForNextLook() {
    const std::optional<TSaveSettling::TClock::time_point> due = FSettling.Due();
    if (!due) return FTimer.stop();
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*due - TSaveSettling::TClock::now());
    FTimer.start(std::max(wait, std::chrono::milliseconds{0}));
}

// The folder of what each linked file points to (a link to a link: the last one's), watched for
// that file's name. A folder the system will not watch is passed over: its saves come to light
// with the next save in the world folder.
void TWorldWatcher::FollowLinks() {
    FLinks.clear();
    std::map<std::string, std::pair<std::vector<std::string>, std::vector<unsigned>>> targets;
    for (std::size_t i = 0; i < FNames.size(); ++i) {
        const std::string path = FWatch->PathOf(i);
        if (!IsLink(path)) continue;
        std::error_code error;
        const std::filesystem::path target = std::filesystem::weakly_canonical(path, error);
        if (error || target.parent_path().empty()) continue;
        auto& [names, bits] = targets[target.parent_path().string()];
        names.push_back(target.filename().string());
        bits.push_back(1U << i);
    }
    for (auto& [folder, watched] : targets) {
        std::string failure;
        auto side = std::make_unique<TSideWatch>();
        side->Watch = TFolderWatch::Open(folder, std::move(watched.first), failure);
        if (!side->Watch) continue;
        side->Bits = std::move(watched.second);
        side->Notifier = new QSocketNotifier(side->Watch->Descriptor(), QSocketNotifier::Read, this);
        connect(side->Notifier, &QSocketNotifier::activated, this,
                [this, raw = side.get()] { ReadLinkNews(*raw); });
        FLinks.push_back(std::move(side));
    }
}

// The world folder's entry in its parent: removed, renamed, made again, or (a link) pointed
// elsewhere. No parent to watch (the root, a parent that may not be read): the folder is looked
// at when a save settles.
void TWorldWatcher::WatchParent() {
    const std::filesystem::path path(FFolder);
    const std::filesystem::path parent = path.parent_path();
    if (parent.empty() || path.filename().empty() || parent == path) return;
    std::string failure;
    auto side = std::make_unique<TSideWatch>();
    side->Watch = TFolderWatch::Open(parent.string(), {path.filename().string()}, failure);
    if (!side->Watch) return;
    side->Bits = {0};
    side->Notifier = new QSocketNotifier(side->Watch->Descriptor(), QSocketNotifier::Read, this);
    connect(side->Notifier, &QSocketNotifier::activated, this, [this] {
        const TFolderNews news = FParent->Watch->Read();
        if (news.Touched != 0 || news.FolderGone) CheckFolder(false);
    });
    FParent = std::move(side);
}

// What the folder's path names now: the folder followed (nothing to do, unless its watch has
// ended), none (gone), or another (followed from now, all its files read).
void TWorldWatcher::CheckFolder(bool watchEnded) {
    const TFileState now = FolderAt(FFolder);
    if (now.Exists && now == FFolderState && FWatch && !watchEnded) return;
    if (!now.Exists) {
        if (FGone) return;
        End();
        FGone = true;
        if (FNotices.Gone) Dispatch([&] { FNotices.Gone(FFolder); });
        return;
    }
    std::string failure;
    std::unique_ptr<TFolderWatch> watch = TFolderWatch::Open(FFolder, FNames, failure);
    if (!watch) return; // no watch to be had there: as a folder never watched
    FFolderState = now;
    Enter(std::move(watch));
}

void TWorldWatcher::Enter(std::unique_ptr<TFolderWatch> watch) {
    End();
    FGone = false;
    FSettling = TSaveSettling(FNames.size());
    ListenTo(std::move(watch));
    FollowLinks();
    if (FNotices.Entered) Dispatch([&] { FNotices.Entered(FFolder); });
    Dispatch([&] { FDeliver({.Map = true, .Places = true}); });
}

// The folder has gone: its watch is closed and the world shown stays as it is.
void TWorldWatcher::End() {
    FTimer.stop();
    DropNotifier(FNotifier);
    FWatch.reset();
    FLinks.clear();
}

std::unique_ptr<TFolderWatch> WatchWorldFolder(std::string& failure, const std::string& folder) {
    std::string path = folder;
    if (path.empty()) {
        char buffer[PATH_MAX];
        path = ::getcwd(buffer, sizeof buffer) ? buffer : ".";
    }
    return TFolderWatch::Open(path, {MapFileName, DatabaseFileName}, failure);
}

TWorldWatcher& FollowWorldFolder(TMainForm& form, std::unique_ptr<TFolderWatch> watch,
                                 TWorldWatcher::TDeliver deliver) {
    if (!deliver) deliver = [&form](TWorldChange change) { form.Reload().Want(change); };
    auto* watcher = new TWorldWatcher(std::move(watch), std::move(deliver), &form);
    watcher->SetFolderNotices(
        {.Gone = [&form](const std::string& path) { form.Reload().FolderGone(path); },
         .Entered = [&form](const std::string& path) { form.Reload().EnterFolder(path); }});
    form.WhenStarted([watcher] { watcher->Begin(); });
    return *watcher;
}

} // namespace skarnel
