// TScrollBar: a scroll bar whose position, minimum and maximum follow the rules the view relies
// on: one update for all three, a range error that changes nothing, clamping, a changed position
// enabling the bar, and OnScroll raised only by the user's notifications, before the position is
// stored. Every way the user can move the bar (mouse buttons, its context menu, keys) ends in an
// end-of-scroll notification, so a handler that follows the bar is never left behind.
#pragma once

#include <QScrollBar>

#include <functional>

namespace skarnel {

enum class TScrollCode {
    scLineUp,
    scLineDown,
    scPageUp,
    scPageDown,
    scPosition,
    scTrack,
    scTop,
    scBottom,
    scEndScroll
};

class TScrollBar : public QScrollBar {
public:
    using ScrollHandler = std::function<void(TScrollCode code, int& scrollPos)>;

    explicit TScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);

    int Position() const { return FPosition; }
    int Min() const { return FMin; }
    int Max() const { return FMax; }
    void SetPosition(int value) { SetParams(value, FMin, FMax); }
    void SetMax(int value) { SetParams(FPosition, FMin, value); }
    // Throws EInvalidOperation ("Scrollbar property out of range") when max < min, changing nothing.
    void SetParams(int position, int min, int max);
    // Throws as SetMax(value) would, without changing anything when it would not.
    void CheckMax(int value) const { CheckRange(FMin, value); }

    bool Enabled() const { return isEnabled(); }
    void SetEnabled(bool enabled) { setEnabled(enabled); }

    int SmallChange() const { return 1; }
    int LargeChange() const { return 1; }

    ScrollHandler OnScroll;

    // One scroll notification as the user's interaction sends it (also used by tests).
    void Scroll(TScrollCode code, int thumbPosition = 0);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // The window's wheel handler moves the view; the bar itself never scrolls on the wheel.
    void wheelEvent(QWheelEvent* event) override;

private:
    static void CheckRange(int min, int max);
    void OnAction(int action);
    void OnValueSet(int value);
    // Closes the interaction under way, if any notification has been sent since the last close.
    void EndScroll();
    void ShowPosition();

    int FPosition = 0;
    int FMin = 0;
    int FMax = 100;
    bool FScrolling = false; // a notification has been sent and its end-of-scroll has not
};

} // namespace skarnel
