// The small window that shows how far a long start-up has loaded the map, and lets the user end it.
#pragma once

#include <QDialog>

class QProgressBar;

namespace skarnel {

// A window of its own, with no parent: the main window, not shown yet, must see none of its keys
// and wheel turns (TApplication hands those to a window's owner first). Modal, so that no other
// window takes input while it is up. Its Cancel button, Escape and closing it all come to reject(),
// which hides it and marks it cancelled; nothing else it is given does anything.
class TLoadProgress : public QDialog {
public:
    // Thousandths, as TStartupWork::Progress gives them.
    static constexpr int Steps = 1000;

    explicit TLoadProgress(const QString& text);

    void SetValue(int permille);
    int Value() const;
    // Whether the user has asked to end the load.
    bool Cancelled() const { return FCancelled; }

    void reject() override;

private:
    QProgressBar* FBar;
    bool FCancelled = false;
};

} // namespace skarnel
