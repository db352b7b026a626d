// TWorldLoad: the loading of a world, the part of it that needs neither the application object nor
// a window (the map's decode, the round trip through the temporary bitmap file, the level-0
// picture, the reading of the places), run on a thread of its own. The program starts it just
// before the application object, so that it overlaps Qt loading its platform and the window being
// built; FormCreate then takes the results step by step, and a failure is raised again at the step
// where the sequence meets it, so what the user sees (messages, their order, the window's state)
// does not depend on when the work ran. The window's reload (app/WorldReload) runs one again after
// a save. It says when it has ended on a descriptor of its own, so nobody needs to look for the
// end. docs/startup.md shows it among the program's other threads.
#pragma once

#include "platform/SaveSettling.h"
#include "platform/TBitmap.h"
#include "world/PlacesFile.h"

#include <atomic>
#include <chrono>
#include <exception>
#include <future>
#include <string>
#include <thread>

namespace skarnel {

class TWorldLoad {
public:
    // The start-up steps whose outcome is decided here, in the order the sequence meets them,
    // between the two ends that are no failure.
    enum class TStep {
        NoMap, // there is no map file: the work does nothing more, and the window ends without one
        ReadHeader,
        Decode,
        WriteTemporary,
        ReadTemporary,
        LevelZero,
        ReadPlaces,
        Done // every step succeeded
    };

    // What the work reads: the whole world, as the start-up does and a reload of a changed map; or
    // the places alone, for a reload after a save of the database only (no map is decoded, and
    // Map and LevelZero stay empty).
    enum class TScope { World, PlacesOnly };

    // Starts the work in the current working directory, which must stay until Wait returns. The
    // screen depth decides the decode (a palette at 8 bits or fewer); before the application
    // object exists the caller guesses, and FormCreate starts again when the guess was wrong.
    // `heldBeside`: the bytes of a map the caller holds while this one decodes (a reload's), which
    // the decode's memory check names when it refuses the map.
    explicit TWorldLoad(int screenBitsPerPixel, TScope scope = TScope::World, long long heldBeside = 0);
    // Waits for the work: it never outlives its results (nor its end's descriptor).
    ~TWorldLoad();
    TWorldLoad(const TWorldLoad&) = delete;
    TWorldLoad& operator=(const TWorldLoad&) = delete;

    // Whether this work decodes as a screen of that depth needs.
    bool SuitsScreen(int screenBitsPerPixel) const;

    // Waits until the work has ended; the results below may be read only after it.
    void Wait();
    // Waits at most `timeout` for the work to end; whether it has.
    bool WaitFor(std::chrono::milliseconds timeout);
    // Readable once the work has ended (an eventfd written as the work's last act; a socket
    // notifier may wait on it); -1 when the system gave none, and the end must then be looked for.
    // Once it is readable, WaitFor(0) is true.
    int EndDescriptor() const { return FEndNotice; }
    // How far the work has come in thousandths, the map's decode taking most of them; any thread
    // may ask while it runs.
    int Progress() const;

    // Asks the work to end at its next check: at every step's start and between a few rows of the
    // decode. It then ends as a failure that nobody raises (StoppedAt and the results mean nothing
    // then); the caller, who asked, ends the start-up without a word. Any thread may ask.
    void Cancel() { FCancelled.store(true, std::memory_order_relaxed); }

    // For the tests: called on the work's thread as it enters each step, at every progress step
    // of the decode (step Decode), with the decode's thousandths and whether the work has been
    // asked to end, and once more with step Done when the places have been read (a test may
    // rewrite a file there, under the work); it may hold the work there. Null in the program.
    // Returns the previous hook.
    using TestHook = void (*)(TStep step, int decodedPermille, const std::atomic<bool>& cancelled);
    static TestHook SetTestHook(TestHook hook);

    // The step at which the work ended: NoMap when there is no map, Done after the places, and
    // otherwise the step whose failure RaiseAt raises.
    TStep StoppedAt() const { return FStoppedAt; }
    // At the step the work stopped at: writes the lines the work printed to standard error, and
    // raises the kept failure again when it failed there. Otherwise does nothing.
    void RaiseAt(TStep step) const;

    // The map as read back from the temporary file (its decode when that step failed), the part
    // of its level-0 picture that the viewport shows first (its top-left FirstViewportWidth ×
    // FirstViewportHeight at most), and the places.
    static constexpr int FirstViewportWidth = 330;
    static constexpr int FirstViewportHeight = 380;
    TBitmap Map;
    TBitmap LevelZero;
    TPlacesRead Places;

    // What says the files were not read whole, as a save left them finished. A reload shows
    // nothing of such a read; the start-up takes the files as they are.
    // The file (MapFileName or DatabaseFileName) that is no longer what the work opened, as stat
    // sees it through links: another file, or the same of another size or time. Null when both
    // are as they were (or the work was asked to end).
    const char* ChangedWhileRead() const { return FChanged; }
    // The map ended before its end marker (libjpeg repaired it with grey rows).
    bool MapCutShort() const { return FMapCutShort; }

private:
    void Run() noexcept;
    void RunSteps();
    void ReadPlaces();
    // Compares the files with what was opened, once the work is done.
    void CheckFilesStill();
    // Enters `step`, unless the work has been asked to end (EAborted).
    void Enter(TStep step);
    // Whether the decode must stop now.
    bool DecodeStops() const;

    int FScreenBitsPerPixel;
    TScope FScope;
    long long FHeldBeside;
    // $TMPDIR, read by the constructor: the work's thread reads no environment, which the GUI
    // thread may be changing (Qt's start-up unsets DESKTOP_STARTUP_ID).
    std::string FScratchParent;
    mutable std::string FLines;
    TStep FStep = TStep::NoMap;
    TStep FStoppedAt = TStep::NoMap;
    std::exception_ptr FFailure;
    std::atomic<int> FDecoded{0};       // thousandths of the decode
    std::atomic<int> FStepsProgress{0}; // thousandths of the whole, set as the later steps end
    std::atomic<bool> FCancelled{false};
    TFileState FMapOpened;
    TFileState FPlacesOpened;
    bool FMapRead = false;
    bool FPlacesRead = false;
    const char* FChanged = nullptr;
    bool FMapCutShort = false;
    int FEndNotice = -1;
    std::promise<void> FEnded;
    std::future<void> FEndedFuture = FEnded.get_future();
    std::thread FThread;
};

} // namespace skarnel
