// A place's tier (0 is the most important) decides at which zoom levels it is marked, how large
// its label is, and to which level Go takes the view.
#pragma once

#include <cstdint>

namespace skarnel {

// Whether a place of this tier is marked at this zoom level (false outside 0..6).
bool TierVisibleAtLevel(std::int32_t tier, int level);

// Whether a place's label is 12 points bold (tier 0 at level 3 or more) rather than 8 points regular.
bool LargeLabel(std::int32_t tier, int level);

// The zoom level Go walks to for a place of this tier: the first level that marks it.
int TargetLevelOfTier(int tier);

} // namespace skarnel
