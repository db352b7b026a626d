#include "program/DrawingThreads.h"

#include "platform/Threads.h"

#include <QSemaphore>

#include <QString>
#include <QThreadPool>
#include <QtGlobal>
#include <sys/resource.h>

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
    // No task ends before every one has been handed to the pool, so no thread of it is idle while
    // the next is asked for: each is given a thread of its own. The threads need not have begun
    // (their start is known here, from the warning above): on a busy machine each one's first turn
    // on a processor would be waited for. The semaphore is shared with the tasks, which outlive
    // this call.
    const auto go = std::make_shared<QSemaphore>();
    PoolStartFailed.store(false);
    PreviousHandler = qInstallMessageHandler(WatchThreadStarts);
    for (int i = 0; i < threads && !PoolStartFailed.load(); ++i)
        pool->start([go] { go->acquire(); });
    qInstallMessageHandler(PreviousHandler);
    go->release(threads);
    if (PoolStartFailed.load()) return Reason(EAGAIN);
    return {};
}

// The number at the start of a file's first line, or -1 (a missing file, "max").
long long NumberIn(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "re");
    if (!file) return -1;
    long long number = -1;
    if (std::fscanf(file, "%lld", &number) != 1) number = -1;
    std::fclose(file);
    return number;
}

// Other processes start threads meanwhile: room that is surely there holds this many more.
constexpr long long RoomMargin = 1024;

// Whether a control group this process belongs to, or one above it, caps its tasks (pids.max, in
// either version of the hierarchy) short of its count now (pids.current) and `wanted` more.
bool GroupRoomShort(int wanted) {
    std::FILE* groups = std::fopen("/proc/self/cgroup", "re");
    if (!groups) return false;
    char line[4096];
    bool capped = false;
    while (!capped && std::fgets(line, sizeof line, groups)) {
        std::string entry(line);
        if (!entry.empty() && entry.back() == '\n') entry.pop_back();
        const std::size_t first = entry.find(':'), second = entry.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos) continue;
        const std::string controllers = entry.substr(first + 1, second - first - 1);
        std::string base;
        if (controllers.empty())
            base = "/sys/fs/cgroup";
        else if ((',' + controllers + ',').find(",pids,") != std::string::npos)
            base = "/sys/fs/cgroup/pids";
        else
            continue;
        for (std::string group = entry.substr(second + 1); !capped && group.size() > 1;
             group.resize(group.rfind('/'))) {
            const long long most = NumberIn(base + group + "/pids.max");
            if (most < 0) continue; // "max", or no such file
            const long long now = NumberIn(base + group + "/pids.current");
            capped = now < 0 || now + wanted + RoomMargin > most;
        }
    }
    std::fclose(groups);
    return capped;
}

// The tasks of the whole system now, from /proc/loadavg ("0.10 0.20 0.30 2/197 991"); -1 unknown.
long long TasksOfTheSystem() {
    std::FILE* load = std::fopen("/proc/loadavg", "re");
    if (!load) return -1;
    long long running = 0, tasks = -1;
    if (std::fscanf(load, "%*s %*s %*s %lld/%lld", &running, &tasks) != 2) tasks = -1;
    std::fclose(load);
    return tasks;
}

// Whether `wanted` threads can surely be had without probing for them (see ThreadRoomIsAmple).
bool ThreadRoomIsAmpleNow(int wanted) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NPROC, &limit) != 0) return false;
    return ThreadRoomIsAmple(limit.rlim_cur == RLIM_INFINITY ? -1 : static_cast<long long>(limit.rlim_cur),
                             NumberIn("/proc/sys/kernel/threads-max"), TasksOfTheSystem(),
                             GroupRoomShort(wanted), wanted);
}

int PoolThreadsWanted() {
    return std::max(1, QThreadPool::globalInstance()->maxThreadCount());
}

} // namespace

bool ThreadRoomIsAmple(long long processLimit, long long systemLimit, long long tasks, bool groupCapped,
                       int wanted) {
    if (groupCapped || tasks < 0 || systemLimit < 0) return false;
    const long long needed = tasks + wanted + RoomMargin;
    return needed <= systemLimit && (processLimit < 0 || needed <= processLimit);
}

std::string StartDrawingThreads() {
    // A thread that cannot be had is refused with EAGAIN, whatever the limit that refuses it.
    const int threads = ThreadsAvailable(PoolThreadsWanted());
    if (threads == 0) return Reason(EAGAIN);
    return StartPool(threads);
}

TWindowThreadRoom StartDrawingThreadsForWindow(int threadsOfQt, int threadsOfOurs) {
    const int pool = PoolThreadsWanted();
    // Probing costs each probe's first turn on a processor, milliseconds on a busy machine: it is
    // left out where no limit can refuse the threads.
    if (ThreadRoomIsAmpleNow(pool + threadsOfQt + threadsOfOurs)) {
        if (std::string reason = StartPool(pool); !reason.empty())
            return {"cannot start a thread to draw with: " + reason, false};
        return {{}, true};
    }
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
