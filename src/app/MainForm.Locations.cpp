// The main window's places: reading the database at start-up, the projection and the markers.
#include "app/MainUnit.h"
#include "app/WorldFiles.h"
#include "locations/LocationReader.h"
#include "platform/Exceptions.h"
#include "platform/Files.h"
#include "render/Markers.h"

#include <cstdio>

namespace skarnel {

void TMainForm::LoadLocations() {
    if (!FileExists(DatabaseFileName)) {
        std::fprintf(stderr, "skarnel: no file %s in the working directory\n", DatabaseFileName);
        Close();
        return;
    }
    // A block at a time: memory stays the same whatever the file's size, and a file past the
    // limit (or one that reads on without end) stops with a message, as a bad number does.
    TBoundedFile file(DatabaseFileName);
    TTextReader reader([&file](char* buffer, std::size_t size) { return file.Read(buffer, size); });

    // The names go into the list in one pass once reading stops, whether at the end of the data or
    // at a number that does not convert: one sorted insert per name costs quadratic time.
    std::vector<std::string> names;
    try {
        ReadLocationDatabase(
            reader, [&names](const std::string& name) { names.push_back(name); },
            [this](Location&& place) {
                Locations.push_back(std::make_unique<Location>(std::move(place)));
                CurrentLocation = Locations.back().get();
            });
    } catch (...) {
        CBLoc->AddItems(names);
        throw;
    }
    CBLoc->AddItems(names);
}

TPoint TMainForm::WorldToMap(int X, int Y) const {
    return WorldToPicture(X, Y, ZoomFactors[ZoomIndex], ImageMap->Height());
}

void TMainForm::DrawLocations() {
    TMarkerPainter painter(ImageMap->PictureBitmap());
    for (const std::unique_ptr<Location>& entry : Locations) {
        const Location& place = *entry;
        if (!TierVisibleAtLevel(place.Tier, ZoomIndex)) continue;
        const TPoint point = WorldToMap(place.X, place.Y);
        painter.Draw(point.x, point.y, place.Name, LargeLabel(place.Tier, ZoomIndex));
    }
    ImageMap->Redraw();
}

} // namespace skarnel
