// World-to-picture projection: the constants' exact values, rounding order and truncation.
#include "locations/Projection.h"

#include <gtest/gtest.h>

#include <bit>
#include <cctype>
#include <climits>
#include <cstdint>
#include <string>

namespace skarnel {
namespace {

TEST(Projection, ConstantsAreTheSinglePrecisionValues) {
    EXPECT_EQ(std::bit_cast<std::uint32_t>(WorldXOffset), 0x47F42400u);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(WorldYOffset), 0x47FDE800u);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(WorldXScale), 0x3B102DE0u);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(WorldYScale), 0x3B0E4E87u);
}

// The zoom table and the picture height of each level for the 660 × 760 map.
constexpr float Factors[] = {0.5f, 1.0f, 4.0f / 3.0f, 1.5f, 2.0f, 3.0f, 4.0f};
constexpr int Heights[] = {380, 760, 1013, 1140, 1520, 2280, 3040};

struct ProjectionCase {
    const char* desc;
    std::int32_t worldX, worldY;
    int level;
    TPoint expected;
};

class WorldToPictureAt : public testing::TestWithParam<ProjectionCase> {};

TEST_P(WorldToPictureAt, GivesPixel) {
    const auto& c = GetParam();
    EXPECT_EQ(WorldToPicture(c.worldX, c.worldY, Factors[c.level], Heights[c.level]), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WorldToPictureAt,
    testing::Values(
        // The world origin at every level; 274 rather than 275 on level 1 because the
        // single-precision x scale lies just below 0.0022.
        ProjectionCase{"origin level 0", 0, 0, 0, {137, 238}},
        ProjectionCase{"origin level 1", 0, 0, 1, {274, 477}},
        ProjectionCase{"origin level 2", 0, 0, 2, {366, 636}},
        ProjectionCase{"origin level 3", 0, 0, 3, {412, 716}},
        ProjectionCase{"origin level 4", 0, 0, 4, {549, 955}},
        ProjectionCase{"origin level 5", 0, 0, 5, {824, 1433}},
        ProjectionCase{"origin level 6", 0, 0, 6, {1099, 1910}},
        // Top-left corner of the world window: y lies in (-1, 0) before truncation toward zero.
        ProjectionCase{"top left level 0", -125000, 220000, 0, {0, 0}},
        ProjectionCase{"top left level 1", -125000, 220000, 1, {0, 0}},
        ProjectionCase{"top left level 2", -125000, 220000, 2, {0, 0}},
        ProjectionCase{"top left level 3", -125000, 220000, 3, {0, 0}},
        ProjectionCase{"top left level 4", -125000, 220000, 4, {0, 0}},
        ProjectionCase{"top left level 5", -125000, 220000, 5, {0, 0}},
        ProjectionCase{"top left level 6", -125000, 220000, 6, {0, 0}},
        ProjectionCase{"bottom right level 1", 175000, -130000, 1, {659, 760}},
        ProjectionCase{"bottom right level 2", 175000, -130000, 2, {880, 1013}},
        // 10.99999994 in extended precision; single-precision arithmetic would round it to 11.
        ProjectionCase{"extended precision keeps x below 11", -115000, 0, 0, {10, 238}},
        // Negative results truncate toward zero, not downward.
        ProjectionCase{"just left of the window", -125001, 0, 1, {0, 477}},
        ProjectionCase{"far left", -200000, 0, 1, {-164, 477}},
        ProjectionCase{"far above", 0, 300000, 1, {274, -173}},
        ProjectionCase{"int32 extremes stay in range", INT32_MAX, INT32_MIN, 6, {18898955, 18654340}}),
    [](const auto& row) {
        std::string name = row.param.desc;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

TEST(Projection, SaturatesInsteadOfOverflowing) {
    EXPECT_EQ(WorldToPicture(INT32_MAX, INT32_MIN, 1e30f, 0), (TPoint{INT32_MAX, INT32_MAX}));
    EXPECT_EQ(WorldToPicture(INT32_MIN, INT32_MAX, 1e30f, 0), (TPoint{INT32_MIN, INT32_MIN}));
}

} // namespace
} // namespace skarnel
