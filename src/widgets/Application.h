// The application object: the dispatch boundary that hands failures to the error box, key and
// wheel preview for windows that ask for it, termination and the message pump.
#pragma once

#include "widgets/ErrorBox.h"

#include <QApplication>
#include <QString>

namespace skarnel {

// The dispatch boundary: runs a handler and hands any failure to the error box; the rest of the
// handler is skipped and the program goes on.
template <class Handler> void Dispatch(Handler&& handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        ShowException(error);
    }
}

// A window that sees keys and wheel turns before the control they are meant for.
class TPreviewTarget {
public:
    virtual ~TPreviewTarget() = default;
    virtual void PreviewKeyDown(int key) = 0;
    virtual void PreviewKeyUp(int key) = 0;
    virtual void PreviewMouseWheel(int wheelDelta) = 0;
};

// Virtual-key codes of the keys the viewer reacts to.
namespace vk {
inline constexpr int Shift = 16;
inline constexpr int Add = 107;      // keypad plus
inline constexpr int Subtract = 109; // keypad minus
} // namespace vk

class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv);

    static TApplication* Instance();

    QString Title() const { return FTitle; }
    void SetTitle(const QString& title) { FTitle = title; }

    // Bits per pixel times colour planes of the screen, read once when the application starts.
    int ScreenBitsPerPixel() const { return FScreenBitsPerPixel; }
    void SetScreenBitsPerPixel(int bits) { FScreenBitsPerPixel = bits; }

    // Ends the message loop, or keeps it from starting when it is not running yet.
    void Terminate();
    bool Terminated() const { return FTerminated; }

    // Shows the main window (which runs its start-up work) and runs the message loop unless the
    // window ended the program while starting. Returns 0: the exit code is 0 in every case.
    int Run(QWidget& mainWindow);

    // Runs every message waiting in the queue.
    static void ProcessMessages();

    bool notify(QObject* receiver, QEvent* event) override;

private:
    QString FTitle;
    int FScreenBitsPerPixel = 24;
    bool FTerminated = false;
};

// The code the window's key handlers see for a key event, 0 for keys the viewer has no code for.
int VirtualKeyOf(int qtKey, Qt::KeyboardModifiers modifiers);

} // namespace skarnel
