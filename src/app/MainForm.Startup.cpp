// The start-up sequence, run once when the window is first shown: the view state, the map, its
// level-0 picture, the places and their markers. The work that needs no window has usually run on
// a thread of its own while the window was being built; each step here takes its results, or
// raises its failure, in the sequence's own order, so the messages and the window left after a
// failure are those of a sequence run step by step.
#include "app/MainUnit.h"

#include "platform/Messages.h"
#include "world/WorldFiles.h"

#include <QCoreApplication>
#include <QProgressDialog>

#include <algorithm>
#include <functional>
#include <future>
#include <string>

namespace skarnel {

namespace {

// The progress window's scale (the work's thousandths) and how often it follows the work.
constexpr int ProgressSteps = 1000;
constexpr std::chrono::milliseconds ProgressInterval{30};

} // namespace

void TMainForm::FormCreate(QObject* /*Sender*/) {
    ResetViewState();
    TStartupWork& work = AwaitStartupWork();
    if (work.StoppedAt() == TStartupWork::TStep::NoMap) return EndWithoutMap();
    // The work's results serve start-up only; let them go however it ends.
    const TStartupScope startup{*this};
    ShowDecodedMap(work);
    KeepSourceAndShowLevelZero(work);
    LoadLocations();
    // The list's order is worked out while the markers are drawn; the list has it however the
    // drawing ends.
    try {
        DrawLocations();
    } catch (...) {
        ListPlaces();
        throw;
    }
    ListPlaces();
}

void TMainForm::ResetViewState() {
    Dragging = false;
    Locations.clear();
    SourceBitmap = std::make_unique<TBitmap>();
    ZoomFactors = DefaultZoomFactors;
    ZoomIndex = 0;
}

// Work begun before the window existed guessed the screen's depth; a wrong guess is done again.
TStartupWork& TMainForm::AwaitStartupWork() {
    const int screenBits = TApplication::Instance() ? TApplication::Instance()->ScreenBitsPerPixel() : 24;
    if (!FStartupWork || !FStartupWork->SuitsScreen(screenBits)) {
        FStartupWork.reset(); // the wrong guess ends first: one temporary file at a time
        FStartupWork = std::make_unique<TStartupWork>(screenBits);
    }
    WaitShowingProgress(*FStartupWork);
    return *FStartupWork;
}

// A large map takes seconds to decode: past the threshold, a small window shows how far loading
// has come instead of a silent wait. Only events that are not the user's are let through meanwhile;
// the sequence goes on, in its own order, once the work has ended.
void TMainForm::WaitShowingProgress(TStartupWork& work) {
    if (!LoadProgressAfter || (LoadProgressAfter->count() > 0 && work.WaitFor(*LoadProgressAfter))) {
        work.Wait();
        return;
    }
    QProgressDialog progress(QStringLiteral("Loading %1\u2026").arg(QLatin1String(MapFileName)), QString(), 0,
                             ProgressSteps, this);
    progress.setWindowTitle(QStringLiteral("Skarnel"));
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setMinimumDuration(0);
    progress.setAutoReset(false); // full until the sequence goes on
    progress.setValue(work.Progress());
    progress.show();
    while (!work.WaitFor(ProgressInterval)) {
        progress.setValue(work.Progress());
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    progress.setValue(ProgressSteps);
    progress.hide();
}

// No map: the program ends with one line and no box, and the database is not read.
void TMainForm::EndWithoutMap() {
    PrintMissingFile(MapFileName);
    FStartupWork.reset();
    Close();
}

void TMainForm::PrintMissingFile(const char* fileName) {
    PrintErrorLine(std::string("no file ") + fileName + " in the working directory");
}

TMainForm::TStartupScope::~TStartupScope() {
    Form.FStartupWork.reset();
}

// The map's header, its decoding and the temporary bitmap's round trip. A failure before the
// read-back leaves the viewport empty; one in the read-back leaves the decoded map at full size.
void TMainForm::ShowDecodedMap(TStartupWork& work) {
    using TStep = TStartupWork::TStep;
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
void TMainForm::KeepSourceAndShowLevelZero(TStartupWork& work) {
    using TStep = TStartupWork::TStep;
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
