// Names and descriptions of the main window's controls for screen readers and other assistive
// tools. A tool button's name is its hint, so that what is read out matches what shows on hover.
#include "app/MainUnit.h"
#include "widgets/TToolBar.h"

namespace skarnel {

void TMainForm::DescribeControls() {
    struct TDescription {
        QWidget* Control;
        QString Name;
        QString Description;
    };
    const TDescription descriptions[] = {
        {ToolButtonZoomIn, ToolButtonZoomIn->toolTip(),
         QStringLiteral("Shows the map one zoom level closer (keypad plus)")},
        {ToolButtonZoomOut, ToolButtonZoomOut->toolTip(),
         QStringLiteral("Shows the map one zoom level farther (keypad minus)")},
        {ToolButtonZoomActual, ToolButtonZoomActual->toolTip(), QStringLiteral("Goes back to the whole map")},
        {ToolButtonGo, ToolButtonGo->toolTip(),
         QStringLiteral("Zooms to the place chosen in the list and centres it")},
        {CBLoc, QStringLiteral("Places"), QStringLiteral("The places of the world; choose one, then Go")},
        {ScrollBarH, QStringLiteral("Horizontal scroll bar"),
         QStringLiteral("Moves the enlarged map left and right")},
        {ScrollBarV, QStringLiteral("Vertical scroll bar"),
         QStringLiteral("Moves the enlarged map up and down")},
        {PanelMap, QStringLiteral("Map"),
         QStringLiteral("The map of the world with its places; drag it with the left mouse button")},
        {ImageMap, QStringLiteral("Map"),
         QStringLiteral("The map of the world with its places; drag it with the left mouse button")},
        {ToolBar, QStringLiteral("Tool bar"), QStringLiteral("Zoom buttons and the place list")},
    };
    for (const TDescription& description : descriptions) {
        description.Control->setAccessibleName(description.Name);
        description.Control->setAccessibleDescription(description.Description);
    }
}

} // namespace skarnel
