// Keyboard zoom, the wheel and the left-button drag.
#include "app/MainUnit.h"

namespace skarnel {

void TMainForm::FormKeyDown(int& Key) {
    if (Key == vk::Shift) ShiftHeld = true;
    if (Key == vk::Add) ZoomButtonClick(ToolButtonZoomIn);
    if (Key == vk::Subtract) ZoomButtonClick(ToolButtonZoomOut);
}

void TMainForm::FormKeyUp(int& Key) {
    if (Key == vk::Shift) ShiftHeld = false;
}

void TMainForm::FormMouseWheel(int WheelDelta) {
    if (ZoomIndex == 0) return;
    if (CBLoc->Focused()) return;
    TScrollBar* bar = ShiftHeld ? ScrollBarH : ScrollBarV;
    const int offset = ShiftHeld ? ImageMap->Left() : ImageMap->Top();
    const auto moveOffset = [&](int value) {
        ShiftHeld ? ImageMap->SetLeft(value) : ImageMap->SetTop(value);
    };
    const int position = bar->Position();
    if (WheelDelta > 0) {
        const int step = position - WheelStep < 0 ? position : WheelStep;
        bar->SetPosition(position - step);
        moveOffset(offset + step);
    } else {
        const int step = bar->Max() < position + WheelStep ? bar->Max() - position : WheelStep;
        bar->SetPosition(position + step);
        moveOffset(offset - step);
    }
}

void TMainForm::ImageMapMouseDown(TMouseButton Button, int X, int Y) {
    if (Button != TMouseButton::mbLeft || ZoomIndex == 0) return;
    Dragging = true;
    DragX = X;
    DragY = Y;
}

void TMainForm::ImageMapMouseUp(TMouseButton Button, int /*X*/, int /*Y*/) {
    if (Button == TMouseButton::mbLeft) Dragging = false;
}

// The anchor stays fixed in picture coordinates: once the picture has moved by dx, a pointer that
// stays put lies on the anchor again, so each move measures only the pointer's own motion. At an
// edge the move is cut short and the grabbed point falls behind the pointer.
void TMainForm::ImageMapMouseMove(bool LeftDown, int X, int Y) {
    if (!Dragging || !LeftDown) return;
    int dx = X - DragX;
    int dy = Y - DragY;

    const int posH = ScrollBarH->Position();
    const int maxH = ScrollBarH->Max();
    if (!((posH == 0 && dx > 0) || (posH == maxH && dx < 0))) {
        if (dx > 0 && posH - dx < 0) dx = posH;
        if (dx < 0 && maxH - posH + dx < 0) dx = posH - maxH;
        ImageMap->SetLeft(ImageMap->Left() + dx);
        ScrollBarH->SetPosition(posH - dx);
    }

    const int posV = ScrollBarV->Position();
    const int maxV = ScrollBarV->Max();
    if ((posV == 0 && dy > 0) || (posV == maxV && dy < 0)) return;
    if (dy > 0 && posV - dy < 0) dy = posV;
    if (dy < 0 && maxV - posV + dy < 0) dy = posV - maxV;
    ImageMap->SetTop(ImageMap->Top() + dy);
    ScrollBarV->SetPosition(posV - dy);
}

} // namespace skarnel
