// The error box.
#include "widgets/ErrorBox.h"

#include "widgets/Application.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>
#include <cmath>

namespace skarnel {

namespace {

// The narrowest text column, so that a message of a word or two still gives the box some body.
constexpr int MinTextWidth = 160;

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

// The width the text takes on one line, measured apart from the view: the view's document is
// already laid out to the view's wrap width, which would make every word a line of its own.
int UnwrappedWidth(const QTextEdit& view, const QString& text) {
    QTextDocument probe;
    probe.setDefaultFont(view.document()->defaultFont());
    probe.setDocumentMargin(0);
    probe.setPlainText(text);
    return static_cast<int>(std::ceil(probe.idealWidth()));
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

    // The text's own width up to half the screen, measured before the width is fixed; the lines
    // then take the height they need, up to two thirds of the screen (beyond that the text
    // scrolls). The two spare pixels leave room for the caret at a line's end.
    const QScreen* screen = box->screen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
    QTextDocument* document = message->document();
    document->setDocumentMargin(0);
    const int maxWidth = std::max(MinTextWidth, available.width() / 2);
    const int width = std::clamp(UnwrappedWidth(*message, text) + 2, MinTextWidth, maxWidth);
    message->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    message->setLineWrapMode(QTextEdit::FixedPixelWidth);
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

} // namespace skarnel
