// The site's files beside the tiles: the world (world.js), the page (embedded in the program from
// web/), and the map library (Debian's, read where it is installed).
#pragma once

#include "locations/Location.h"
#include "locations/Projection.h"
#include "view/Color.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace skarnel {

// What world.js tells the page of one level.
struct TSiteLevelInfo {
    float Factor = 0;
    TPictureSize Size;
};

// world.js (docs/site.md): the places in file order with their map points at every level, Go's
// level, and the list's order as the window sorts it.
QByteArray WorldScript(const QString& title, const std::array<TSiteLevelInfo, ZoomLevelCount>& levels,
                       const std::vector<std::unique_ptr<Location>>& places,
                       const std::vector<std::array<TPoint, ZoomLevelCount>>& points);

// A place's name's bytes as the address carries them: every byte but A-Z a-z 0-9 - _ . ~ as %XX.
QByteArray PlaceKey(const std::string& name);

// The page's files and the library's, by their paths in the site (index.html with `title` filled
// in); nothing and the failure's text when the library is not installed.
struct TSitePages {
    std::map<QString, QByteArray> Files;
};
std::optional<QString> ReadSitePages(const QString& title, TSitePages& pages);

} // namespace skarnel
