// TStartupWork: the part of the start-up sequence that needs neither the application object nor a
// window (the map's decode, the round trip through the temporary bitmap file, the level-0 picture,
// the reading of the places), run on a thread of its own. The program starts it as soon as the
// command line is parsed, so that it overlaps Qt loading its platform and the window being built;
// FormCreate then takes the results step by step, and a failure is raised again at the step where
// the sequence meets it, so what the user sees (messages, their order, the window's state) does not
// depend on when the work ran.
#pragma once

#include "locations/Location.h"
#include "platform/TBitmap.h"

#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace skarnel {

// The place database as read, before any of it reaches the window.
struct TPlacesRead {
    enum class TOutcome { Missing, Read };
    TOutcome Outcome = TOutcome::Missing;
    // Names in file order, the failing record's included: the list shows it although the record
    // is not kept.
    std::vector<std::string> Names;
    std::vector<std::unique_ptr<Location>> Places;
    // The file that could not be opened or read on, or a number that did not convert; the records
    // before it are kept.
    std::exception_ptr Failure;
};

// Reads the place database file in the working directory.
TPlacesRead ReadPlacesFile(const std::string& fileName);

class TStartupWork {
public:
    // The start-up steps whose outcome is decided here, in the order the sequence meets them.
    enum class TStep {
        FindMap,
        ReadHeader,
        Decode,
        WriteTemporary,
        ReadTemporary,
        LevelZero,
        ReadPlaces,
        Done
    };

    // Starts the work in the current working directory, which must stay until Wait returns. The
    // screen depth decides the decode (a palette at 8 bits or fewer); before the application
    // object exists the caller guesses, and FormCreate starts again when the guess was wrong.
    explicit TStartupWork(int screenBitsPerPixel);
    // Waits for the work: it never outlives its results.
    ~TStartupWork();
    TStartupWork(const TStartupWork&) = delete;
    TStartupWork& operator=(const TStartupWork&) = delete;

    // Whether this work decodes as a screen of that depth needs.
    bool SuitsScreen(int screenBitsPerPixel) const;

    // Waits until the work has ended; the results below may be read only after it.
    void Wait();

    // The step at which the work ended: FindMap when there is no map, Done after the places, and
    // otherwise the step whose failure RaiseAt raises.
    TStep StoppedAt() const { return FStoppedAt; }
    // Raises the kept failure again when the work failed at `step`; otherwise does nothing.
    void RaiseAt(TStep step) const;

    // The map as read back from the temporary file (its decode when that step failed), the
    // level-0 picture built from it, and the places.
    TBitmap Map;
    TBitmap LevelZero;
    TPlacesRead Places;

private:
    void Run() noexcept;
    void RunSteps();

    int FScreenBitsPerPixel;
    // $TMPDIR, read by the constructor: the work's thread reads no environment, which the GUI
    // thread may be changing (Qt's start-up unsets DESKTOP_STARTUP_ID).
    std::string FScratchParent;
    TStep FStep = TStep::FindMap;
    TStep FStoppedAt = TStep::FindMap;
    std::exception_ptr FFailure;
    std::thread FThread;
};

} // namespace skarnel
