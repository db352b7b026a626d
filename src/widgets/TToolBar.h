// TToolBar: a free-standing tool bar with edge lines at its top and bottom and flat buttons laid out
// at fixed positions.
#pragma once

#include <QFrame>
#include <QIcon>
#include <QToolButton>

namespace skarnel {

class TToolBar : public QFrame {
public:
    // The buttons' row starts below the top edge line.
    static constexpr int EdgeWidth = 2;

    explicit TToolBar(QWidget* parent = nullptr) : QFrame(parent) {}

    // A flat button of 23 × 22 showing a 16 × 16 glyph and no caption; the hint shows on hover.
    QToolButton* AddButton(int left, const QIcon& glyph, const QString& hint, const QString& caption = {});
    // A separator 8 pixels wide.
    QFrame* AddSeparator(int left);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace skarnel
