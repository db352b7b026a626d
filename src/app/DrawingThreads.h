// Qt's drawing, kept from waiting for a thread it cannot have.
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

} // namespace skarnel
