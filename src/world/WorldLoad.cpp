// TWorldLoad: the window-free steps of loading a world on a thread of their own, each failure kept
// with the step that raises it.
#include "world/WorldLoad.h"

#include "platform/Exceptions.h"
#include "platform/Files.h"
#include "platform/Messages.h"
#include "platform/TJPEGImage.h"
#include "platform/TempBitmapFile.h"
#include "platform/Threads.h"
#include "view/Color.h"
#include "world/WorldFiles.h"

#include <algorithm>
#include <cstdint>
#include <future>

#include <sys/eventfd.h>
#include <unistd.h>

namespace skarnel {

namespace {
std::atomic<TWorldLoad::TestHook> CurrentTestHook{nullptr};
} // namespace

TWorldLoad::TWorldLoad(int screenBitsPerPixel, TScope scope, long long heldBeside)
    // Read here, on the thread that starts the work: the environment is not safe to read while
    // another thread may change it (Qt's start-up unsets variables of a desktop launch).
    : FScreenBitsPerPixel(screenBitsPerPixel), FScope(scope), FHeldBeside(heldBeside),
      FScratchParent(DefaultScratchParent()), FEndNotice(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    // Without a thread the work is done here, before the application object: the sequence then
    // takes finished results, as it does when the thread was quick.
    StartOrRunHere(FThread, [this] { Run(); });
}

TWorldLoad::~TWorldLoad() {
    Wait();
    if (FEndNotice >= 0) ::close(FEndNotice);
}

bool TWorldLoad::SuitsScreen(int screenBitsPerPixel) const {
    return (screenBitsPerPixel <= 8) == (FScreenBitsPerPixel <= 8);
}

void TWorldLoad::Wait() {
    if (FThread.joinable()) FThread.join();
}

bool TWorldLoad::WaitFor(std::chrono::milliseconds timeout) {
    if (!FEndedFuture.valid() || FEndedFuture.wait_for(timeout) == std::future_status::ready) {
        Wait();
        return true;
    }
    return false;
}

// The decode takes most of a large map's start-up; the temporary bitmap's round trip most of the
// rest.
int TWorldLoad::Progress() const {
    return std::max(FDecoded.load(std::memory_order_relaxed) * 4 / 5,
                    FStepsProgress.load(std::memory_order_relaxed));
}

void TWorldLoad::RaiseAt(TStep step) const {
    if (FStoppedAt != step) return;
    WriteErrorLines(FLines);
    FLines.clear();
    if (FFailure) std::rethrow_exception(FFailure);
}

TWorldLoad::TestHook TWorldLoad::SetTestHook(TestHook hook) {
    return CurrentTestHook.exchange(hook);
}

void TWorldLoad::Enter(TStep step) {
    if (const TestHook hook = CurrentTestHook.load())
        hook(step, FDecoded.load(std::memory_order_relaxed), FCancelled);
    if (FCancelled.load(std::memory_order_relaxed)) throw EAborted("Start-up cancelled");
    FStep = step;
}

bool TWorldLoad::DecodeStops() const {
    if (const TestHook hook = CurrentTestHook.load())
        hook(TStep::Decode, FDecoded.load(std::memory_order_relaxed), FCancelled);
    return FCancelled.load(std::memory_order_relaxed);
}

void TWorldLoad::Run() noexcept {
    // The lines a step prints come when the sequence meets that step; a run that is dropped (the
    // wrong guess of the screen's depth) says nothing.
    TErrorLinesHeld held;
    try {
        RunSteps();
    } catch (...) {
        FFailure = std::current_exception();
    }
    FStoppedAt = FStep;
    FLines = held.Lines();
    if (!FCancelled.load(std::memory_order_relaxed)) CheckFilesStill();
    FStepsProgress.store(1000, std::memory_order_relaxed);
    FEnded.set_value();
    // The last act: whoever the notice wakes finds the work ended, and the descriptor is closed
    // only once the thread has been joined.
    if (FEndNotice >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(FEndNotice, &one, sizeof one);
    }
}

// A file read while a save rewrote it, or replaced it, is no longer the one that was opened: what
// was read may hold parts of two saves, or a save's first part.
void TWorldLoad::CheckFilesStill() {
    if (FMapRead && FileStateOf(MapFileName) != FMapOpened)
        FChanged = MapFileName;
    else if (FPlacesRead && FileStateOf(DatabaseFileName) != FPlacesOpened)
        FChanged = DatabaseFileName;
}

void TWorldLoad::RunSteps() {
    if (FScope == TScope::PlacesOnly) return ReadPlaces();
    Enter(TStep::NoMap);
    if (!FileExists(MapFileName)) return;
    Enter(TStep::ReadHeader);
    TJPEGImage jpeg(FScreenBitsPerPixel);
    jpeg.SetDecodeMemory(
        {.FileInMemory = TemporaryBitmapInMemory(".", FScratchParent), .HeldBeside = FHeldBeside});
    FMapOpened = FileStateOf(MapFileName);
    FMapRead = true;
    jpeg.LoadFromFile(MapFileName);
    Enter(TStep::Decode);
    // The temporary bitmap is written while the map is decoded, from the rows already finished;
    // when it cannot be (no thread, any failure) it is written after the decode, as the next step
    // always could, and a failure is met there.
    TTempBitmapWriteAhead ahead(".");
    jpeg.Decode(
        Map, &FDecoded, [this] { return DecodeStops(); }, &ahead);
    FMapCutShort = jpeg.CutShort();
    jpeg.Clear();
    Enter(TStep::WriteTemporary);
    {
        TTempBitmapFile temporary(Map, ahead, FScratchParent);
        FStepsProgress.store(900, std::memory_order_relaxed);
        Enter(TStep::ReadTemporary);
        // Read back over the decoded map: the same pages, already mapped, take the same pixels.
        temporary.Load(Map);
    } // the temporary file is deleted here
    Enter(TStep::LevelZero);
    const TPictureSize levelZero = LevelPictureSize(Map, 0);
    ResampleRect(Map, LevelZero, 0, Map.PixelFormat(),
                 {0, 0, std::min(levelZero.Width, FirstViewportWidth),
                  std::min(levelZero.Height, FirstViewportHeight)});
    ReadPlaces();
}

void TWorldLoad::ReadPlaces() {
    Enter(TStep::ReadPlaces);
    FPlacesOpened = FileStateOf(DatabaseFileName);
    FPlacesRead = true;
    Places = ReadPlacesFile(DatabaseFileName);
    FStep = TStep::Done;
    if (const TestHook hook = CurrentTestHook.load())
        hook(TStep::Done, FDecoded.load(std::memory_order_relaxed), FCancelled);
}

} // namespace skarnel
