// TScrollBar over QScrollBar: the bar's own fields are the truth; the Qt widget only shows them
// and reports the user's actions.
#include "platform/TScrollBar.h"

#include "platform/Application.h"
#include "platform/Exceptions.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QWheelEvent>

#include <algorithm>

namespace skarnel {

// Turns slider actions, mouse releases and key releases into scroll codes with a proposed
// position. OnAction and the release handlers feed Scroll, which limits the proposal to
// FMin..FMax, runs OnScroll and then calls SetPosition. SetParams checks and stores range and
// position together, and ShowPosition copies them into the Qt slider.
TScrollBar::TScrollBar(Qt::Orientation orientation, QWidget* parent) : QScrollBar(orientation, parent) {
    setSingleStep(1);
    setPageStep(1);
    ShowPosition();
    connect(this, &QAbstractSlider::actionTriggered, this, [this](int action) { OnAction(action); });
    // Qt moves its own value after every action; put it back to the bar's stored position.
    connect(this, &QAbstractSlider::valueChanged, this, [this](int) { ShowPosition(); });
}

void TScrollBar::SetParams(int position, int min, int max) {
    // Thrown before any field changes, so a bad range leaves the bar as it was.
    if (max < min) throw EInvalidOperation("Scrollbar property out of range");
    const int clamped = std::clamp(position, min, max);
    FMin = min;
    FMax = max;
    if (clamped != FPosition) {
        FPosition = clamped;
        // Only a changed position enables the bar; a new range that leaves the position alone
        // keeps a disabled bar disabled.
        setEnabled(true);
    }
    ShowPosition();
}

void TScrollBar::ShowPosition() {
    // Without the blocker, setValue would emit valueChanged, whose handler calls this method
    // again.
    const QSignalBlocker blocker(this);
    // The range goes first because Qt clamps values to it: moving from 0..10 to 0..50, position 30
    // would be cut to 10.
    setRange(FMin, FMax);
    setValue(FPosition);
    setSliderPosition(FPosition);
    update();
}

void TScrollBar::Scroll(TScrollCode code, int thumbPosition) {
    int proposal = FPosition;
    switch (code) {
    case TScrollCode::scLineUp:
        proposal = FPosition - SmallChange();
        break;
    case TScrollCode::scLineDown:
        proposal = FPosition + SmallChange();
        break;
    case TScrollCode::scPageUp:
        proposal = FPosition - LargeChange();
        break;
    case TScrollCode::scPageDown:
        proposal = FPosition + LargeChange();
        break;
    case TScrollCode::scPosition:
    case TScrollCode::scTrack:
        proposal = thumbPosition;
        break;
    case TScrollCode::scTop:
        proposal = FMin;
        break;
    case TScrollCode::scBottom:
        proposal = FMax;
        break;
    // The proposal stays at FPosition: the handler learns that scrolling ended.
    case TScrollCode::scEndScroll:
        break;
    }
    // With FPosition 9, a large change of 5 and FMax 10, page down proposes 14 and the handler
    // gets 10.
    proposal = std::clamp(proposal, FMin, FMax);
    // The handler runs before the proposal is stored, so it still sees the previous position.
    Dispatch([&] {
        if (OnScroll) OnScroll(code, proposal);
        SetPosition(proposal);
    });
}

void TScrollBar::OnAction(int action) {
    switch (action) {
    case SliderSingleStepSub:
        Scroll(TScrollCode::scLineUp);
        break;
    case SliderSingleStepAdd:
        Scroll(TScrollCode::scLineDown);
        break;
    case SliderPageStepSub:
        Scroll(TScrollCode::scPageUp);
        break;
    case SliderPageStepAdd:
        Scroll(TScrollCode::scPageDown);
        break;
    case SliderToMinimum:
        Scroll(TScrollCode::scTop);
        break;
    case SliderToMaximum:
        Scroll(TScrollCode::scBottom);
        break;
    case SliderMove:
        // Qt has already moved sliderPosition() to the dragged place, while value() may still be
        // the old one.
        Scroll(TScrollCode::scTrack, sliderPosition());
        break;
    default:
        break;
    }
}

void TScrollBar::mouseReleaseEvent(QMouseEvent* event) {
    // Both are read before the base call, which ends the drag and can reset them.
    const bool tracking = isSliderDown();
    const int thumb = sliderPosition();
    QScrollBar::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !isEnabled()) return;
    if (tracking) Scroll(TScrollCode::scPosition, thumb);
    Scroll(TScrollCode::scEndScroll);
}

void TScrollBar::keyReleaseEvent(QKeyEvent* event) {
    QScrollBar::keyReleaseEvent(event);
    // A held key also sends auto-repeat releases; only the real one ends the scroll.
    if (!event->isAutoRepeat() && isEnabled()) Scroll(TScrollCode::scEndScroll);
}

void TScrollBar::wheelEvent(QWheelEvent* event) {
    // Left unaccepted, the event passes on to the parent widget and the bar stays put.
    event->ignore();
}

} // namespace skarnel
