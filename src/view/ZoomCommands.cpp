// The zoom road: the zoom commands, the scroll bars, and the picture rebuild that Go shares.
#include "app/MainUnit.h"
#include "view/ZoomMath.h"

namespace skarnel {

void TMainForm::RebuildPicture(int level) {
    // Always from the full-size map: a level's picture never depends on the level shown before.
    ImageMap->AssignPicture(*SourceBitmap);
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
    bool taken = false;
    if (Sender == ToolButtonZoomIn && oldLevel < ZoomLevelCount - 1) {
        ZoomIndex = oldLevel + 1;
        taken = true;
    }
    if (Sender == ToolButtonZoomOut && ZoomIndex > 0) {
        --ZoomIndex;
        taken = true;
    }
    if (Sender == ToolButtonZoomActual) {
        ZoomIndex = 0;
        taken = true;
    }
    if (!taken) return;

    // The anchor of a drag belongs to the old picture's coordinates.
    EndDrag();
    RebuildPicture(ZoomIndex);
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
