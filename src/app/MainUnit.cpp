// TMainForm: the window's construction (layout, tab order, event bindings) and its events.
#include "app/MainUnit.h"

#include "app/Glyphs.h"
#include "app/WorldReload.h"
#include "widgets/TToolBar.h"

#include <QCloseEvent>
#include <QShowEvent>

namespace skarnel {

TMainForm::TMainForm(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint) {
    SetUpWindow();
    LayOutControls();
    OrderTabStops();
    BindEvents();
    DescribeControls();
    PanelMap->setFocus();
    FReload = std::make_unique<TWorldReload>(
        *this, *PanelMap,
        [this](TWorldLoad& load, TWorldChange change, bool& refusedAtLevel) {
            ShowReloadedWorld(load, change, refusedAtLevel);
        },
        [this] {
            return SourceBitmap ? static_cast<long long>(SourceBitmap->Stride()) * SourceBitmap->Height() : 0;
        });
}

void TMainForm::SetUpWindow() {
    setWindowTitle(QStringLiteral("Skarnel"));
    setWindowIcon(ApplicationIcon(TIconDrawing::AheadOnAnotherThread));
    setFixedSize(370, 464);
    move(232, 113);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    setFont(font);
}

// The controls in their fixed places, created in the order of their declaration, which is also
// the order they stack in.
void TMainForm::LayOutControls() {
    BevelMap = new QFrame(this);
    BevelMap->setGeometry(10, 10, 332, 382);
    BevelMap->setFrameStyle(QFrame::Panel | QFrame::Sunken); // a one-pixel sunken frame

    ToolBar = new TToolBar(this);
    ToolBar->setGeometry(10, 424, 350, 25);
    ToolButtonZoomIn = ToolBar->AddButton(2, GlyphIcon(TGlyph::ZoomIn), QStringLiteral("Zoom In"));
    ToolButtonZoomOut = ToolBar->AddButton(25, GlyphIcon(TGlyph::ZoomOut), QStringLiteral("Zoom Out"));
    ToolButtonZoomActual =
        ToolBar->AddButton(48, GlyphIcon(TGlyph::ZoomActual), QStringLiteral("Actual Size"));

    ScrollBarH = new TScrollBar(Qt::Horizontal, this);
    ScrollBarH->setGeometry(11, 394, 330, 17);
    ScrollBarH->setEnabled(false);
    ScrollBarV = new TScrollBar(Qt::Vertical, this);
    ScrollBarV->setGeometry(344, 11, 17, 380);
    ScrollBarV->setEnabled(false);

    PanelMap = new QWidget(this);
    PanelMap->setGeometry(11, 11, ViewportWidth, ViewportHeight);
    PanelMap->setFocusPolicy(Qt::TabFocus);

    ImageMap = new TImage(PanelMap);
    ImageMap->setGeometry(0, 0, ViewportWidth, ViewportHeight);
    ImageMap->setCursor(Qt::PointingHandCursor);

    ToolButton1 = ToolBar->AddSeparator(71);
    CBLoc = new TComboBox(ToolBar);
    CBLoc->setGeometry(79, TToolBar::EdgeWidth, 236, 21);
    ToolButton3 = ToolBar->AddSeparator(315);
    ToolButtonGo =
        ToolBar->AddButton(323, GlyphIcon(TGlyph::Go), QStringLiteral("Go !"), QStringLiteral("Go"));
}

// Tab walks the place list, the two bars and the map; the tool buttons take no focus.
void TMainForm::OrderTabStops() {
    ScrollBarH->setFocusPolicy(Qt::TabFocus);
    ScrollBarV->setFocusPolicy(Qt::TabFocus);
    setTabOrder(CBLoc, ScrollBarH);
    setTabOrder(ScrollBarH, ScrollBarV);
    setTabOrder(ScrollBarV, PanelMap);
}

// The buttons' clicks pass the dispatch boundary here; the bars and the picture pass it in their
// own event handlers.
void TMainForm::BindEvents() {
    for (QToolButton* button : {ToolButtonZoomIn, ToolButtonZoomOut, ToolButtonZoomActual})
        connect(button, &QToolButton::clicked, this,
                [this, button] { Dispatch([&] { ZoomButtonClick(button); }); });
    connect(ToolButtonGo, &QToolButton::clicked, this,
            [this] { Dispatch([&] { GoButtonClick(ToolButtonGo); }); });
    ScrollBarH->OnScroll = [this](TScrollCode code, int& pos) { ScrollBarHScroll(code, pos); };
    ScrollBarV->OnScroll = [this](TScrollCode code, int& pos) { ScrollBarVScroll(code, pos); };
    ImageMap->OnMouseDown = [this](TMouseButton b, int x, int y) { ImageMapMouseDown(b, x, y); };
    ImageMap->OnMouseUp = [this](TMouseButton b, int x, int y) { ImageMapMouseUp(b, x, y); };
    ImageMap->OnMouseMove = [this](bool left, int x, int y) { ImageMapMouseMove(left, x, y); };
}

// A reload under way is told to stop, and its work then ends at its next check; a replaced map's
// pages are given back.
TMainForm::~TMainForm() {
    FReload.reset();
}

void TMainForm::PreviewKeyDown(int key) {
    FormKeyDown(key);
}
void TMainForm::PreviewKeyUp(int key) {
    FormKeyUp(key);
}
void TMainForm::PreviewMouseWheel(int wheelDelta) {
    FormMouseWheel(wheelDelta);
}

void TMainForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The start-up work runs once, on the first showing; restoring from minimised shows no more.
    if (FCreated) return;
    FCreated = true;
    PanelMap->setFocus();
    Dispatch([&] { FormCreate(this); });
    // A save that settled while the start-up read the world is read again now.
    FReload->StartupEnded(FStartupWhole);
    QMetaObject::invokeMethod(
        this, [this] { RunAfterStartup(); }, Qt::QueuedConnection);
}

// What was asked for once the start-up has ended, each unless the program is ending by then.
void TMainForm::RunAfterStartup() {
    // A copy: a hook may add another.
    const std::vector<std::function<void()>> hooks = FAfterStartup;
    for (const std::function<void()>& hook : hooks) {
        const TApplication* app = TApplication::Instance();
        if (app && app->Terminated()) return;
        Dispatch([&] { hook(); });
    }
}

void TMainForm::closeEvent(QCloseEvent* event) {
    event->accept();
    FReload->Stop();
    if (auto* app = TApplication::Instance()) app->Terminate();
}

void TMainForm::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A Shift released in another application never reaches us; without this the wheel would go
    // on scrolling sideways with no key held.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow()) ShiftHeld = false;
}

void TMainForm::Close() {
    if (auto* app = TApplication::Instance()) app->Terminate();
    hide();
}

} // namespace skarnel
