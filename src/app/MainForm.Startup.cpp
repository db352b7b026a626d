// The start-up sequence, run once when the window is first shown: the view state, the map, its
// level-0 picture, the places and their markers. The work that needs no window has usually run on
// a thread of its own while the window was being built; each step here takes its results, or
// raises its failure, in the sequence's own order, so the messages and the window left after a
// failure are those of a sequence run step by step.
#include "app/MainUnit.h"

#include "app/LoadProgress.h"
#include "platform/Messages.h"
#include "platform/SignalCleanup.h"
#include "world/WorldFiles.h"

#include <QCoreApplication>

#include <algorithm>
#include <functional>
#include <future>
#include <string>

namespace skarnel {

namespace {

// How long a cancelled load may take to reach its next check before the program ends without it.
constexpr std::chrono::milliseconds CancelGrace{50};

} // namespace

void TMainForm::FormCreate(QObject* /*Sender*/) {
    ResetViewState();
    TWorldLoad* const loaded = AwaitStartupWork();
    if (!loaded) return EndCancelledLoad();
    TWorldLoad& work = *loaded;
    if (work.StoppedAt() == TWorldLoad::TStep::NoMap) return EndWithoutMap();
    // The work's results serve start-up only; let them go however it ends.
    const TStartupScope startup{*this};
    ShowDecodedMap(work);
    KeepSourceAndShowLevelZero(work);
    TPlacesRead places = std::move(work.Places);
    work.RaiseAt(TWorldLoad::TStep::ReadPlaces);
    LoadLocations(std::move(places));
    // The list's order is worked out while the markers are drawn; the list has it however the
    // drawing ends.
    try {
        DrawLocations();
    } catch (...) {
        ListPlaces();
        throw;
    }
    ListPlaces();
    // The world shown is the one on disk: a reload now reads only what a save changes.
    FStartupWhole = true;
}

void TMainForm::ResetViewState() {
    Dragging = false;
    Locations.clear();
    FLevelMarkers.Drop(); // their names were those of the places let go
    SourceBitmap = std::make_unique<TBitmap>();
    ZoomFactors = DefaultZoomFactors;
    ZoomIndex = 0;
}

// Work begun before the window existed guessed the screen's depth; a wrong guess is done again.
TWorldLoad* TMainForm::AwaitStartupWork() {
    const int screenBits = TApplication::Instance() ? TApplication::Instance()->ScreenBitsPerPixel() : 24;
    if (!FStartupWork || !FStartupWork->SuitsScreen(screenBits)) {
        // The wrong guess ends first, at its next check rather than after its whole decode: one
        // temporary file at a time.
        if (FStartupWork) FStartupWork->Cancel();
        FStartupWork.reset();
        FStartupWork = std::make_unique<TWorldLoad>(screenBits);
    }
    if (!WaitShowingProgress(*FStartupWork)) return nullptr;
    return FStartupWork.get();
}

// A large map takes seconds to decode: past the threshold, a small window shows how far loading
// has come instead of a silent wait, and lets the user end it. That window is the only one that
// can take input meanwhile (the main window is not shown yet, and it is modal), and it acts on
// nothing but its Cancel, Escape, being closed and being destroyed; every other event is processed
// as it comes (timers, paints, the window system's), in its own event loop, which the work's end
// notice or the user ends. The sequence goes on, in its own order, once the work has ended. False
// when the user ended the load, however late: the work has been asked to stop.
bool TMainForm::WaitShowingProgress(TWorldLoad& work) {
    if (!LoadProgressAfter || (LoadProgressAfter->count() > 0 && work.WaitFor(*LoadProgressAfter))) {
        work.Wait();
        return true;
    }
    TLoadProgress progress(QStringLiteral("Loading %1\u2026").arg(QLatin1String(MapFileName)));
    if (!progress.Follow(work)) {
        work.Cancel();
        return false;
    }
    work.Wait();
    progress.SetValue(TLoadProgress::Steps); // full until the sequence goes on
    progress.hide();
    return true;
}

// The user ended the load: the program ends as closing the main window ends it, with nothing
// printed. The work stops at its next check and its temporary file goes with it. A step checks at
// its start and the decode every few rows, but the temporary bitmap's write or read (hundreds of
// milliseconds for a huge map, seconds on a slow disk) goes on until it returns: past a moment the
// program ends without waiting for it, with its temporary files removed first, as a terminating
// signal ends it (the file itself has no name).
void TMainForm::EndCancelledLoad() {
    if (!FStartupWork->WaitFor(CancelGrace)) ExitRemovingTemporaryFiles(0);
    FStartupWork.reset();
    Close();
}

// No map: the program ends with one line and no box, and the database is not read.
void TMainForm::EndWithoutMap() {
    PrintMissingFile(MapFileName);
    FStartupWork.reset();
    Close();
}

void TMainForm::PrintMissingFile(const char* fileName) {
    PrintErrorLine(MissingFileLine(fileName));
}

TMainForm::TStartupScope::~TStartupScope() {
    Form.FStartupWork.reset();
}

// The map's header, its decoding and the temporary bitmap's round trip. A failure before the
// read-back leaves the viewport empty; one in the read-back leaves the decoded map at full size.
void TMainForm::ShowDecodedMap(TWorldLoad& work) {
    using TStep = TWorldLoad::TStep;
    work.RaiseAt(TStep::ReadHeader);
    ImageMap->SetWidth(ExpectedMapWidth);
    ImageMap->SetHeight(ExpectedMapHeight);
    work.RaiseAt(TStep::Decode);
    work.RaiseAt(TStep::WriteTemporary);
    // The picture shows the decoded map; it was read back from the temporary file over itself.
    FDecodedMap = std::move(work.Map);
    ImageMap->ShowLevel(TLevelView::FullSize(FDecodedMap));
    work.RaiseAt(TStep::ReadTemporary);
    MapPixelFormat = FDecodedMap.PixelFormat();
}

// The source takes the map's own pixels and the picture shows level 0 of it, with the part first on
// the screen computed beside the start-up: no full-size copy, so start-up holds one full-size map
// and no level picture.
void TMainForm::KeepSourceAndShowLevelZero(TWorldLoad& work) {
    using TStep = TWorldLoad::TStep;
    if (work.StoppedAt() == TStep::LevelZero) {
        SourceBitmap->Assign(FDecodedMap);
        work.RaiseAt(TStep::LevelZero);
    }
    *SourceBitmap = std::move(FDecodedMap);
    // No places are read yet: the level comes without markers, which DrawLocations adds.
    LevelView = MakeLevel(0);
    ImageMap->ShowLevel(LevelView, std::move(work.LevelZero));
}

} // namespace skarnel
