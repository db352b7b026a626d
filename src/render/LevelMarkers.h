// The markers of a world's places at every level, made when a level first shows and kept until the
// places change.
#pragma once

#include "locations/Location.h"
#include "render/LabelRaster.h"
#include "view/LevelView.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace skarnel {

// A zoom step used to place every visible marker of the level anew and measure its name; with many
// places that cost more than the step's pixels. Each level's layer is made once and asked only for
// the rectangles painted, and each name is measured once for all the levels that mark it.
class TLevelMarkers {
public:
    // Forgets every layer and measure: the places have changed (or are about to).
    void Drop();

    // The markers of the places visible at the view's level, at their positions in its picture, in
    // database order; none when no place is visible. `places` must be the ones of every call since
    // the last Drop, and outlive the layers handed out.
    std::shared_ptr<const TLevelOverlay> Of(const std::vector<std::unique_ptr<Location>>& places,
                                            const TLevelView& view);

private:
    struct TKept {
        bool Made = false;
        TPictureSize Size;
        float Factor = 0;
        std::shared_ptr<const TLevelOverlay> Layer;
    };
    std::shared_ptr<const TLevelOverlay> Make(const std::vector<std::unique_ptr<Location>>& places,
                                              const TLevelView& view);

    std::array<TKept, ZoomLevelCount> FLevels;
    // Each place's label bound in the regular and the large size, when measured.
    std::array<std::vector<TLabelReach>, 2> FReaches;
    std::array<std::vector<std::uint8_t>, 2> FMeasured;
};

} // namespace skarnel
