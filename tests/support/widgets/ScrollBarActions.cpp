// The scroll-bar actions of the tests, done through the window system's path (QWindow events), as
// a pointer and a keyboard would: the window routes them, grabs the mouse and makes the context menu.
#include "ScrollBarActions.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <functional>

namespace skarnel::test {

namespace {

// Turns each BarAction into mouse or key events sent to the window that holds the scroll bar.
// PerformBarAction measures the groove and thumb through the bar's style, derives the points from
// them and passes them to the click, drag, menu or key helpers. Menu actions need a step queued on
// a timer before the right button goes down, because the press does not return while the menu is
// open. Menu and key helpers report trouble as text, while clicks and drags return an empty text
// without checking their effect. The bar's window must have been shown before any of this.
struct ActionInfo {
    BarAction action;
    const char* name;
};

// The table feeds both AllBarActions and BarActionName, so its rows keep the order of the enum. A
// new action needs a row here and a case in PerformBarAction, and a menu entry needs one in
// BarMenuText too.
constexpr ActionInfo Actions[] = {
    {BarAction::LeftClickAddArrow, "left click on the forward arrow"},
    {BarAction::LeftClickSubArrow, "left click on the back arrow"},
    {BarAction::LeftClickAddTrough, "left click in the trough after the thumb"},
    {BarAction::LeftClickSubTrough, "left click in the trough before the thumb"},
    {BarAction::MiddleClickTroughEnd, "middle click at the trough's far end"},
    {BarAction::MiddleClickTroughStart, "middle click at the trough's near end"},
    {BarAction::MiddleClickGrooveCentre, "middle click at the groove's centre"},
    {BarAction::DragThumbToEnd, "thumb dragged to the far end"},
    {BarAction::DragThumbToStart, "thumb dragged to the near end"},
    {BarAction::DragThumbBy20Pixels, "thumb dragged 20 pixels forward"},
    {BarAction::MenuScrollHere, "menu Scroll here at the groove's centre"},
    {BarAction::MenuFirstEdge, "menu first edge"},
    {BarAction::MenuLastEdge, "menu last edge"},
    {BarAction::MenuPageBack, "menu page back"},
    {BarAction::MenuPageForward, "menu page forward"},
    {BarAction::MenuStepBack, "menu scroll back"},
    {BarAction::MenuStepForward, "menu scroll forward"},
    {BarAction::MenuDismissed, "menu dismissed"},
    {BarAction::KeyLeft, "key Left"},
    {BarAction::KeyRight, "key Right"},
    {BarAction::KeyUp, "key Up"},
    {BarAction::KeyDown, "key Down"},
    {BarAction::KeyPageUp, "key Page Up"},
    {BarAction::KeyPageDown, "key Page Down"},
    {BarAction::KeyHome, "key Home"},
    {BarAction::KeyEnd, "key End"},
};

QStyleOptionSlider StyleOption(const QScrollBar& bar) {
    // QScrollBar::initStyleOption is protected, so the option is filled from the public getters.
    // The rectangles match the bar on screen only as far as these fields match the bar's state.
    QStyleOptionSlider option;
    option.initFrom(&bar);
    option.subControls = QStyle::SC_All;
    option.orientation = bar.orientation();
    option.minimum = bar.minimum();
    option.maximum = bar.maximum();
    // The slider position can differ from the value while a thumb is dragged with tracking off, so
    // both are passed on.
    option.sliderPosition = bar.sliderPosition();
    option.sliderValue = bar.value();
    option.singleStep = bar.singleStep();
    option.pageStep = bar.pageStep();
    option.upsideDown = bar.invertedAppearance();
    // initFrom does not set this flag, and styles may read the orientation from it as well as from
    // the orientation field.
    if (bar.orientation() == Qt::Horizontal) option.state |= QStyle::State_Horizontal;
    return option;
}

// The point at `along` pixels on the bar's axis, across its middle.
QPoint OnAxis(const QScrollBar& bar, int along) {
    return bar.orientation() == Qt::Horizontal ? QPoint(along, bar.height() / 2)
                                               : QPoint(bar.width() / 2, along);
}
// The inverse of OnAxis along the bar: a point made with along = 30 gives 30 back, whatever the
// orientation.
int Along(const QScrollBar& bar, QPoint p) {
    return bar.orientation() == Qt::Horizontal ? p.x() : p.y();
}
int Start(const QScrollBar& bar, QRect r) {
    return bar.orientation() == Qt::Horizontal ? r.left() : r.top();
}
// QRect's right and bottom are the last pixels inside, so a part starting at 16 and 100 long ends
// at 115, not 116.
int End(const QScrollBar& bar, QRect r) {
    return bar.orientation() == Qt::Horizontal ? r.right() : r.bottom();
}

// Mouse events go to the top-level window at the bar's place, as the window system sends them.
QWindow* WindowOf(QWidget& widget) {
    // Null until the window has a native handle, hence the need to show it first.
    return widget.window()->windowHandle();
}
QPoint InWindow(QWidget& widget, QPoint p) {
    return widget.mapTo(widget.window(), p);
}
void Press(QWidget& w, Qt::MouseButton button, QPoint p) {
    QTest::mousePress(WindowOf(w), button, {}, InWindow(w, p));
}
void Release(QWidget& w, Qt::MouseButton button, QPoint p) {
    QTest::mouseRelease(WindowOf(w), button, {}, InWindow(w, p));
}
void Move(QWidget& w, QPoint p) {
    QTest::mouseMove(WindowOf(w), InWindow(w, p));
}
void Click(QWidget& w, Qt::MouseButton button, QPoint p) {
    Press(w, button, p);
    Release(w, button, p);
}

void Drag(QScrollBar& bar, QPoint from, QPoint to) {
    // The press makes the bar the receiver of the moves that follow, even where a drag target lies
    // outside it.
    Press(bar, Qt::LeftButton, from);
    // Two steps, so the thumb is seen moving before it arrives.
    Move(bar, (from + to) / 2);
    Move(bar, to);
    Release(bar, Qt::LeftButton, to);
}

// Keys go to the window, which hands them to its focused control: the bar, focused as Tab would.
QString Key(QScrollBar& bar, Qt::Key key) {
    QWidget* window = bar.window();
    window->activateWindow();
    // Activation is asynchronous, and focus inside an inactive window would not bring the key to
    // the bar.
    if (!QTest::qWaitForWindowActive(window)) return QStringLiteral("the window did not become active");
    bar.setFocus(Qt::TabFocusReason);
    // A disabled bar, for one, refuses the focus. Without this check the key would go to another
    // control and the action would pass for done.
    if (QApplication::focusWidget() != &bar) return QStringLiteral("the bar did not take the focus");
    QTest::keyClick(window->windowHandle(), key);
    return {};
}

// Runs `step` once the popup is showing, from inside the menu's own message loop.
void WhenPopupShows(std::function<void(QMenu&)> step, int triesLeft = 200) {
    // Looks every 5 ms and queues itself again while tries remain: with 200 left at the start that
    // is 201 looks, about a second. The timer also fires in the menu's nested loop. Running out of
    // tries is silent, so the caller must have its failure text ready beforehand.
    QTimer::singleShot(5, [step = std::move(step), triesLeft]() mutable {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget()); menu && menu->isVisible())
            step(*menu);
        else if (triesLeft > 0)
            WhenPopupShows(std::move(step), triesLeft - 1);
    });
}

} // namespace

const std::vector<BarAction>& AllBarActions() {
    static const std::vector<BarAction> all = [] {
        std::vector<BarAction> v;
        for (const ActionInfo& info : Actions)
            v.push_back(info.action);
        return v;
    }();
    return all;
}

const char* BarActionName(BarAction action) {
    for (const ActionInfo& info : Actions)
        if (info.action == action) return info.name;
    // Reached for a value that has no row in the table.
    return "?";
}

QRect ScrollBarPartRect(QScrollBar& bar, int subControl) {
    const QStyleOptionSlider option = StyleOption(bar);
    return bar.style()->subControlRect(QStyle::CC_ScrollBar, &option,
                                       static_cast<QStyle::SubControl>(subControl), &bar);
}

QString BarMenuText(const QScrollBar& bar, BarAction action) {
    // The texts are compared with the menu's entries character for character, so they hold for
    // Qt's untranslated English menu.
    const bool h = bar.orientation() == Qt::Horizontal;
    switch (action) {
    case BarAction::MenuScrollHere:
        return QStringLiteral("Scroll here");
    case BarAction::MenuFirstEdge:
        return h ? QStringLiteral("Left edge") : QStringLiteral("Top");
    case BarAction::MenuLastEdge:
        return h ? QStringLiteral("Right edge") : QStringLiteral("Bottom");
    case BarAction::MenuPageBack:
        return h ? QStringLiteral("Page left") : QStringLiteral("Page up");
    case BarAction::MenuPageForward:
        return h ? QStringLiteral("Page right") : QStringLiteral("Page down");
    case BarAction::MenuStepBack:
        return h ? QStringLiteral("Scroll left") : QStringLiteral("Scroll up");
    case BarAction::MenuStepForward:
        return h ? QStringLiteral("Scroll right") : QStringLiteral("Scroll down");
    default:
        // Actions that are not menu entries have no text. ChooseFromBarMenu takes an empty text as
        // a request to dismiss the menu.
        return {};
    }
}

QString ChooseFromBarMenu(QScrollBar& bar, QPoint at, const QString& text) {
    // Starts out as the failure that applies if the queued step does not run; the step replaces or
    // clears it.
    QString problem = QStringLiteral("the context menu did not open");
    WhenPopupShows([&problem, text](QMenu& menu) {
        QWindow* window = menu.windowHandle();
        // Handled ahead of the search because a separator's text is empty too and would match.
        if (text.isEmpty()) {
            problem.clear();
            QTest::keyClick(&menu, Qt::Key_Escape);
            return;
        }
        for (QAction* action : menu.actions()) {
            if (action->text() != text) continue;
            problem.clear();
            // The menu is a window of its own, so the entry's geometry is already in the
            // coordinates the window events need.
            const QPoint centre = menu.actionGeometry(action).center();
            // Over the entry first, as a pointer gets there, then the click.
            QTest::mouseMove(window, centre - QPoint(3, 0));
            QTest::mouseMove(window, centre);
            QTest::mouseClick(window, Qt::LeftButton, {}, centre);
            // The click may have closed the menu, so nothing touches it afterwards.
            return;
        }
        problem = QStringLiteral("no entry \"%1\" in the context menu").arg(text);
        // The menu has to close here as well, or the right button's press would not return.
        QTest::keyClick(&menu, Qt::Key_Escape);
    });
    // On this platform the right button's press brings up the menu, and the menu's loop runs
    // inside it.
    Press(bar, Qt::RightButton, at);
    Release(bar, Qt::RightButton, at);
    // A popup left open would catch the events of the next action. An earlier problem is kept, as
    // it tells more than the open menu does.
    if (QApplication::activePopupWidget()) {
        QApplication::activePopupWidget()->close();
        if (problem.isEmpty()) problem = QStringLiteral("the context menu stayed open");
    }
    return problem;
}

QString PerformBarAction(QScrollBar& bar, BarAction action) {
    // Both parts are measured on every call, before any event is sent, because the thumb moves and
    // resizes with the bar's state.
    const QRect groove = ScrollBarPartRect(bar, QStyle::SC_ScrollBarGroove);
    const QRect thumb = ScrollBarPartRect(bar, QStyle::SC_ScrollBarSlider);
    const QPoint grooveCentre = OnAxis(bar, (Start(bar, groove) + End(bar, groove)) / 2);
    switch (action) {
    case BarAction::LeftClickAddArrow:
        Click(bar, Qt::LeftButton, ScrollBarPartRect(bar, QStyle::SC_ScrollBarAddLine).center());
        return {};
    case BarAction::LeftClickSubArrow:
        Click(bar, Qt::LeftButton, ScrollBarPartRect(bar, QStyle::SC_ScrollBarSubLine).center());
        return {};
    case BarAction::LeftClickAddTrough:
        // Two pixels past the thumb's last pixel: a thumb covering 40 to 69 is clicked after at
        // 71. With the thumb against the far end there is no trough left and the point lies beyond
        // the groove.
        Click(bar, Qt::LeftButton, OnAxis(bar, End(bar, thumb) + 2));
        return {};
    case BarAction::LeftClickSubTrough:
        // The mirror case: the same thumb is clicked before at 38.
        Click(bar, Qt::LeftButton, OnAxis(bar, Start(bar, thumb) - 2));
        return {};
    case BarAction::MiddleClickTroughEnd:
        Click(bar, Qt::MiddleButton, OnAxis(bar, End(bar, groove)));
        return {};
    case BarAction::MiddleClickTroughStart:
        Click(bar, Qt::MiddleButton, OnAxis(bar, Start(bar, groove)));
        return {};
    case BarAction::MiddleClickGrooveCentre:
        Click(bar, Qt::MiddleButton, grooveCentre);
        return {};
    case BarAction::DragThumbToEnd:
        // The target keeps the distance from the thumb's start to the grab point. With a groove of
        // 16 to 115 and a thumb of 40 to 69, the grab is at 54, an offset of 14, so the pointer
        // goes to 129. That asks the thumb to start at 115, past its last possible start of 86,
        // and the bar stops at its maximum.
        Drag(bar, thumb.center(),
             OnAxis(bar, End(bar, groove) + Along(bar, thumb.center()) - Start(bar, thumb)));
        return {};
    case BarAction::DragThumbToStart:
        // In the same example the pointer goes to 16 - 1 + 14 = 29, which asks the thumb to start
        // at 15, one pixel before the groove, so the bar stops at its minimum.
        Drag(bar, thumb.center(),
             OnAxis(bar, Start(bar, groove) - 1 + Along(bar, thumb.center()) - Start(bar, thumb)));
        return {};
    case BarAction::DragThumbBy20Pixels:
        // Subtracting OnAxis(bar, 0) cancels the cross-axis half, leaving a pure shift of (20, 0)
        // or (0, 20).
        Drag(bar, thumb.center(), thumb.center() + OnAxis(bar, 20) - OnAxis(bar, 0));
        return {};
    case BarAction::MenuScrollHere:
    case BarAction::MenuFirstEdge:
    case BarAction::MenuLastEdge:
    case BarAction::MenuPageBack:
    case BarAction::MenuPageForward:
    case BarAction::MenuStepBack:
    case BarAction::MenuStepForward:
        // The menu opens at the groove's centre, and that is the point "Scroll here" refers to.
        return ChooseFromBarMenu(bar, grooveCentre, BarMenuText(bar, action));
    case BarAction::MenuDismissed:
        return ChooseFromBarMenu(bar, grooveCentre, {});
    case BarAction::KeyLeft:
        // Keys are sent whatever the orientation, so Left also reaches a vertical bar, which
        // decides what to do with it.
        return Key(bar, Qt::Key_Left);
    case BarAction::KeyRight:
        return Key(bar, Qt::Key_Right);
    case BarAction::KeyUp:
        return Key(bar, Qt::Key_Up);
    case BarAction::KeyDown:
        return Key(bar, Qt::Key_Down);
    case BarAction::KeyPageUp:
        return Key(bar, Qt::Key_PageUp);
    case BarAction::KeyPageDown:
        return Key(bar, Qt::Key_PageDown);
    case BarAction::KeyHome:
        return Key(bar, Qt::Key_Home);
    case BarAction::KeyEnd:
        return Key(bar, Qt::Key_End);
    }
    // The switch has no default, so a compiler can warn about an enumerator without a case. Only a
    // value outside the handled ones gets here.
    return QStringLiteral("unknown action");
}

} // namespace skarnel::test
