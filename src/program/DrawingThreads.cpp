#include "program/DrawingThreads.h"

#include "platform/Threads.h"

#include <QSemaphore>
#include <QString>
#include <QThreadPool>
#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace skarnel {

namespace {

// The threads of this process as the kernel counts them against a process limit; -1 when unknown.
int ThreadsOfThisProcess() {
    std::FILE* status = std::fopen("/proc/self/status", "re");
    if (!status) return -1;
    char line[256];
    int threads = -1;
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "Threads: %d", &threads) == 1) break;
    std::fclose(status);
    return threads;
}

// How many threads the system gives now, up to `wanted`: each probe waits for the others to be
// counted, so each holds a thread of its own. A joined thread still counts against the limit for a
// moment after the join: the count is waited for, so that the pool finds the room the probes left.
int ThreadsAvailable(int wanted) {
    const int before = ThreadsOfThisProcess();
    std::mutex mutex;
    std::condition_variable counted;
    bool done = false;
    std::vector<std::thread> probes;
    probes.reserve(static_cast<std::size_t>(wanted));
    for (int i = 0; i < wanted; ++i) {
        std::thread probe;
        if (!TryStartThread(probe, [&] {
                std::unique_lock lock(mutex);
                counted.wait(lock, [&] { return done; });
            }))
            break;
        probes.push_back(std::move(probe));
    }
    {
        const std::lock_guard lock(mutex);
        done = true;
    }
    counted.notify_all();
    for (std::thread& probe : probes)
        probe.join();
    for (int waited = 0; before >= 0 && waited < 1000 && ThreadsOfThisProcess() > before; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return static_cast<int>(probes.size());
}

// Qt reports a thread it could not start only as a warning: it is watched for while the pool's
// threads start.
std::atomic<bool> PoolStartFailed{false};
QtMessageHandler PreviousHandler = nullptr;

void WatchThreadStarts(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.startsWith(QLatin1String("QThread::start:"))) {
        PoolStartFailed.store(true);
        return;
    }
    if (PreviousHandler) PreviousHandler(type, context, message);
}

// The system's words for an error number; strerror's buffer is shared between threads.
std::string Reason(int error) {
    char buffer[256];
    return ::strerror_r(error, buffer, sizeof buffer);
}

// Starts `threads` threads of the pool for good; the reason when one of them could not start.
std::string StartPool(int threads) {
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->setMaxThreadCount(threads);
    pool->setExpiryTimeout(-1); // kept: a thread that ended would have to be started again
    // Each task waits until all have begun, so each is given a thread of its own. The semaphores
    // are shared with the tasks, which may outlive this call by a moment.
    struct TGate {
        QSemaphore Begun;
        QSemaphore Go;
    };
    const auto gate = std::make_shared<TGate>();
    PoolStartFailed.store(false);
    PreviousHandler = qInstallMessageHandler(WatchThreadStarts);
    for (int i = 0; i < threads && !PoolStartFailed.load(); ++i)
        pool->start([gate] {
            gate->Begun.release();
            gate->Go.acquire();
        });
    qInstallMessageHandler(PreviousHandler);
    if (PoolStartFailed.load()) return Reason(EAGAIN);
    gate->Begun.acquire(threads);
    gate->Go.release(threads);
    return {};
}

int PoolThreadsWanted() {
    return std::max(1, QThreadPool::globalInstance()->maxThreadCount());
}

} // namespace

std::string StartDrawingThreads() {
    // A thread that cannot be had is refused with EAGAIN, whatever the limit that refuses it.
    const int threads = ThreadsAvailable(PoolThreadsWanted());
    if (threads == 0) return Reason(EAGAIN);
    return StartPool(threads);
}

TWindowThreadRoom StartDrawingThreadsForWindow(int threadsOfQt, int threadsOfOurs) {
    const int pool = PoolThreadsWanted();
    const int available = ThreadsAvailable(pool + threadsOfQt + threadsOfOurs);
    if (available == 0) return {"cannot start a thread to draw with: " + Reason(EAGAIN), false};
    if (available < 1 + threadsOfQt) return {WindowThreadsMissing(), false};
    if (std::string reason = StartPool(std::min(pool, available - threadsOfQt)); !reason.empty())
        return {"cannot start a thread to draw with: " + reason, false};
    return {{}, available >= pool + threadsOfQt + threadsOfOurs};
}

bool ThreadCanStart() {
    return ThreadsAvailable(1) == 1;
}

std::string WindowThreadsMissing() {
    return "cannot start the threads the window needs: " + Reason(EAGAIN);
}

} // namespace skarnel
