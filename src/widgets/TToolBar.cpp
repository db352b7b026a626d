// TToolBar: edge lines and fixed-position flat buttons.
#include "widgets/TToolBar.h"

#include <QPainter>

namespace skarnel {

// The bar's width is not checked and no layout is used, so the caller picks each `left` to avoid
// overlaps; the bar, as parent, deletes the button.
QToolButton* TToolBar::AddButton(int left, const QIcon& glyph, const QString& hint, const QString& caption) {
    auto* button = new QToolButton(this);
    button->setGeometry(left, EdgeWidth, 23, 22);
    button->setAutoRaise(true);
    button->setIcon(glyph);
    button->setIconSize(QSize(16, 16));
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Stored but not drawn, because the style above is icon-only.
    button->setText(caption);
    button->setToolTip(hint);
    // Tool buttons never take the keyboard focus away from the control that has it.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

QFrame* TToolBar::AddSeparator(int left) {
    auto* separator = new QFrame(this);
    separator->setGeometry(left, EdgeWidth, 8, 22);
    // Without a frame the separator draws no line and shows as a gap.
    separator->setFrameShape(QFrame::NoFrame);
    return separator;
}

void TToolBar::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter painter(this);
    const QPalette& pal = palette();
    painter.setPen(pal.color(QPalette::Dark));
    // Dark above light makes each edge a groove: at height 26 the pairs fill rows 0–1 and 24–25,
    // leaving rows 2–23 to the buttons.
    painter.drawLine(0, 0, width() - 1, 0);
    painter.drawLine(0, height() - 2, width() - 1, height() - 2);
    painter.setPen(pal.color(QPalette::Light));
    painter.drawLine(0, 1, width() - 1, 1);
    painter.drawLine(0, height() - 1, width() - 1, height() - 1);
}

} // namespace skarnel
