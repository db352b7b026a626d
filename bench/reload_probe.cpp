// A reload of the working directory's world against the start-up's own work on it, in one process
// (no display needed):
//   reload_probe [RUNS]   shows the window (its start-up sequence with the work begun at its
//                         showing, as a window made without early work does) RUNS times (default 3),
//                         each time timing the showing; then reloads the whole world in the last
//                         window RUNS times (map and places, as a save of both asks), each timed
//                         until the new world has replaced the old. During each reload the loop is
//                         watched: a timer every millisecond, and key presses posted to the window
//                         from another thread, whose wait for delivery is timed.
// Prints "startup_ms", "reload_ms" (one line a run), "longest_gap_ms" (the longest the message loop
// went without a turn while a reload ran) and "longest_key_ms" (the longest a key press waited).
#include "app/MainUnit.h"
#include "app/WorldReload.h"
#include "widgets/Application.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

namespace {

using namespace skarnel;

// The moments the message loop turned, and how long key presses waited for it. The keys come from
// a thread of their own, as the window system's come at any moment: one posted while the GUI
// thread is busy waits until it is free, one posted from the loop itself would not.
class LoopWatch : public QObject {
public:
    explicit LoopWatch(TMainForm& form) : FForm(form) {
        FClock.start();
        FTick.setTimerType(Qt::PreciseTimer);
        FTick.setInterval(1);
        connect(&FTick, &QTimer::timeout, this, [this] { Turned(); });
        FForm.installEventFilter(this);
    }
    ~LoopWatch() override { Stop(); }
    LoopWatch(const LoopWatch&) = delete;
    LoopWatch& operator=(const LoopWatch&) = delete;

    void Start() {
        FLast = FClock.nsecsElapsed();
        FTick.start();
        FTyping = true;
        FTypist = std::thread([this] { Type(); });
    }
    void Stop() {
        FTick.stop();
        FTyping = false;
        if (FTypist.joinable()) FTypist.join();
    }
    double LongestGapMs() const { return static_cast<double>(FLongestGap) / 1e6; }
    double LongestKeyMs() const { return static_cast<double>(FLongestKey) / 1e6; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
        FLongestKey = std::max(FLongestKey, FClock.nsecsElapsed() - FPosted.exchange(-1));
        return true; // the probe's own key: the window is not moved by it
    }

private:
    void Turned() {
        const qint64 now = FClock.nsecsElapsed();
        FLongestGap = std::max(FLongestGap, now - FLast);
        FLast = now;
    }

    // A key press every millisecond or so, the next once the last has been taken.
    void Type() {
        while (FTyping) {
            qint64 none = -1;
            if (FPosted.compare_exchange_strong(none, FClock.nsecsElapsed()))
                QCoreApplication::postEvent(&FForm,
                                            new QKeyEvent(QEvent::KeyPress, Qt::Key_F13, Qt::NoModifier));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    TMainForm& FForm;
    QElapsedTimer FClock;
    QTimer FTick;
    qint64 FLast = 0;
    qint64 FLongestGap = 0;
    qint64 FLongestKey = 0;
    std::atomic<qint64> FPosted{-1};
    std::atomic<bool> FTyping{false};
    std::thread FTypist;
};

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    TApplication application(argc, argv);
    application.SetTitle(QStringLiteral("Skarnel"));
    SetErrorBoxHook(
        [](const QString&, const QString& text) { std::printf("error: %s\n", qPrintable(text)); });
    std::unique_ptr<TMainForm> form;
    for (int run = 0; run < runs; ++run) {
        form.reset();
        form = std::make_unique<TMainForm>();
        form->LoadProgressAfter.reset();
        QElapsedTimer clock;
        clock.start();
        form->show(); // runs FormCreate
        std::printf("startup_ms %.2f\n", static_cast<double>(clock.nsecsElapsed()) / 1e6);
        QCoreApplication::processEvents();
    }
    LoopWatch watch(*form);
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer clock;
        watch.Start();
        clock.start();
        form->Reload().Want(TWorldChange{true, true});
        while (form->Reload().Running())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const double reload = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        watch.Stop();
        std::printf("reload_ms %.2f\n", reload);
        if (!form->Reload().Problem().isEmpty())
            std::printf("problem: %s\n", qPrintable(form->Reload().Problem()));
    }
    std::printf("longest_gap_ms %.2f\nlongest_key_ms %.2f\n", watch.LongestGapMs(), watch.LongestKeyMs());
    return 0;
}
