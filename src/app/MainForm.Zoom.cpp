// The zoom road: the zoom commands, the scroll bars, and the level step that Go shares.
#include "app/MainUnit.h"

#include "app/WorldReload.h"
#include "view/ZoomMath.h"

#include <utility>

namespace skarnel {

TLevelView TMainForm::MakeLevel(int level) {
    // Always from the full-size map: a level's picture never depends on the level shown before.
    // Only the part on the screen is computed, when it is painted. A level too large to show
    // throws before the picture, its size or anything else of the view has changed.
    TLevelView view = TLevelView::Of(*SourceBitmap, MapPixelFormat, level, ZoomFactors);
    view.Overlay = MarkersOf(view);
    return view;
}

void TMainForm::ResetScrollBarsForLevel0() {
    // Positions first: a changed position enables its bar again.
    ScrollBarH->SetPosition(0);
    ScrollBarV->SetPosition(0);
    ScrollBarH->SetEnabled(false);
    ScrollBarV->SetEnabled(false);
    ImageMap->SetLeft(0);
    ImageMap->SetTop(0);
}

void TMainForm::SetScrollRangesForLevel() {
    ScrollBarH->SetEnabled(true);
    ScrollBarV->SetEnabled(true);
    ScrollBarH->SetMax(LevelView.Size.Width - ViewportWidth);
    ScrollBarV->SetMax(LevelView.Size.Height - ViewportHeight);
}

void TMainForm::ScrollTo(int horizontal, int vertical) {
    ScrollBarH->SetPosition(horizontal);
    ScrollBarV->SetPosition(vertical);
    // Read back: the bars have clamped the wanted positions.
    ImageMap->SetLeft(-ScrollBarH->Position());
    ImageMap->SetTop(-ScrollBarV->Position());
}

// The level step shared by the zoom command and each step of Go, up to the placing of the view,
// which differs: the one call that changes the level and its markers. The new level is taken only
// once its view is made: a refused picture keeps the view, level included, as it was. Returns
// whether the level has scroll ranges (above 0), in which case the caller places the view within
// them.
bool TMainForm::TakeLevel(int level) {
    TLevelView view = MakeLevel(level);
    std::shared_ptr<const TLevelOverlay> markers = std::exchange(view.Overlay, nullptr);
    ImageMap->ShowLevel(view);
    LevelView = std::move(view);
    FDecodedMap = TBitmap(); // what a failed start-up showed instead of level 0
    ZoomIndex = level;
    // The anchor of a drag belongs to the old picture's coordinates.
    EndDrag();
    const bool ranges = ZoomIndex > 0;
    if (ranges)
        SetScrollRangesForLevel();
    else
        ResetScrollBarsForLevel0();
    // The markers join once the bars have taken the level: a level whose ranges the bars refuse
    // stays without them, as it always has. Nothing is painted in between.
    ShowMarkers(std::move(markers));
    // A saved map that the old level could not show may fit this one.
    FReload->LevelChanged();
    return ranges;
}

void TMainForm::ZoomButtonClick(QObject* Sender) {
    // The reference point and the old level are read before the step: the new positions keep the
    // map point under the reference point of the old picture.
    const int refX = ScrollBarH->Position() + ReferenceX;
    const int refY = ScrollBarV->Position() + ReferenceY;
    const int oldLevel = ZoomIndex;
    std::optional<int> level;
    if (Sender == ToolButtonZoomIn) level = ZoomCommandLevel(TZoomCommand::ZoomIn, oldLevel, ZoomLevelCount);
    if (Sender == ToolButtonZoomOut)
        level = ZoomCommandLevel(TZoomCommand::ZoomOut, oldLevel, ZoomLevelCount);
    if (Sender == ToolButtonZoomActual)
        level = ZoomCommandLevel(TZoomCommand::ActualSize, oldLevel, ZoomLevelCount);
    if (!level) return;

    if (TakeLevel(*level))
        ScrollTo(ZoomedScrollPosition(refX, ZoomFactors[oldLevel], ZoomFactors[*level], ReferenceX),
                 ZoomedScrollPosition(refY, ZoomFactors[oldLevel], ZoomFactors[*level], ReferenceY));
}

// The bar raises OnScroll before it stores the proposed position, so these read the position of
// the notification before and the picture trails the thumb by one notification; the end-of-scroll
// notification that closes every interaction brings the picture to the bar's final position. The
// proposal in ScrollPos is deliberately not used, so that the picture never shows a position the
// bar has not (yet) taken.
void TMainForm::ScrollBarHScroll(TScrollCode /*ScrollCode*/, int& /*ScrollPos*/) {
    ImageMap->SetLeft(-ScrollBarH->Position());
}

void TMainForm::ScrollBarVScroll(TScrollCode /*ScrollCode*/, int& /*ScrollPos*/) {
    ImageMap->SetTop(-ScrollBarV->Position());
}

} // namespace skarnel
