// TComboBox over QComboBox: the items live in a list model of our own, which keeps each item's
// bytes, decodes only the items a view asks for, and takes a whole sorted list in one change.
#include "widgets/TComboBox.h"

#include "platform/Exceptions.h"

#include <QAbstractListModel>
#include <QListView>
#include <QProxyStyle>
#include <QWheelEvent>

#include <algorithm>
#include <limits>

namespace skarnel {

namespace {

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

class TComboBox::ItemModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(FItems.size());
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount()) return {};
        if (role == Qt::DisplayRole || role == Qt::EditRole) return DecodeName(At(index.row()));
        return {};
    }

    const std::string& At(int row) const { return FItems[static_cast<std::size_t>(row)]; }
    std::size_t Size() const { return FItems.size(); }

    void Insert(int row, std::string item) {
        beginInsertRows({}, row, row);
        FItems.insert(FItems.begin() + row, std::move(item));
        endInsertRows();
    }

    // Replaces the whole list: one change for the views, not one per item.
    void Replace(std::vector<std::string> items) {
        if (FItems.empty()) {
            if (items.empty()) return;
            beginInsertRows({}, 0, static_cast<int>(items.size()) - 1);
            FItems = std::move(items);
            endInsertRows();
            return;
        }
        beginResetModel();
        FItems = std::move(items);
        endResetModel();
    }

private:
    std::vector<std::string> FItems; // the names' bytes, in the list's order
};

TComboBox::TComboBox(QWidget* parent) : QComboBox(parent), FItems(new ItemModel(this)) {
    setEditable(false);
    setInsertPolicy(QComboBox::NoInsert);
    setMaxVisibleItems(DropDownCount);
    // The control has a fixed size: measuring every item's text for a size hint would only cost
    // time with a long list, and so would laying out the drop-down item by item.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setModel(FItems);
    if (auto* list = qobject_cast<QListView*>(view())) list->setUniformItemSizes(true);
    auto* style = new DropDownStyle;
    style->setParent(this);
    setStyle(style);
    setCurrentIndex(-1);
}

void TComboBox::AddItem(std::string_view bytes) {
    if (FItems->Size() >= static_cast<std::size_t>(std::numeric_limits<int>::max()))
        throw EInvalidOperation("Unable to insert a line");
    const std::string key = NameSortKey(bytes);
    // After every item that sorts before or equal: equal names stay in the order they came.
    int low = 0;
    int high = count();
    while (low < high) {
        const int mid = low + (high - low) / 2;
        if (key < NameSortKey(FItems->At(mid)))
            high = mid;
        else
            low = mid + 1;
    }
    const int chosen = currentIndex();
    FItems->Insert(low, std::string(bytes));
    // Adding items never chooses one.
    if (chosen < 0) setCurrentIndex(-1);
}

void TComboBox::AddItems(const std::vector<std::string>& items) {
    AddSorted(SortNames(items));
}

void TComboBox::AddSorted(TSortedNames sorted) {
    if (sorted.Names.empty()) return;
    const std::size_t oldCount = FItems->Size();
    if (sorted.Names.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()) - oldCount)
        throw EInvalidOperation("Unable to insert a line");

    const int chosen = currentIndex();
    int chosenAfter = -1;
    std::vector<std::string> merged;
    merged.reserve(oldCount + sorted.Names.size());
    // The old items are sorted already and came first: on equal keys they go first, which gives the
    // list that one insert after another would give.
    std::size_t next = 0;
    const auto newKey = [&](std::size_t i) {
        const std::size_t begin = i == 0 ? 0 : sorted.KeyEnds[i - 1];
        return std::string_view(sorted.Keys).substr(begin, sorted.KeyEnds[i] - begin);
    };
    for (std::size_t old = 0; old < oldCount; ++old) {
        const std::string& bytes = FItems->At(static_cast<int>(old));
        const std::string key = NameSortKey(bytes);
        while (next < sorted.Names.size() && newKey(next) < std::string_view(key))
            merged.push_back(std::move(sorted.Names[next++]));
        if (static_cast<int>(old) == chosen) chosenAfter = static_cast<int>(merged.size());
        merged.push_back(bytes);
    }
    for (; next < sorted.Names.size(); ++next)
        merged.push_back(std::move(sorted.Names[next]));
    FItems->Replace(std::move(merged));
    // Adding items keeps the chosen item chosen, and chooses none when none was.
    setCurrentIndex(chosenAfter);
}

void TComboBox::Clear() {
    FItems->Replace({});
    setCurrentIndex(-1);
}

bool TComboBox::Choose(std::string_view bytes) {
    for (int i = 0; i < count(); ++i) {
        if (FItems->At(i) == bytes) {
            setCurrentIndex(i);
            return true;
        }
    }
    setCurrentIndex(-1);
    return false;
}

std::string TComboBox::ItemBytes(int index) const {
    if (index < 0 || index >= count()) return {};
    return FItems->At(index);
}

std::string TComboBox::Text() const {
    return ItemBytes(currentIndex());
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
