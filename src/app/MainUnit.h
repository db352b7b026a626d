// TMainForm: the single main window — its fixed layout, the view state it owns and the binding of
// user events to its handlers. The construction is in MainUnit.cpp and the start-up sequence in
// MainForm.Startup.cpp; the handlers have a file each beside them: the zoom road and the bars
// (MainForm.Zoom.cpp), keys, wheel and drag (MainForm.Navigation.cpp), the places and their markers
// (MainForm.Locations.cpp), Go (MainForm.Go.cpp) and the accessible names (Accessibility.cpp). The decisions
// they take are in the core: view/ and locations/.
#pragma once

#include "locations/Location.h"
#include "locations/Projection.h"
#include "locations/Tiers.h"
#include "platform/TBitmap.h"
#include "view/Color.h"
#include "view/LevelView.h"
#include "widgets/Application.h"
#include "widgets/TComboBox.h"
#include "widgets/TImage.h"
#include "widgets/TScrollBar.h"
#include "world/StartupWork.h"
#include "world/WorldChange.h"

#include <QFrame>
#include <QLabel>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <vector>

namespace skarnel {

class TToolBar;

class TMainForm : public QWidget, public TPreviewTarget {
public:
    using Location = skarnel::Location;

    // The viewport and its reference point: zoom changes keep the map point under (165, 195) in
    // place and Go centres places on it.
    static constexpr int ViewportWidth = 330;
    static constexpr int ViewportHeight = 380;
    static constexpr int ReferenceX = 165;
    static constexpr int ReferenceY = 195;
    static constexpr int WheelStep = 5;
    // The map's size as drawn: the picture is preset to it once its header is read, and at level 0
    // such a map exactly fills the viewport. Any other size is shown at its own.
    static constexpr int ExpectedMapWidth = 2 * ViewportWidth;
    static constexpr int ExpectedMapHeight = 2 * ViewportHeight;
    static_assert(TStartupWork::FirstViewportWidth == ViewportWidth &&
                  TStartupWork::FirstViewportHeight == ViewportHeight);

    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    // Components, in declared order.
    QFrame* BevelMap;
    TToolBar* ToolBar;
    QToolButton* ToolButtonZoomIn;
    QToolButton* ToolButtonZoomOut;
    QToolButton* ToolButtonZoomActual;
    TScrollBar* ScrollBarH;
    TScrollBar* ScrollBarV;
    QWidget* PanelMap;
    TImage* ImageMap;
    QFrame* ToolButton1;
    TComboBox* CBLoc;
    QFrame* ToolButton3;
    QToolButton* ToolButtonGo;

    // Event handlers.
    void FormCreate(QObject* Sender);
    void ZoomButtonClick(QObject* Sender);
    void FormMouseWheel(int WheelDelta);
    void FormKeyUp(int& Key);
    void FormKeyDown(int& Key);
    void ScrollBarHScroll(TScrollCode ScrollCode, int& ScrollPos);
    void ScrollBarVScroll(TScrollCode ScrollCode, int& ScrollPos);
    void GoButtonClick(QObject* Sender);
    void ImageMapMouseDown(TMouseButton Button, int X, int Y);
    void ImageMapMouseUp(TMouseButton Button, int X, int Y);
    void ImageMapMouseMove(bool LeftDown, int X, int Y);

    // View state, in declared order. Open to the tests, which check it after every event.
    std::unique_ptr<TBitmap> SourceBitmap;
    TPixelFormat MapPixelFormat = TPixelFormat::pfDevice;
    TZoomFactors ZoomFactors{};
    int ZoomIndex = 0;
    // The level shown with its markers, as MakeLevel made it (empty until start-up shows level 0).
    TLevelView LevelView;
    bool ShiftHeld = false;
    Location* CurrentLocation = nullptr;
    std::vector<std::unique_ptr<Location>> Locations;
    bool Dragging = false;
    int DragX = 0;
    int DragY = 0;

    void LoadLocations();
    void DrawLocations();
    TPoint WorldToMap(int X, int Y) const;
    void CenterOnPoint(int X, int Y);

    // Reads again what a settled save in the world folder changed and shows it in place
    // (app/MainForm.Reload.cpp). The folder's watcher calls it on the GUI thread.
    void ReloadWorld(TWorldChange change);
    // Whether a reload is under way (its files being read); the tests wait for it to end.
    bool Reloading() const;
    // What the window says about the world's files when a reload could not read them (the text the
    // start-up would give); empty when the world shown is the one on disk.
    QString WorldProblem() const;

    // Closes the main window, which ends the program.
    void Close();

    // Gives every control an accessible name and description (app/Accessibility.cpp).
    void DescribeControls();

    // Hands over start-up work begun before the window existed; FormCreate takes its results (or
    // begins its own when there is none, or when it was begun for a screen of another depth).
    void TakeStartupWork(std::unique_ptr<TStartupWork> work) { FStartupWork = std::move(work); }

    // How long the start-up waits for its work before a small window shows how much of the map has
    // been loaded, with a Cancel that ends the program; unset: never (an export shows nothing),
    // zero: at once. The sample world has loaded long before the default, so its start-up looks as
    // it always has.
    static constexpr std::chrono::milliseconds DefaultLoadProgressAfter{500};
    std::optional<std::chrono::milliseconds> LoadProgressAfter = DefaultLoadProgressAfter;

    // What the command line asks for once the start-up sequence has ended, however it ended: run
    // from the message loop, unless the program is ending by then.
    std::function<void()> AfterStartup;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The construction's steps, in the order the constructor takes them.
    void SetUpWindow();
    void LayOutControls();
    void OrderTabStops();
    void BindEvents();

    // TPreviewTarget: the window sees every key and wheel turn first.
    void PreviewKeyDown(int key) override;
    void PreviewKeyUp(int key) override;
    void PreviewMouseWheel(int wheelDelta) override;

    // The zoom road shared by the zoom commands and Go. MakeLevel is the one place a level is made:
    // its view and its markers together, from the same size and factor; TakeLevel shows them.
    TLevelView MakeLevel(int level) const;
    std::shared_ptr<const TLevelOverlay> MarkersOf(const TLevelView& view) const;
    void ShowMarkers(std::shared_ptr<const TLevelOverlay> markers);
    bool TakeLevel(int level);
    void ResetScrollBarsForLevel0();
    void SetScrollRangesForLevel();
    // Sets both bars' positions, which clamp, and moves the picture to the clamped positions.
    void ScrollTo(int horizontal, int vertical);
    void EndDrag() { Dragging = false; }

    // The start-up sequence's steps, in the order FormCreate takes them (app/MainForm.Startup.cpp).
    void ResetViewState();
    // Null when the user ended the load.
    TStartupWork* AwaitStartupWork();
    bool WaitShowingProgress(TStartupWork& work);
    void EndCancelledLoad();
    void EndWithoutMap();
    // The line of a world's file that is missing, which ends the program without a box.
    static void PrintMissingFile(const char* fileName);
    void ShowDecodedMap(TStartupWork& work);
    void KeepSourceAndShowLevelZero(TStartupWork& work);
    // Hands the list the places' order once LoadLocations has had it worked out aside.
    void ListPlaces();
    // Lets the start-up work and its results go when the sequence ends, however it ends.
    struct TStartupScope {
        TMainForm& Form;
        ~TStartupScope();
    };

    // The reload's steps, in the order a settled save takes them (app/MainForm.Reload.cpp).
    void StartReload();
    void FollowReload();
    void TakeReload(std::unique_ptr<TStartupWork> work, TWorldChange change);
    static QString ReloadProblem(TStartupWork& work, TWorldChange change);
    void ShowReloadedWorld(std::unique_ptr<TStartupWork> work, TWorldChange change);
    void ShowReloadedMap(std::unique_ptr<TBitmap> map, TLevelView view, QPoint position);
    void ReplacePlaces();
    void ShowWorldProblem(const QString& text);
    // Asks a reload under way to stop; one that cannot within a moment ends the program without it.
    void StopReload();
    // The line of a world's missing file, as the start-up prints it and a reload shows it.
    static std::string MissingFileLine(const char* fileName);

    // The work whose results the sequence takes: the start-up's, and a reload's while its results
    // are taken (the places go through the start-up's own LoadLocations).
    std::unique_ptr<TStartupWork> FStartupWork;
    // The decoded map, shown at its own size while start-up has no level 0 of it.
    TBitmap FDecodedMap;
    std::future<TSortedNames> FPlaceOrder; // from LoadLocations to ListPlaces
    bool FCreated = false;

    // The reload under way, what it reads, what saves have changed since it began (it is then
    // stopped and begun again), and what the world shown lacks of the disk's: everything until the
    // start-up has ended well, then what a failed reload could not read.
    std::unique_ptr<TStartupWork> FReload;
    TWorldChange FReloadRunning;
    TWorldChange FReloadWanted;
    TWorldChange FWorldOwed{.Map = true, .Places = true};
    QTimer* FReloadPoll = nullptr;
    // The line over the map that says what a reload could not read; made when first needed.
    QString FWorldProblem;
    QLabel* FProblemLine = nullptr;
};

} // namespace skarnel
