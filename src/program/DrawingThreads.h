// Qt's drawing and its window, kept from waiting for a thread they cannot have.
#pragma once

#include <string>

namespace skarnel {

// Qt draws large fills, scalings and conversions in parts on its global thread pool and waits for
// every part; a part whose thread could not be started is never run, and the wait never ends (the
// program hangs under a process limit such as ulimit -u). So the pool's threads are started here,
// before anything is drawn, as many as the system gives now up to the pool's own count, and kept
// for the program's life: Qt never asks for another. Returns the reason when not one thread can be
// had, or when the pool failed to start one (it would then wait for it at the end as well): the
// program cannot draw and must end at once. Empty when the pool is ready.
std::string StartDrawingThreads();

// What the threads the system gives now allow a window.
struct TWindowThreadRoom {
    // The line to end with (without "skarnel: ") when Qt cannot have the threads it needs; empty
    // when it can.
    std::string Failure;
    // Whether there is room beside Qt's threads for `threadsOfOurs` more: without it, ours must not
    // start before Qt has started its own, or they would take its room.
    bool Spare = true;
};

// A window needs more of Qt than its drawing: `threadsOfQt` threads that Qt starts later and waits
// for without end when they cannot be had (the display's event reader, the session bus's
// connection). As StartDrawingThreads, leaving room for those first: the pool takes what is left of
// the threads to be had, at least one, and the window cannot be shown when that leaves too few.
TWindowThreadRoom StartDrawingThreadsForWindow(int threadsOfQt, int threadsOfOurs);

// Whether `wanted` more threads can surely be had without starting them to find out: no control
// group above the process caps its tasks short of them (`groupCapped`), and the system's task count
// now (`tasks`) with `wanted` more and a margin for other processes stays within the user's process
// limit (RLIMIT_NPROC, which counts the user's threads; -1 when unlimited) and the system's own
// (threads-max). An unknown count or limit (-1 for `tasks` or `systemLimit`) is no room.
bool ThreadRoomIsAmple(long long processLimit, long long systemLimit, long long tasks, bool groupCapped,
                       int wanted);

// Whether a thread can be had now (one is started and ended to find out). For a thread that Qt is
// about to start and would wait for without end: asked just before, with no thread of ours
// starting meanwhile.
bool ThreadCanStart();

// The line to end with (without "skarnel: ") when a thread Qt starts for the window cannot be had.
std::string WindowThreadsMissing();

} // namespace skarnel
