// A world read again after a save, shown in place of the one shown: the reload itself (what is read
// when, the reading on its own thread, its end, the line over the map) is app/WorldReload's; this
// is the window's part, keeping the level, the position and the chosen place.
#include "app/MainUnit.h"

#include "app/WorldReload.h"

#include <string>
#include <utility>

namespace skarnel {

// The new world replaces the old in one step on the GUI thread: nothing is painted in between.
void TMainForm::ShowReloadedWorld(TWorldLoad& load, TWorldChange change, bool& refusedAtLevel) {
    const std::string chosen = CBLoc->Text();
    const QPoint position(ScrollBarH->Position(), ScrollBarV->Position());
    // The level of the new map is made before anything shown changes: a level the new map cannot
    // have, or cannot show, refuses the reload and leaves the old world.
    std::unique_ptr<TBitmap> map;
    TLevelView view;
    if (change.Map) {
        map = std::make_unique<TBitmap>(std::move(load.Map));
        view = TLevelView::Of(*map, map->PixelFormat(), ZoomIndex, ZoomFactors);
        // Above level 0 the bars take the level's ranges, which they refuse for a level smaller
        // than the viewport, as a zoom to it is refused.
        if (ZoomIndex > 0) {
            refusedAtLevel = true;
            ScrollBarH->CheckMax(view.Size.Width - ViewportWidth);
            ScrollBarV->CheckMax(view.Size.Height - ViewportHeight);
            refusedAtLevel = false;
        }
    }
    if (change.Places) ReplacePlaces(std::move(load.Places));
    if (map) ShowReloadedMap(std::move(map), std::move(view), position, std::move(load.LevelZero));
    DrawLocations();
    ListPlaces();
    if (!chosen.empty()) CBLoc->Choose(chosen);
}

// The markers name the places they mark: they go before the places do.
void TMainForm::ReplacePlaces(TPlacesRead read) {
    ShowMarkers(nullptr);
    CurrentLocation = nullptr;
    Locations.clear();
    CBLoc->Clear();
    LoadLocations(std::move(read));
}

// The level stays; the position stays where the new level's size allows it, clamped by the bars.
// The old map goes once nothing shows it: one map held besides the one being read.
void TMainForm::ShowReloadedMap(std::unique_ptr<TBitmap> map, TLevelView view, QPoint position,
                                TBitmap levelZero) {
    const bool sizeKept = view.Size == LevelView.Size;
    MapPixelFormat = map->PixelFormat();
    ImageMap->ShowLevel(view, ZoomIndex == 0 ? std::move(levelZero) : TBitmap());
    LevelView = std::move(view);
    FReload->ReleaseAside(std::exchange(SourceBitmap, std::move(map)));
    FDecodedMap = TBitmap(); // what a failed start-up showed instead of level 0
    if (ZoomIndex > 0) {
        SetScrollRangesForLevel();
        ScrollTo(position.x(), position.y());
    } else {
        ResetScrollBarsForLevel0();
    }
    // A drag's anchor lies in the old picture's coordinates, which hold only for a picture of the
    // same size.
    if (!sizeKept) EndDrag();
}

} // namespace skarnel
