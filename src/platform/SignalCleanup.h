// What a terminating signal must not leave behind: the temporary files of the moment, kept in a
// registry that a signal handler can read on any thread at any time.
#pragma once

#include <cstdint>

#include <signal.h> // NOLINT(modernize-deprecated-headers): sigaction and sigset_t are POSIX, not <csignal>
#include <sys/types.h>

namespace skarnel {

// Installs handlers for SIGTERM, SIGINT and SIGHUP that remove every registered file (and its
// folder), then end the program as the signal would have: the default action is restored and the
// signal raised again, so the exit status is the signal's own. A signal ignored when the program
// started (SIGINT and SIGHUP of a background job, nohup) stays ignored. The same removal runs at
// exit() and before std::terminate's abort. Call it once, first thing in main(), before any thread
// exists.
void InstallTerminationCleanup();

// One registration. The registry holds a few at a time; when it is full (or a path is longer than
// it holds) the ticket is empty and the file goes unprotected, which costs nothing else.
struct TCleanupTicket {
    int Slot = -1;
    std::uint32_t Generation = 0;
};

// Creating a temporary file: while this object lives, the calling thread holds the three signals
// back and a slot is reserved, so a handler running on another thread waits for Publish (or for
// the end of this object) instead of missing a file that exists but is not yet published.
class TTemporaryFileCreation {
public:
    TTemporaryFileCreation();
    ~TTemporaryFileCreation();
    TTemporaryFileCreation(const TTemporaryFileCreation&) = delete;
    TTemporaryFileCreation& operator=(const TTemporaryFileCreation&) = delete;

    // Publishes the file: its path, its identity (device and inode: a name that has come to refer
    // to someone else's file is left alone) and the folder made for it (null or empty for none,
    // removed only when empty). Returns the ticket to withdraw once the owner has removed it.
    TCleanupTicket Publish(const char* path, dev_t device, ino_t inode, const char* folder);

private:
    sigset_t FSaved;
    TCleanupTicket FTicket;
    bool FPublished = false;
};

// Withdraws a registration after its owner removed the file itself; an empty ticket is ignored.
void WithdrawTemporaryFile(TCleanupTicket& ticket);

// Ends the program at once with `status` (no exit handlers, no destructors: for a failure where
// neither can run safely, such as the platform failing while other threads work), removing every
// registered file first and keeping other threads from creating one meanwhile. Async-signal-safe.
[[noreturn]] void ExitRemovingTemporaryFiles(int status);

// Work that leaves more than the registry holds (a folder of thousands of files) and must clean up
// itself: while deferring, the three signals are noted rather than acted on, and the work looks at
// DeferredSignal() between its steps, removes what it made, then calls EndAsSignalled. Only one
// piece of work defers at a time.
void DeferTermination(bool defer);
// The signal that came while deferring, or 0.
int DeferredSignal();
// Removes the registered files and ends the program as `signal` would have.
[[noreturn]] void EndAsSignalled(int signal);

// Removes everything registered, as the handlers do (async-signal-safe), and frees the slots.
void RemoveRegisteredFiles();

// The number of published registrations (for the tests).
int RegisteredTemporaryFiles();

} // namespace skarnel
