// The application object and the error box.
#include "widgets/Application.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <QTextDocument>
#include <QTextEdit>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace skarnel {

namespace {

void DefaultErrorBox(const QString& title, const QString& text) {
    const std::unique_ptr<QDialog> box = MakeErrorBox(title, text);
    box->exec();
}

ErrorBoxHook& CurrentErrorBox() {
    static ErrorBoxHook hook = DefaultErrorBox;
    return hook;
}

QString ApplicationTitle() {
    if (auto* app = TApplication::Instance(); app && !app->Title().isEmpty()) return app->Title();
    return QStringLiteral("Skarnel");
}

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

std::unique_ptr<QDialog> MakeErrorBox(const QString& title, const QString& text) {
    auto box = std::make_unique<QDialog>();
    box->setWindowTitle(title);
    box->setModal(true);
    QStyle* style = box->style();

    auto* icon = new QLabel(box.get());
    const int iconSize = style->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, box.get());
    icon->setPixmap(style->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, box.get())
                        .pixmap(QSize(iconSize, iconSize), box->devicePixelRatioF()));
    icon->setAlignment(Qt::AlignTop);

    // A label wraps only between words; a value hundreds of digits long would widen the box past
    // the screen. The text view also breaks inside such a word, and keeps the text as it is.
    auto* message = new QTextEdit(box.get());
    message->setObjectName(QStringLiteral("ErrorBoxText"));
    message->setPlainText(text);
    message->setReadOnly(true);
    message->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    message->setFrameShape(QFrame::NoFrame);
    message->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    message->setLineWrapMode(QTextEdit::FixedPixelWidth);
    message->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    message->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    message->viewport()->setAutoFillBackground(false);
    message->setAutoFillBackground(false);
    message->setFocusPolicy(Qt::NoFocus);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, box.get());
    QObject::connect(buttons, &QDialogButtonBox::accepted, box.get(), &QDialog::accept);

    auto* layout = new QGridLayout(box.get());
    layout->addWidget(icon, 0, 0);
    layout->addWidget(message, 0, 1);
    layout->addWidget(buttons, 1, 0, 1, 2);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The text's own width up to half the screen; the lines then take the height they need, up to
    // two thirds of the screen (beyond that the text scrolls).
    const QScreen* screen = box->screen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
    QTextDocument* document = message->document();
    document->setDocumentMargin(0);
    const int natural = static_cast<int>(std::ceil(document->idealWidth()));
    const int width = std::clamp(natural + 2, 160, std::max(160, available.width() / 2));
    message->setLineWrapColumnOrWidth(width);
    document->setTextWidth(width);
    const int height = static_cast<int>(std::ceil(document->size().height()));
    message->setFixedSize(width, std::min(height + 2, available.height() * 2 / 3));
    return box;
}

QString ErrorBoxText(const QString& message) {
    if (!message.isEmpty() && message.back().unicode() > u'.') return message + u'.';
    return message;
}

ErrorBoxHook SetErrorBoxHook(ErrorBoxHook hook) {
    ErrorBoxHook previous = std::move(CurrentErrorBox());
    CurrentErrorBox() = hook ? std::move(hook) : ErrorBoxHook(DefaultErrorBox);
    return previous;
}

void ShowException(const std::exception& error) {
    CurrentErrorBox()(ApplicationTitle(), ErrorBoxText(QString::fromUtf8(error.what())));
}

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
