// A place's tier (0 is the most important) decides at which zoom levels it is marked and to which
// level Go takes the view.
#pragma once

#include <cstdint>

namespace skarnel {

// Whether a place of this tier is marked at this zoom level (false outside 0..6).
bool TierVisibleAtLevel(std::int32_t tier, int level);

// The zoom level Go walks to for a place of this tier: the first level that marks it.
int TargetLevelOfTier(int tier);

} // namespace skarnel
