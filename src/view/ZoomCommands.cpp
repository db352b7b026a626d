// The zoom road: the zoom commands, the scroll bars, and the picture rebuild that Go shares.
#include "app/MainUnit.h"
#include "view/ZoomMath.h"

namespace skarnel {

void TMainForm::RebuildPicture(int level) {
    // Always from the full-size map: a level's picture never depends on the level shown before.
    // The resampler writes it straight into the picture's store, which no event sees in between,
    // so the full-size copy the picture would hold first is never made. A picture that cannot be
    // had throws before the picture, its size or anything else of the view has changed.
    ViewBitmap = &ImageMap->PictureBitmap();
    ResampleMap(level);
    ImageMap->Redraw();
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
    ScrollBarH->SetMax(ImageMap->Width() - ViewportWidth);
    ScrollBarV->SetMax(ImageMap->Height() - ViewportHeight);
}

void TMainForm::ZoomButtonClick(QObject* Sender) {
    const int refX = ScrollBarH->Position() + ReferenceX;
    const int refY = ScrollBarV->Position() + ReferenceY;
    const int oldLevel = ZoomIndex;
    int level = oldLevel;
    bool taken = false;
    if (Sender == ToolButtonZoomIn && oldLevel < ZoomLevelCount - 1) {
        level = oldLevel + 1;
        taken = true;
    }
    if (Sender == ToolButtonZoomOut && level > 0) {
        --level;
        taken = true;
    }
    if (Sender == ToolButtonZoomActual) {
        level = 0;
        taken = true;
    }
    if (!taken) return;

    // The new level is taken only once its picture is built: a refused picture keeps the view,
    // level included, as it was.
    RebuildPicture(level);
    ZoomIndex = level;
    // The anchor of a drag belongs to the old picture's coordinates.
    EndDrag();
    if (ZoomIndex <= 0) {
        ResetScrollBarsForLevel0();
    } else {
        SetScrollRangesForLevel();
        ScrollBarH->SetPosition(
            ZoomedScrollPosition(refX, ZoomFactors[oldLevel], ZoomFactors[ZoomIndex], ReferenceX));
        ScrollBarV->SetPosition(
            ZoomedScrollPosition(refY, ZoomFactors[oldLevel], ZoomFactors[ZoomIndex], ReferenceY));
        ImageMap->SetLeft(-ScrollBarH->Position());
        ImageMap->SetTop(-ScrollBarV->Position());
    }
    DrawLocations();
}

void TMainForm::ScrollBarHScroll(TScrollCode /*ScrollCode*/, int& /*ScrollPos*/) {
    ImageMap->SetLeft(-ScrollBarH->Position());
}

void TMainForm::ScrollBarVScroll(TScrollCode /*ScrollCode*/, int& /*ScrollPos*/) {
    ImageMap->SetTop(-ScrollBarV->Position());
}

} // namespace skarnel
