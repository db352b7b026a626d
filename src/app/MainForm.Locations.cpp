// The main window's places: reading the database at start-up, the projection and the markers.
#include "app/MainUnit.h"
#include "platform/Exceptions.h"
#include "platform/Threads.h"
#include "world/WorldFiles.h"

#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace skarnel {

namespace {

// Below this many names the list is sorted sooner than a thread is started.
constexpr std::size_t MinNamesForThreadedSort = 1000;

} // namespace

// The places come from the loading's work, read beside the window: the start-up's, or a reload's.
void TMainForm::LoadLocations(TPlacesRead read) {
    // Markers kept from the places read before would show them still.
    FLevelMarkers.Drop();
    switch (read.Outcome) {
    case TPlacesRead::TOutcome::Missing:
        PrintMissingFile(DatabaseFileName);
        Close();
        return;
    case TPlacesRead::TOutcome::Read:
        break;
    }
    for (auto& place : read.Places) {
        Locations.push_back(std::move(place));
        CurrentLocation = Locations.back().get();
    }
    // The names go into the list in one pass once reading stops, whether at the end of the data or
    // at a number that does not convert: one sorted insert per name costs quadratic time. Sorting a
    // long list needs no window, so it runs beside the drawing of the markers until ListPlaces; a
    // failure's message finds the list filled.
    // A list too long to take fails here, before any marker is drawn, as it always has.
    const auto room = static_cast<std::size_t>(std::numeric_limits<int>::max() - CBLoc->count());
    if (read.Failure || read.Names.size() < MinNamesForThreadedSort || read.Names.size() > room) {
        CBLoc->AddItems(read.Names);
        if (read.Failure) std::rethrow_exception(read.Failure);
        return;
    }
    auto names = std::make_shared<std::vector<std::string>>(std::move(read.Names));
    // No thread: sorted when the list is filled.
    FPlaceOrder = StartAsync([names] { return SortNames(std::move(*names)); });
}

void TMainForm::ListPlaces() {
    if (FPlaceOrder.valid()) CBLoc->AddSorted(FPlaceOrder.get());
}

TPoint TMainForm::WorldToMap(int X, int Y) const {
    return WorldToPicture(X, Y, LevelView.Factor(), LevelView.Size.Height);
}

// The places marked at the view's level, at their positions in its picture; none without places.
// Each level's layer is made when the level is first shown and kept until the places are read again;
// each painted strip draws the markers the layer's index finds in it.
std::shared_ptr<const TLevelOverlay> TMainForm::MarkersOf(const TLevelView& view) {
    return FLevelMarkers.Of(Locations, view);
}

void TMainForm::ShowMarkers(std::shared_ptr<const TLevelOverlay> markers) {
    LevelView.Overlay = std::move(markers);
    ImageMap->SetOverlay(LevelView.Overlay);
}

// The places arrive after level 0 is shown: its markers join the view then.
void TMainForm::DrawLocations() {
    ShowMarkers(MarkersOf(LevelView));
}

} // namespace skarnel
