// TScrollBar over QScrollBar: the bar's own fields are the truth; the Qt widget only shows them
// and reports the user's actions.
#include "widgets/TScrollBar.h"

#include "platform/Exceptions.h"
#include "widgets/Application.h"

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QSignalBlocker>
#include <QWheelEvent>

#include <algorithm>

namespace skarnel {

TScrollBar::TScrollBar(Qt::Orientation orientation, QWidget* parent) : QScrollBar(orientation, parent) {
    setSingleStep(1);
    setPageStep(1);
    ShowPosition();
    // Lines, pages, edges and thumb moves, from the mouse, the keys and the context menu.
    connect(this, &QAbstractSlider::actionTriggered, this, [this](int action) { OnAction(action); });
    // Qt sets the value directly for "Scroll here" and for assistive technology; every change of
    // our own goes through ShowPosition with signals blocked.
    connect(this, &QAbstractSlider::valueChanged, this, [this](int value) { OnValueSet(value); });
}

void TScrollBar::CheckRange(int min, int max) {
    if (max < min) throw EInvalidOperation("Scrollbar property out of range");
}

void TScrollBar::SetParams(int position, int min, int max) {
    CheckRange(min, max);
    const int clamped = std::clamp(position, min, max);
    FMin = min;
    FMax = max;
    if (clamped != FPosition) {
        FPosition = clamped;
        setEnabled(true);
    }
    ShowPosition();
}

void TScrollBar::ShowPosition() {
    const QSignalBlocker blocker(this);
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
    case TScrollCode::scEndScroll:
        break;
    }
    proposal = std::clamp(proposal, FMin, FMax);
    FScrolling = code != TScrollCode::scEndScroll;
    // The handler runs before the proposal is stored, so it still sees the previous position.
    Dispatch([&] {
        if (OnScroll) OnScroll(code, proposal);
        SetPosition(proposal);
    });
    // A failing handler leaves the position as it was; the thumb goes back there too, so that Qt
    // does not report its own position as a further move.
    ShowPosition();
}

void TScrollBar::EndScroll() {
    if (FScrolling) Scroll(TScrollCode::scEndScroll);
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
        Scroll(TScrollCode::scTrack, sliderPosition());
        break;
    default:
        break;
    }
}

void TScrollBar::OnValueSet(int value) {
    if (value == FPosition) return;
    // A position set from outside the bar's own actions is a whole interaction by itself.
    Scroll(TScrollCode::scPosition, value);
    EndScroll();
}

void TScrollBar::mouseReleaseEvent(QMouseEvent* event) {
    const bool tracking = isSliderDown();
    const int thumb = sliderPosition();
    QScrollBar::mouseReleaseEvent(event);
    // The interaction lasts while any button is held; Qt ends it with the last one.
    if (event->buttons() != Qt::NoButton) return;
    if (tracking) Scroll(TScrollCode::scPosition, thumb);
    EndScroll();
}

void TScrollBar::keyPressEvent(QKeyEvent* event) {
    // The keys of a focused bar, mapped here rather than by Qt, whose horizontal bar takes Left
    // for a step to the right and lengthens the step while a key repeats.
    TScrollCode code;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        code = TScrollCode::scLineUp;
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
        code = TScrollCode::scLineDown;
        break;
    case Qt::Key_PageUp:
        code = TScrollCode::scPageUp;
        break;
    case Qt::Key_PageDown:
        code = TScrollCode::scPageDown;
        break;
    case Qt::Key_Home:
        code = TScrollCode::scTop;
        break;
    case Qt::Key_End:
        code = TScrollCode::scBottom;
        break;
    default:
        QScrollBar::keyPressEvent(event);
        return;
    }
    event->accept();
    // Each key press is a whole interaction: the end follows at once, not at the release, which
    // may go to another control once the focus has moved.
    Scroll(code);
    EndScroll();
}

void TScrollBar::contextMenuEvent(QContextMenuEvent* event) {
    // With another button held the bar is already in an interaction whose release the menu would
    // swallow, leaving Qt's repeating step running.
    if (QGuiApplication::mouseButtons() & ~Qt::RightButton) {
        event->accept();
        return;
    }
    // The menu runs its own message loop; the window may go while it is open.
    const QPointer<TScrollBar> self(this);
    QScrollBar::contextMenuEvent(event);
    if (self) EndScroll();
}

void TScrollBar::wheelEvent(QWheelEvent* event) {
    event->ignore();
}

} // namespace skarnel
