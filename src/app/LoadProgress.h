// The small window that shows how far a long start-up has loaded the map, and lets the user end it.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QDialog>

class QProgressBar;

namespace skarnel {

class TWorldLoad;

// A window of its own, with no parent: the main window, not shown yet, must see none of its keys
// and wheel turns (TApplication hands those to a window's owner first). Modal, so that no other
// window takes input while it is up. Its Cancel button, Escape, closing it and its destruction by
// the window system (a window manager that crashed or will not have it) all come to reject(),
// which hides it and marks it cancelled; nothing else it is given does anything.
class TLoadProgress : public QDialog, private QAbstractNativeEventFilter {
public:
    // Thousandths, as TWorldLoad::Progress gives them.
    static constexpr int Steps = 1000;

    explicit TLoadProgress(const QString& text);
    ~TLoadProgress() override;

    void SetValue(int permille);
    int Value() const;
    // Whether the user has asked to end the load.
    bool Cancelled() const { return FCancelled; }

    // Shows the window and runs the events (paints, the window system's, timers) until `load`
    // says it has ended or the user ends it: whether the load ended and the user did not end it.
    // A Cancel already on its way when the load ends (pressed in its last moment) still counts.
    bool Follow(TWorldLoad& load);

    void reject() override;

private:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    QProgressBar* FBar;
    bool FCancelled = false;
    bool FFiltering = false;
};

} // namespace skarnel
