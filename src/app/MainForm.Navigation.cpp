// Keyboard zoom, the wheel and the left-button drag.
#include "app/MainUnit.h"
#include "view/ZoomMath.h"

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
    const int move = WheelMove(position, bar->Max(), WheelDelta, WheelStep);
    bar->SetPosition(position + move);
    moveOffset(offset - move);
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
    // Horizontal first, then vertical: each bar's position is read after the other has moved.
    const int posH = ScrollBarH->Position();
    if (const std::optional<int> dx = DragMove(posH, ScrollBarH->Max(), X - DragX)) {
        ImageMap->SetLeft(ImageMap->Left() + *dx);
        ScrollBarH->SetPosition(posH - *dx);
    }
    const int posV = ScrollBarV->Position();
    if (const std::optional<int> dy = DragMove(posV, ScrollBarV->Max(), Y - DragY)) {
        ImageMap->SetTop(ImageMap->Top() + *dy);
        ScrollBarV->SetPosition(posV - *dy);
    }
}

} // namespace skarnel
