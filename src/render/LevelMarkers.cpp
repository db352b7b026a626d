/*
 * Hands out one marker layer for each zoom level, built on first request and again when the
 * picture's size or factor changes. The label bounds live apart from the layers, indexed by a
 * place's position in the list, so they survive a rebuild and serve other levels too. That
 * position is their only key, so Drop has to be called when places are added, removed, reordered
 * or renamed.
 */
#include "render/LevelMarkers.h"

#include "locations/Projection.h"
#include "locations/Tiers.h"
#include "render/MarkerLayer.h"

#include <optional>

namespace skarnel {

void TLevelMarkers::Drop() {
    FLevels = {};
    for (std::size_t size = 0; size < 2; ++size) {
        FReaches[size] = {};
        FMeasured[size] = {};
    }
}

std::shared_ptr<const TLevelOverlay> TLevelMarkers::Of(const std::vector<std::unique_ptr<Location>>& places,
                                                       const TLevelView& view) {
    TKept& kept = FLevels.at(static_cast<std::size_t>(view.Level));
    // Another map's level, or the same level under other factors, is another picture.
    if (!kept.Made || kept.Size != view.Size || kept.Factor != view.Factor()) {
        // Letting go of the old layer first means that it and its replacement need not both be
        // held, unless a caller still has the old one.
        kept.Layer = nullptr;
        kept.Layer = Make(places, view);
        kept.Size = view.Size;
        kept.Factor = view.Factor();
        // A separate flag, since a null layer is a valid answer: a level without visible places is
        // not searched again.
        kept.Made = true;
    }
    return kept.Layer;
}

std::shared_ptr<const TLevelOverlay> TLevelMarkers::Make(const std::vector<std::unique_ptr<Location>>& places,
                                                         const TLevelView& view) {
    std::optional<TLabelRaster> own;
    TLabelRaster* raster = nullptr;
    std::vector<TMarkerPlace> markers;
    std::vector<TLabelReach> reaches;
    for (std::size_t i = 0; i < places.size(); ++i) {
        const Location& place = *places[i];
        if (!TierVisibleAtLevel(place.Tier, view.Level)) continue;
        const bool large = LargeLabel(place.Tier, view.Level);
        const std::size_t size = large ? 1 : 0;
        // The arrays get an entry for every place, not only the visible ones, so that index i
        // means the same place at every level.
        if (FMeasured[size].size() != places.size()) {
            FMeasured[size].assign(places.size(), 0);
            FReaches[size].assign(places.size(), TLabelReach{});
        }
        if (!FMeasured[size][i] && !place.Name.empty()) {
            // A raster is fetched only at the first unmeasured name; a thread that has no kept one
            // makes its own for this call.
            if (!raster) raster = TLabelRaster::Kept();
            if (!raster) raster = &own.emplace();
            FReaches[size][i] = raster->ReachBound(place.Name, large);
            FMeasured[size][i] = 1;
        }
        const TPoint point = WorldToPicture(place.X, place.Y, view.Factor(), view.Size.Height);
        markers.push_back({point.x, point.y, place.Name, large});
        // Pushed in step with markers, since the layer pairs the two by index; an unnamed place
        // contributes an all-zero reach.
        reaches.push_back(FReaches[size][i]);
    }
    if (markers.empty()) return nullptr;
    // The names stay in the places, which the layer never outlives.
    return std::make_shared<const TMarkerLayer>(std::move(markers), reaches, view.Size.Width,
                                                view.Size.Height);
}

} // namespace skarnel
