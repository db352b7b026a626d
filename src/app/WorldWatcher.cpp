// The world folder's watch read on the GUI thread, and its settled saves handed to the window.
#include "app/WorldWatcher.h"

#include "app/MainUnit.h"
#include "world/WorldFiles.h"

#include <QSocketNotifier>

#include <algorithm>
#include <utility>

namespace skarnel {

namespace {

// The order of the names the watch is given, which is the order of the masks' bits.
constexpr unsigned MapBit = 1U << 0;
constexpr unsigned PlacesBit = 1U << 1;

} // namespace

TWorldWatcher::TWorldWatcher(std::unique_ptr<TFolderWatch> watch, TDeliver deliver, QObject* parent)
    : QObject(parent), FWatch(std::move(watch)), FDeliver(std::move(deliver)),
      FSettling(FWatch->Names().size()) {
    FTimer.setSingleShot(true);
    connect(&FTimer, &QTimer::timeout, this, [this] { LookAgain(); });
}

TWorldWatcher::~TWorldWatcher() = default;

void TWorldWatcher::Begin() {
    if (!FWatch || FNotifier) return;
    FNotifier = new QSocketNotifier(FWatch->Descriptor(), QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, [this] { ReadNews(); });
    ReadNews();
}

// The watched files as they stand now, for the settling to compare.
TSaveSettling::TLook TWorldWatcher::FilesNow() const {
    return [&watch = *FWatch](std::size_t i) { return FileStateOf(watch.PathOf(i)); };
}

void TWorldWatcher::ReadNews() {
    if (!FWatch) return;
    FSettling.Take(FWatch->Read(), TSaveSettling::TClock::now(), FilesNow());
    if (FSettling.FolderGone()) return End();
    WaitForNextLook();
}

void TWorldWatcher::LookAgain() {
    if (!FWatch) return;
    const unsigned settled = FSettling.Settled(TSaveSettling::TClock::now(), FilesNow());
    WaitForNextLook();
    if (settled == 0) return;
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

// The folder has gone: the watch is closed and the world shown stays as it is.
void TWorldWatcher::End() {
    FTimer.stop();
    delete FNotifier;
    FNotifier = nullptr;
    FWatch.reset();
}

std::unique_ptr<TFolderWatch> WatchWorldFolder(std::string& failure) {
    return TFolderWatch::Open(".", {MapFileName, DatabaseFileName}, failure);
}

TWorldWatcher& FollowWorldFolder(TMainForm& form, std::unique_ptr<TFolderWatch> watch,
                                 TWorldWatcher::TDeliver deliver) {
    if (!deliver) deliver = [&form](TWorldChange change) { form.ReloadWorld(change); };
    auto* watcher = new TWorldWatcher(std::move(watch), std::move(deliver), &form);
    form.AfterStartup = [watcher, then = std::move(form.AfterStartup)] {
        watcher->Begin();
        if (then) then();
    };
    return *watcher;
}

} // namespace skarnel
