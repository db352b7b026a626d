// TComboBox: sorted insertion over QComboBox, with the bytes kept beside the shown text.
#include "platform/TComboBox.h"

#include "platform/Exceptions.h"
#include "platform/TextCodec.h"

#include <QAbstractItemView>
#include <QProxyStyle>
#include <QWheelEvent>

#include <limits>

namespace skarnel {

namespace {

constexpr int BytesRole = Qt::UserRole + 1;
// Items shown at once when the list drops down.
constexpr int DropDownCount = 8;

// Drops the list down below the control instead of laying it over the control around the chosen
// item, which with no item chosen fills the screen.
class DropDownStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_ComboBox_Popup) return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

TComboBox::TComboBox(QWidget* parent) : QComboBox(parent) {
    setEditable(false);
    setInsertPolicy(QComboBox::NoInsert);
    setMaxVisibleItems(DropDownCount);
    auto* style = new DropDownStyle;
    style->setParent(this);
    setStyle(style);
    setCurrentIndex(-1);
}

void TComboBox::AddItem(std::string_view bytes) {
    if (count() == std::numeric_limits<int>::max()) throw EInvalidOperation("Unable to insert a line");
    const QString shown = DecodeName(bytes);
    // After every item that sorts before or equal: equal names stay in the order they came.
    int low = 0;
    int high = count();
    while (low < high) {
        const int mid = (low + high) / 2;
        if (QString::compare(itemText(mid), shown, Qt::CaseInsensitive) <= 0)
            low = mid + 1;
        else
            high = mid;
    }
    const int chosen = currentIndex();
    insertItem(low, shown);
    setItemData(low, QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())), BytesRole);
    // Adding items never chooses one.
    if (chosen < 0) setCurrentIndex(-1);
}

std::string TComboBox::ItemBytes(int index) const {
    const QByteArray bytes = itemData(index, BytesRole).toByteArray();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

std::string TComboBox::Text() const {
    return currentIndex() < 0 ? std::string() : ItemBytes(currentIndex());
}

bool TComboBox::Focused() const {
    return hasFocus() || (view() && view()->hasFocus());
}

void TComboBox::wheelEvent(QWheelEvent* event) {
    if (Focused())
        QComboBox::wheelEvent(event);
    else
        event->ignore();
}

} // namespace skarnel
