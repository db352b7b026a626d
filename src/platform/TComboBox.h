// TComboBox: the sorted drop-down list. Items are byte strings kept in alphabetical order ignoring
// case (equal ones kept twice); the text read back is the chosen item's bytes.
#pragma once

#include <QComboBox>

#include <string>
#include <string_view>

namespace skarnel {

class TComboBox : public QComboBox {
public:
    explicit TComboBox(QWidget* parent = nullptr);

    // Adds an item at its sorted place. Throws EInvalidOperation ("Unable to insert a line") when the
    // list cannot take another item.
    void AddItem(std::string_view bytes);
    // The chosen item's bytes, or an empty text when no item is chosen.
    std::string Text() const;
    std::string ItemBytes(int index) const;
    // Whether the list holds the keyboard focus (its drop-down included).
    bool Focused() const;

protected:
    // Only a focused list takes the wheel; otherwise the turn belongs to the window, as it would
    // if the list were not under the pointer.
    void wheelEvent(QWheelEvent* event) override;
};

} // namespace skarnel
