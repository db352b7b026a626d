// Go: walk the zoom one level at a time to the chosen place's level, centring it after each step.
#include "app/MainUnit.h"

#include <QPointer>

namespace skarnel {

void TMainForm::CenterOnPoint(int X, int Y) {
    const TPoint point = WorldToMap(X, Y);
    ScrollTo(point.x - ReferenceX, point.y - ReferenceY);
}

void TMainForm::GoButtonClick(QObject* /*Sender*/) {
    const Location* place = FindPlace(Locations, CBLoc->Text());
    if (!place) return;
    const int X = place->X;
    const int Y = place->Y;
    const int target = TargetLevelOfTier(place->Tier);

    if (target == ZoomIndex) {
        if (ZoomIndex > 0) CenterOnPoint(X, Y);
        return;
    }
    // Other handlers, a second Go and the window's closing included, run between the steps; the
    // level is read afresh before each step.
    const QPointer<TMainForm> self(this);
    while (ZoomIndex != target) {
        const int next = ZoomIndex < target ? ZoomIndex + 1 : ZoomIndex - 1;
        // A refused picture throws out of the Go, leaving the view of the level before to the
        // dispatch boundary's message. TakeLevel is false only at level 0, which has no scroll
        // range to centre in. Unlike the zoom command, which keeps the reference point it read
        // under the old level, each step places the view from the place's world position under
        // the new level.
        if (TakeLevel(next)) CenterOnPoint(X, Y);
        TApplication::ProcessMessages();
        if (!self || (TApplication::Instance() && TApplication::Instance()->Terminated())) return;
    }
}

} // namespace skarnel
