// The registry of temporary files and the handlers that remove them. Everything a handler touches
// is static storage and lock-free atomics: it may interrupt any thread, the owner of a file
// included, at any point.
#include "platform/SignalCleanup.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>

#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace skarnel {

namespace {

constexpr int Slots = 8;
constexpr std::size_t PathBytes = 4096;

// A slot's state word: the generation in the upper bits, so that a late withdrawal never frees a
// slot that has been taken again since, and the state in the lowest two.
enum : std::uint32_t {
    Free = 0,
    Creating = 1,
    Published = 2,
    Removing = 3,
    StateMask = 3,
    GenerationStep = 4
};

struct Slot {
    std::atomic<std::uint32_t> State{Free};
    char Path[PathBytes];
    char Folder[PathBytes];
    dev_t Device;
    ino_t Inode;
};
static_assert(std::atomic<std::uint32_t>::is_always_lock_free, "a signal handler needs lock-free atomics");

Slot Registry[Slots];

constexpr int HandledSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Set once the program has begun to end at once (a signal, a fatal start of the platform): a thread
// about to create a temporary file then waits for the end instead, so no file appears after the
// registry has been emptied.
std::atomic<bool> Ending{false};
static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler needs lock-free atomics");

bool CopyPath(char* to, const char* from) {
    const std::size_t length = from ? std::strlen(from) : 0;
    if (length >= PathBytes) return false;
    if (length) std::memcpy(to, from, length);
    to[length] = '\0';
    return true;
}

void NextGenerationFree(Slot& slot, std::uint32_t word) {
    slot.State.store((word & ~StateMask) + GenerationStep, std::memory_order_release);
}

// A handler on another thread may find a slot still being created (the creating thread holds the
// signals back and publishes within moments), or being removed by a handler on a third thread (which
// unlinks and frees it within moments): wait for either, since going on would let this handler end
// the process before that file is gone. Bounded, should that thread be stuck in a system call on a
// dead file system. The load is sequentially consistent, paired with the creator's claim and its
// look at Ending: either the creator sees Ending, or this sees its claim.
std::uint32_t SettledState(Slot& slot) {
    std::uint32_t word = slot.State.load(std::memory_order_seq_cst);
    for (int waited = 0; ((word & StateMask) == Creating || (word & StateMask) == Removing) && waited < 2000;
         ++waited) {
        const timespec millisecond{0, 1'000'000};
        ::nanosleep(&millisecond, nullptr);
        word = slot.State.load(std::memory_order_seq_cst);
    }
    return word;
}

void RemoveSlot(Slot& slot) {
    std::uint32_t word = SettledState(slot);
    if ((word & StateMask) != Published) return;
    if (!slot.State.compare_exchange_strong(word, (word & ~StateMask) | Removing, std::memory_order_acq_rel))
        return; // withdrawn (or taken by another handler) meanwhile
    // Only the file we made: the name may have been removed and taken by someone else since.
    struct stat named {};
    if (slot.Path[0] && ::lstat(slot.Path, &named) == 0 && named.st_dev == slot.Device &&
        named.st_ino == slot.Inode)
        ::unlink(slot.Path);
    if (slot.Folder[0]) ::rmdir(slot.Folder); // only while empty
    NextGenerationFree(slot, word);
}

std::atomic<bool> Deferring{false};
std::atomic<int> Deferred{0};

void OnTerminationSignal(int signal) {
    if (Deferring.load(std::memory_order_seq_cst)) {
        int none = 0;
        Deferred.compare_exchange_strong(none, signal, std::memory_order_seq_cst);
        return;
    }
    const int savedErrno = errno;
    Ending.store(true, std::memory_order_seq_cst);
    RemoveRegisteredFiles();
    // End as the signal asks: with its default action, once this handler returns and the signal,
    // raised again now, is let through.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    ::raise(signal);
    errno = savedErrno;
}

std::terminate_handler PreviousTerminate = nullptr;

// An exception that escapes everything (or a thread's) ends the program by abort, which no handler
// here sees: the files go first, then the usual report.
[[noreturn]] void OnTerminate() {
    RemoveRegisteredFiles();
    if (PreviousTerminate) PreviousTerminate();
    std::abort();
}

} // namespace

void InstallTerminationCleanup() {
    // A normal end while another thread still holds a file (the program leaving before a worker
    // finished) removes it too.
    std::atexit(RemoveRegisteredFiles);
    PreviousTerminate = std::set_terminate(OnTerminate);
    for (const int signal : HandledSignals) {
        struct sigaction previous {};
        if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = OnTerminationSignal;
        sigemptyset(&action.sa_mask);
        // One cleanup at a time on this thread: the other two wait while it runs.
        for (const int other : HandledSignals)
            sigaddset(&action.sa_mask, other);
        action.sa_flags = SA_RESTART;
        ::sigaction(signal, &action, nullptr);
    }
}

TTemporaryFileCreation::TTemporaryFileCreation() {
    sigset_t held;
    sigemptyset(&held);
    for (const int signal : HandledSignals)
        sigaddset(&held, signal);
    ::pthread_sigmask(SIG_BLOCK, &held, &FSaved);
    // The slot is claimed first and Ending looked at after: a check before the claim could pass,
    // the registry be emptied and the process end before the claim, and the file be made anyway.
    for (int i = 0; i < Slots; ++i) {
        std::uint32_t word = Registry[i].State.load(std::memory_order_acquire);
        if ((word & StateMask) == Free &&
            Registry[i].State.compare_exchange_strong(word, word | Creating, std::memory_order_seq_cst)) {
            FTicket = {i, word & ~StateMask};
            break;
        }
    }
    if (!Ending.load(std::memory_order_seq_cst)) return;
    // The program is ending: no file is made; the slot goes back and this thread waits for the end.
    if (FTicket.Slot >= 0) NextGenerationFree(Registry[FTicket.Slot], FTicket.Generation);
    FTicket = {};
    for (;;) {
        const timespec millisecond{0, 1'000'000};
        ::nanosleep(&millisecond, nullptr);
    }
}

TTemporaryFileCreation::~TTemporaryFileCreation() {
    if (FTicket.Slot >= 0 && !FPublished) NextGenerationFree(Registry[FTicket.Slot], FTicket.Generation);
    // A signal that came meanwhile is delivered here, with the file published.
    ::pthread_sigmask(SIG_SETMASK, &FSaved, nullptr);
}

TCleanupTicket TTemporaryFileCreation::Publish(const char* path, dev_t device, ino_t inode,
                                               const char* folder) {
    if (FTicket.Slot < 0 || FPublished) return {};
    Slot& slot = Registry[FTicket.Slot];
    if (!CopyPath(slot.Path, path) || !CopyPath(slot.Folder, folder)) return {};
    slot.Device = device;
    slot.Inode = inode;
    slot.State.store(FTicket.Generation | Published, std::memory_order_release);
    FPublished = true;
    return FTicket;
}

void WithdrawTemporaryFile(TCleanupTicket& ticket) {
    if (ticket.Slot < 0) return;
    Slot& slot = Registry[ticket.Slot];
    // Fails harmlessly when a handler has taken the slot meanwhile (it frees it itself).
    std::uint32_t expected = ticket.Generation | Published;
    slot.State.compare_exchange_strong(expected, ticket.Generation + GenerationStep,
                                       std::memory_order_acq_rel);
    ticket = {};
}

void ExitRemovingTemporaryFiles(int status) {
    Ending.store(true, std::memory_order_seq_cst);
    RemoveRegisteredFiles();
    std::_Exit(status);
}

void DeferTermination(bool defer) {
    Deferring.store(defer, std::memory_order_seq_cst);
}

int DeferredSignal() {
    return Deferred.load(std::memory_order_seq_cst);
}

void EndAsSignalled(int signal) {
    Deferring.store(false, std::memory_order_seq_cst);
    OnTerminationSignal(signal);
    // The signal is let through once it is no longer held back on this thread.
    sigset_t all;
    sigemptyset(&all);
    sigaddset(&all, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &all, nullptr);
    std::_Exit(128 + signal);
}

void RemoveRegisteredFiles() {
    for (Slot& slot : Registry)
        RemoveSlot(slot);
}

int RegisteredTemporaryFiles() {
    int count = 0;
    for (const Slot& slot : Registry)
        if ((slot.State.load(std::memory_order_acquire) & StateMask) == Published) ++count;
    return count;
}

} // namespace skarnel
