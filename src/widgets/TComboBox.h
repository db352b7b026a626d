// TComboBox: the sorted drop-down list. Items are byte strings kept in the order people read them
// (NameSortKey: case ignored, accents beside their base letter; equal ones kept twice, in the order
// they came); the text read back is the chosen item's bytes.
#pragma once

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
    // Items put in the list's order ahead of AddSorted, on any thread: the sorting is most of the
    // cost of a long list, and needs no list.
    struct TSortedItems {
        std::vector<std::string> Items; // sorted, equal ones in the order they came
        std::string Keys;               // their sort keys one after another
        std::vector<std::size_t> KeyEnds;
    };
    static TSortedItems SortItems(std::vector<std::string> items);
    // The same as AddItems of the items as they came to SortItems.
    void AddSorted(TSortedItems sorted);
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
