// The load's progress window.
#include "app/LoadProgress.h"

#include "world/WorldLoad.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QLabel>
#include <QProgressBar>
#include <QSocketNotifier>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>
#include <cstdint>
#include <optional>

namespace skarnel {

namespace {

// How often the bar follows the load: only what is drawn; the end comes as a notice.
constexpr std::chrono::milliseconds BarInterval{50};

// The X protocol's DestroyNotify as xcb hands it over (the layout is the protocol's own): sent to
// a client that selected its window's structure events, as Qt does for each of its windows.
struct XcbDestroyNotify {
    std::uint8_t ResponseType;
    std::uint8_t Pad;
    std::uint16_t Sequence;
    std::uint32_t Event;
    std::uint32_t Window;
};
constexpr std::uint8_t XcbDestroyNotifyCode = 17;

} // namespace

TLoadProgress::TLoadProgress(const QString& text) : FBar(new QProgressBar(this)) {
    setObjectName(QStringLiteral("LoadProgress"));
    setWindowTitle(QStringLiteral("Skarnel"));
    setWindowModality(Qt::ApplicationModal);
    auto* label = new QLabel(text, this);
    FBar->setRange(0, Steps);
    FBar->setValue(0);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &TLoadProgress::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(FBar);
    layout->addWidget(buttons);
    setMinimumWidth(300);
}

TLoadProgress::~TLoadProgress() {
    if (FFiltering) QCoreApplication::instance()->removeNativeEventFilter(this);
}

void TLoadProgress::SetValue(int permille) {
    FBar->setValue(permille);
}

int TLoadProgress::Value() const {
    return FBar->value();
}

bool TLoadProgress::Follow(TWorldLoad& load) {
    SetValue(load.Progress());
    show();
    QCoreApplication::instance()->installNativeEventFilter(this);
    FFiltering = true;
    QEventLoop loop;
    connect(this, &QDialog::rejected, &loop, &QEventLoop::quit);
    std::optional<QSocketNotifier> ended;
    if (load.EndDescriptor() >= 0) {
        ended.emplace(load.EndDescriptor(), QSocketNotifier::Read);
        connect(&*ended, &QSocketNotifier::activated, &loop, &QEventLoop::quit);
    }
    QTimer bar;
    connect(&bar, &QTimer::timeout, this, [&] {
        SetValue(load.Progress());
        // No descriptor from the system: the end is seen here.
        if (!ended && load.WaitFor(std::chrono::milliseconds(0))) loop.quit();
    });
    bar.start(BarInterval);
    if (!FCancelled && !load.WaitFor(std::chrono::milliseconds(0))) loop.exec();
    bar.stop();
    if (!FCancelled) QCoreApplication::processEvents(QEventLoop::AllEvents);
    return !FCancelled;
}

void TLoadProgress::reject() {
    FCancelled = true;
    QDialog::reject();
}

// The window system destroyed the window under us: the load ends as when it is closed.
bool TLoadProgress::nativeEventFilter(const QByteArray& eventType, void* message, qintptr* /*result*/) {
    if (eventType != "xcb_generic_event_t" || FCancelled || !message) return false;
    const auto* event = static_cast<const XcbDestroyNotify*>(message);
    if ((event->ResponseType & 0x7F) != XcbDestroyNotifyCode) return false;
    if (event->Window != static_cast<std::uint32_t>(winId())) return false;
    reject();
    return false;
}

} // namespace skarnel
