/*
 * Fixed tables link tiers to zoom levels 0 to 6, and must change together.
 */
#include "locations/Tiers.h"

namespace skarnel {

bool TierVisibleAtLevel(std::int32_t tier, int level) {
    switch (level) {
    case 0:
        // Equality, so a negative tier is first marked at level 1.
        return tier == 0;
    case 1:
    case 2:
        return tier <= 1;
    case 3:
    case 4:
        return tier <= 2;
    case 5:
        return tier <= 3;
    case 6:
        return tier <= 4;
    default:
        return false;
    }
}

bool LargeLabel(std::int32_t tier, int level) {
    return tier == 0 && level >= 3;
}

// Tier 1 gives 2, the last level before tier 2 appears at 3.
int TargetLevelOfTier(int tier) {
    switch (tier) {
    case 0:
        return 0;
    case 1:
        return 2;
    case 2:
        return 4;
    case 3:
        return 5;
    default:
        return 6;
    }
}

} // namespace skarnel
