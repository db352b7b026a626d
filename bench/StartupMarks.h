// Time marks of a start-up run, in milliseconds since the driver started the process (it passes its
// clock reading in SKARNEL_BENCH_T0). The run ends once its first frame has been painted and
// flushed: a zero timer queued by the first paint of the watched widget fires after the flush.
// Besides the marks: the processor time the process has used by then, on all its threads (cpu), which
// a busy machine does not stretch as it stretches the marks.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <utility>
#include <vector>

namespace skarnel::bench {

// The processor time of the whole process so far, user and system, in nanoseconds.
inline std::int64_t ProcessorNs() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto ns = [](const timeval& t) {
        return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + static_cast<std::int64_t>(t.tv_usec) * 1000;
    };
    return ns(usage.ru_utime) + ns(usage.ru_stime);
}

inline std::int64_t MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

class StartupMarks : public QObject {
public:
    StartupMarks() {
        const char* t0 = std::getenv("SKARNEL_BENCH_T0");
        FStart = t0 ? std::strtoll(t0, nullptr, 10) : MonotonicNs();
    }
    void Mark(const char* name) { FMarks.emplace_back(name, MonotonicNs()); }
    // Watches `widget` (and, for the Show mark, `window`); `after` runs once the frame is out,
    // before the marks are printed, for measurements that must not disturb the run itself.
    void Watch(QObject* window, QObject* widget, std::function<void(StartupMarks&)> after = {}) {
        FWindow = window;
        FWidget = widget;
        FAfter = std::move(after);
        QCoreApplication::instance()->installEventFilter(this);
    }
    // One line: name=milliseconds pairs in order.
    void Print() const {
        std::string line;
        for (const auto& [name, ns] : FMarks)
            line += name + "=" + std::to_string(static_cast<double>(ns - FStart) / 1e6) + " ";
        for (const auto& [name, ns] : FExtra)
            line += name + "=" + std::to_string(static_cast<double>(ns) / 1e6) + " ";
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    }
    // A duration measured after the run, in nanoseconds.
    void Extra(const char* name, std::int64_t ns) { FExtra.emplace_back(name, ns); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == FWindow && event->type() == QEvent::Show && !FShowSeen) {
            FShowSeen = true;
            Mark("show_event");
        }
        if (watched == FWidget && event->type() == QEvent::Paint && !FPainted) {
            FPainted = true;
            Mark("first_paint");
            QTimer::singleShot(0, [this] {
                Mark("frame");
                Extra("cpu", ProcessorNs());
                if (FAfter) FAfter(*this);
                Print();
                std::_Exit(0); // the run is over; teardown is not start-up
            });
        }
        return false;
    }

private:
    std::int64_t FStart;
    std::vector<std::pair<std::string, std::int64_t>> FMarks, FExtra;
    QObject* FWindow = nullptr;
    QObject* FWidget = nullptr;
    std::function<void(StartupMarks&)> FAfter;
    bool FShowSeen = false, FPainted = false;
};

} // namespace skarnel::bench
