// TMainForm: the single main window — its fixed layout, the view state it owns and the binding of
// user events to its handlers. The construction is in MainUnit.cpp and the start-up sequence in
// MainForm.Startup.cpp; the handlers have a file each beside them: the zoom road and the bars
// (MainForm.Zoom.cpp), keys, wheel and drag (MainForm.Navigation.cpp), the places and their markers
// (MainForm.Locations.cpp), Go (MainForm.Go.cpp), the showing of a world read again after a save
// (MainForm.Reload.cpp, for the reload's own room, app/WorldReload) and the accessible names
// (Accessibility.cpp). The decisions they take are in the core: view/ and
// locations/.
#pragma once

#include "locations/Location.h"
#include "locations/Projection.h"
#include "locations/Tiers.h"
#include "platform/TBitmap.h"
#include "render/LevelMarkers.h"
#include "view/Color.h"
#include "view/LevelView.h"
#include "widgets/Application.h"
#include "widgets/TComboBox.h"
#include "widgets/TImage.h"
#include "widgets/TScrollBar.h"
#include "world/WorldChange.h"
#include "world/WorldLoad.h"

#include <QFrame>
#include <QToolButton>
#include <QWidget>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace skarnel {

class TToolBar;
class TWorldReload;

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
    static_assert(TWorldLoad::FirstViewportWidth == ViewportWidth &&
                  TWorldLoad::FirstViewportHeight == ViewportHeight);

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

    // Takes the places read as the window's (their failure raised once the list has the names).
    void LoadLocations(TPlacesRead read);
    void DrawLocations();
    TPoint WorldToMap(int X, int Y) const;
    void CenterOnPoint(int X, int Y);

    // The reload of the world after a save (app/WorldReload): the folder's watcher hands it what a
    // settled save changed; the tests ask it whether a reading is under way and what its line says.
    TWorldReload& Reload() { return *FReload; }

    // Closes the main window, which ends the program.
    void Close();

    // Gives every control an accessible name and description (app/Accessibility.cpp).
    void DescribeControls();

    // Hands over start-up work begun before the window existed; FormCreate takes its results (or
    // begins its own when there is none, or when it was begun for a screen of another depth).
    void TakeStartupWork(std::unique_ptr<TWorldLoad> work) { FStartupWork = std::move(work); }

    // How long the start-up waits for its work before a small window shows how much of the map has
    // been loaded, with a Cancel that ends the program; unset: never (an export shows nothing),
    // zero: at once. The sample world has loaded long before the default, so its start-up looks as
    // it always has.
    static constexpr std::chrono::milliseconds DefaultLoadProgressAfter{500};
    std::optional<std::chrono::milliseconds> LoadProgressAfter = DefaultLoadProgressAfter;

    // Adds what is run once the start-up sequence has ended, however it ended: from the message
    // loop, in the order added, unless the program is ending by then (the world folder's watch,
    // --place, the offscreen run's wait each add theirs).
    void WhenStarted(std::function<void()> hook) { FAfterStartup.push_back(std::move(hook)); }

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
    TLevelView MakeLevel(int level);
    std::shared_ptr<const TLevelOverlay> MarkersOf(const TLevelView& view);
    void ShowMarkers(std::shared_ptr<const TLevelOverlay> markers);
    bool TakeLevel(int level);
    void ResetScrollBarsForLevel0();
    void RunAfterStartup();
    void SetScrollRangesForLevel();
    // Sets both bars' positions, which clamp, and moves the picture to the clamped positions.
    void ScrollTo(int horizontal, int vertical);
    void EndDrag() { Dragging = false; }

    // The start-up sequence's steps, in the order FormCreate takes them (app/MainForm.Startup.cpp).
    void ResetViewState();
    // Null when the user ended the load.
    TWorldLoad* AwaitStartupWork();
    bool WaitShowingProgress(TWorldLoad& work);
    void EndCancelledLoad();
    void EndWithoutMap();
    // The line of a world's file that is missing, which ends the program without a box.
    static void PrintMissingFile(const char* fileName);
    void ShowDecodedMap(TWorldLoad& work);
    void KeepSourceAndShowLevelZero(TWorldLoad& work);
    // Hands the list the places' order once LoadLocations has had it worked out aside.
    void ListPlaces();
    // Lets the start-up work and its results go when the sequence ends, however it ends.
    struct TStartupScope {
        TMainForm& Form;
        ~TStartupScope();
    };

    // A world read again shown in place of the one shown, in the order its steps take
    // (app/MainForm.Reload.cpp); TWorldReload calls it once the reading has ended.
    void ShowReloadedWorld(TWorldLoad& load, TWorldChange change, bool& refusedAtLevel);
    void ShowReloadedMap(std::unique_ptr<TBitmap> map, TLevelView view, QPoint position, TBitmap levelZero);
    void ReplacePlaces(TPlacesRead read);

    // The start-up's work, whose results the sequence takes; gone once the sequence has ended.
    std::unique_ptr<TWorldLoad> FStartupWork;
    // The decoded map, shown at its own size while start-up has no level 0 of it.
    TBitmap FDecodedMap;
    std::future<TSortedNames> FPlaceOrder; // from LoadLocations to ListPlaces
    // Each level's markers of Locations, kept from the level's first showing until the places are
    // read again (LoadLocations) or let go (ResetViewState).
    TLevelMarkers FLevelMarkers;
    bool FCreated = false;
    // Whether the start-up sequence showed the world on disk whole.
    bool FStartupWhole = false;
    std::vector<std::function<void()>> FAfterStartup;

    std::unique_ptr<TWorldReload> FReload;
};

} // namespace skarnel
