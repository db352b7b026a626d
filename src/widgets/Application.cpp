// The application object.
#include "widgets/Application.h"

#include <QKeyEvent>
#include <QScreen>
#include <QWheelEvent>
#include <QWidget>

namespace skarnel {

namespace {

// The window whose controls the receiver belongs to. A drop-down list is a window of its own but
// part of its control, so the search goes on through the window's owner.
TPreviewTarget* PreviewTargetOf(QObject* receiver) {
    for (auto* widget = qobject_cast<QWidget*>(receiver); widget; widget = widget->parentWidget()) {
        widget = widget->window();
        if (auto* target = dynamic_cast<TPreviewTarget*>(widget)) return target;
    }
    return nullptr;
}

} // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // Read once, before any window exists; the decoder decides on a palette from it.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) FScreenBitsPerPixel = screen->depth();
    // Closing the main window ends the program through Terminate, also before the loop runs.
    setQuitOnLastWindowClosed(false);
}

TApplication* TApplication::Instance() {
    return dynamic_cast<TApplication*>(QCoreApplication::instance());
}

void TApplication::Terminate() {
    FTerminated = true;
    quit();
}

int TApplication::Run(QWidget& mainWindow) {
    Dispatch([&] { mainWindow.show(); });
    if (!FTerminated) exec();
    return 0;
}

void TApplication::ProcessMessages() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

int VirtualKeyOf(int qtKey, Qt::KeyboardModifiers modifiers) {
    const bool keypad = modifiers.testFlag(Qt::KeypadModifier);
    switch (qtKey) {
    case Qt::Key_Shift:
        return vk::Shift;
    case Qt::Key_Plus:
        return keypad ? vk::Add : 187; // the main keyboard's "=+" key
    case Qt::Key_Minus:
        return keypad ? vk::Subtract : 189;
    default:
        return 0;
    }
}

// Qt delivers a key to the focused widget and then to its parents; the window's own handlers must
// see it once, first, whoever gets it. notify() is entered once per delivered event (propagation
// to parents happens inside it), which makes it the place for that preview.
bool TApplication::notify(QObject* receiver, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        if (TPreviewTarget* target = PreviewTargetOf(receiver)) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const int code = VirtualKeyOf(key->key(), key->modifiers());
            if (event->type() == QEvent::KeyPress)
                Dispatch([&] { target->PreviewKeyDown(code); });
            else if (!key->isAutoRepeat())
                Dispatch([&] { target->PreviewKeyUp(code); });
        }
        break;
    case QEvent::Wheel:
        if (TPreviewTarget* target = PreviewTargetOf(receiver)) {
            const auto* wheel = static_cast<QWheelEvent*>(event);
            const QPoint angle = wheel->angleDelta();
            const int delta = angle.y() != 0 ? angle.y() : angle.x();
            Dispatch([&] { target->PreviewMouseWheel(delta); });
        }
        break;
    default:
        break;
    }
    return QApplication::notify(receiver, event);
}

} // namespace skarnel
