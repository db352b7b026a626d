// TMainForm: the window's construction (layout, tab order, event bindings) and the start-up
// sequence that decodes the map.
#include "app/MainUnit.h"

#include "app/Glyphs.h"
#include "app/WorldFiles.h"
#include "widgets/TToolBar.h"

#include <QCloseEvent>
#include <QShowEvent>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <system_error>

namespace skarnel {

TMainForm::TMainForm(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint) {
    // The resampler and the member files reach the view state through this one pointer: a second
    // window alive at the same time would silently take it over.
    Q_ASSERT(MainForm == nullptr);
    MainForm = this;
    SetUpWindow();
    LayOutControls();
    OrderTabStops();
    BindEvents();
    DescribeControls();
    PanelMap->setFocus();
}

void TMainForm::SetUpWindow() {
    setWindowTitle(QStringLiteral("Skarnel"));
    setWindowIcon(ApplicationIcon());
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

TMainForm::~TMainForm() {
    Q_ASSERT(MainForm == this);
    MainForm = nullptr;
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
    if (AfterStartup)
        QMetaObject::invokeMethod(
            this,
            [this] {
                const TApplication* app = TApplication::Instance();
                if (!app || !app->Terminated()) Dispatch([&] { AfterStartup(); });
            },
            Qt::QueuedConnection);
}

void TMainForm::closeEvent(QCloseEvent* event) {
    event->accept();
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

void TMainForm::FormCreate(QObject* /*Sender*/) {
    using TStep = TStartupWork::TStep;
    Dragging = false;
    Locations.clear();
    FDecodedBitmap = std::make_unique<TBitmap>();
    ViewBitmap = FDecodedBitmap.get();
    SourceBitmap = std::make_unique<TBitmap>();
    ZoomFactors = DefaultZoomFactors;
    ZoomIndex = 0;

    // The work that needs no window has usually run while the window was being built; here its
    // results are taken, and its failures raised, in the sequence's own order.
    const int screenBits = TApplication::Instance() ? TApplication::Instance()->ScreenBitsPerPixel() : 24;
    if (!FStartupWork || !FStartupWork->SuitsScreen(screenBits)) {
        FStartupWork.reset(); // a wrong guess ends first: one temporary file at a time
        FStartupWork = std::make_unique<TStartupWork>(screenBits);
    }
    FStartupWork->Wait();
    TStartupWork& work = *FStartupWork;

    if (work.StoppedAt() == TStep::FindMap) {
        std::fprintf(stderr, "skarnel: no file %s in the working directory\n", MapFileName);
        FStartupWork.reset();
        Close();
        return;
    }

    // The work's results and the first bitmap serve start-up only; let them go however it ends.
    struct ReleaseStartupObjects {
        TMainForm& form;
        ~ReleaseStartupObjects() {
            form.FStartupWork.reset();
            if (form.ViewBitmap == form.FDecodedBitmap.get()) form.ViewBitmap = nullptr;
            form.FDecodedBitmap.reset();
        }
    } release{*this};

    work.RaiseAt(TStep::ReadHeader);
    ImageMap->SetWidth(660);
    ImageMap->SetHeight(760);
    work.RaiseAt(TStep::Decode);
    work.RaiseAt(TStep::WriteTemporary);
    // The picture holds the decoded map; it was read back from the temporary file over itself.
    ImageMap->AssignPicture(std::move(work.Map));
    work.RaiseAt(TStep::ReadTemporary);
    TBitmap& picture = ImageMap->PictureBitmap();
    MapPixelFormat = picture.PixelFormat();
    ViewBitmap = &picture;
    if (work.StoppedAt() == TStep::LevelZero) {
        SourceBitmap->Assign(picture);
        work.RaiseAt(TStep::LevelZero);
    }
    // The source takes the map's own pixels and the picture the level-0 picture built beside them:
    // no full-size copy, so start-up holds one full-size map instead of two.
    *SourceBitmap = std::move(picture);
    ImageMap->AssignPicture(std::move(work.LevelZero));
    // Once the window is on the screen: the store is of no use before the first zoom step.
    QTimer::singleShot(0, this, [this] { PrepareZoomStore(); });
    ImageMap->Redraw();
    LoadLocations();
    DrawLocations();
}

// A zoom step writes its picture into the picture's own store, which only grows; the first step into
// a larger level would meet fresh pages (a level-6 picture of the 660 × 760 map is 24 MB: about 6,000
// page faults, tens of milliseconds). While the user looks at level 0, another thread makes a store
// for the largest level and writes each of its pages once. Only for a store the program would hold
// for the whole run anyway after a visit of that level, and small enough to be worth holding early.
void TMainForm::PrepareZoomStore() {
    constexpr std::size_t Budget = std::size_t{64} << 20;
    if (!SourceBitmap || SourceBitmap->Empty() || FZoomStore.valid()) return;
    std::size_t largest = 0;
    for (int level = 1; level < ZoomLevelCount; ++level) {
        const int width = ScaledExtent(SourceBitmap->Width(), ZoomFactors[level]);
        const int height = ScaledExtent(SourceBitmap->Height(), ZoomFactors[level]);
        largest = std::max(largest, TBitmap::StrideFor(width, SourceBitmap->PixelFormat()) *
                                        static_cast<std::size_t>(std::max(height, 0)));
    }
    if (largest > Budget || largest <= ImageMap->PictureBitmap().Capacity()) return;
    try {
        FZoomStore = std::async(std::launch::async, [largest] {
            try {
                return TBitmap::WithTouchedStore(largest);
            } catch (const std::exception&) {
                return TBitmap(); // a store that cannot be had now is grown by the step as before
            }
        });
    } catch (const std::system_error&) {
        // No thread: the steps grow the store as before.
    }
}

} // namespace skarnel
