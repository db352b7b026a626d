// TComboBox: the sorted drop-down list. Items are byte strings kept in the order people read them
// (NameSortKey: case ignored, accents beside their base letter; equal ones kept twice, in the order
// they came); the text read back is the chosen item's bytes.
#pragma once

#include "render/PlaceText.h"

#include <QComboBox>

#include <string>
#include <string_view>
#include <vector>

namespace skarnel {

class TComboBox : public QComboBox {
public:
    explicit TComboBox(QWidget* parent = nullptr);

    // Adds an item at its sorted place. Throws EInvalidOperation ("Unable to insert a line") when the
    // list cannot take another item.
    void AddItem(std::string_view bytes);
    // Adds the items at their sorted places in one pass: the same list as adding them one by one,
    // in this order, without the cost of one sorted insert each.
    void AddItems(const std::vector<std::string>& items);
    // Adds names put in the list's order ahead of time (SortNames, on any thread): the same list as
    // AddItems of the names as they came to SortNames.
    void AddSorted(TSortedNames sorted);
    // Empties the list, which then has no item chosen.
    void Clear();
    // Chooses the first item with these bytes; false, with none chosen, when there is none.
    bool Choose(std::string_view bytes);
    // The chosen item's bytes, or an empty text when no item is chosen.
    std::string Text() const;
    std::string ItemBytes(int index) const;
    // Whether the list holds the keyboard focus (its drop-down included).
    bool Focused() const;

protected:
    // Only a focused list takes the wheel; otherwise the turn belongs to the window, as it would
    // if the list were not under the pointer.
    void wheelEvent(QWheelEvent* event) override;

private:
    class ItemModel;
    ItemModel* FItems;
};

} // namespace skarnel
