// Every way a user can work a scroll bar, done with real events: mouse buttons on its parts, the
// entries of its context menu, and keys while it has the focus. Shared by the tests that check
// the view after each action.
#pragma once

#include <QPoint>
#include <QRect>
#include <QScrollBar>
#include <QString>

#include <vector>

namespace skarnel::test {

enum class BarAction {
    LeftClickAddArrow,    // right / down arrow
    LeftClickSubArrow,    // left / up arrow
    LeftClickAddTrough,   // trough after the thumb
    LeftClickSubTrough,   // trough before the thumb
    MiddleClickTroughEnd, // middle button: the thumb's centre jumps to the click
    MiddleClickTroughStart,
    MiddleClickGrooveCentre,
    DragThumbToEnd, // left button on the thumb, moved, released
    DragThumbToStart,
    DragThumbBy20Pixels,
    MenuScrollHere, // context menu at the groove's centre, then "Scroll here"
    MenuFirstEdge,  // "Left edge" / "Top"
    MenuLastEdge,   // "Right edge" / "Bottom"
    MenuPageBack,   // "Page left" / "Page up"
    MenuPageForward,
    MenuStepBack, // "Scroll left" / "Scroll up"
    MenuStepForward,
    MenuDismissed, // the menu opened and closed with Escape
    KeyLeft,       // keys on the focused bar
    KeyRight,
    KeyUp,
    KeyDown,
    KeyPageUp,
    KeyPageDown,
    KeyHome,
    KeyEnd,
};

// All of them, in declared order.
const std::vector<BarAction>& AllBarActions();
const char* BarActionName(BarAction action);

// Does the action on the bar with real events. Returns an empty text, or what went wrong (a menu
// that did not open, an entry that is missing).
QString PerformBarAction(QScrollBar& bar, BarAction action);

// The rectangle of one part of the bar (arrow, trough, thumb, groove) from the style in use, in
// the bar's own coordinates.
QRect ScrollBarPartRect(QScrollBar& bar, int subControl);

// The text of a context menu entry for the bar's orientation.
QString BarMenuText(const QScrollBar& bar, BarAction action);

// Opens the bar's context menu with a right click at `at` and chooses the entry with this text by
// clicking it; an empty text closes the menu with Escape. Returns what went wrong, or an empty text.
QString ChooseFromBarMenu(QScrollBar& bar, QPoint at, const QString& text);

} // namespace skarnel::test
