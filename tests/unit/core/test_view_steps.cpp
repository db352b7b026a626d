// The view's decisions taken out of the handlers: the zoom command's level, the scroll position
// that keeps the reference point, the wheel's move, the drag's clamp, Go's place lookup and the saturating
// truncation of sizes and projected points.
#include "locations/Location.h"
#include "platform/Truncate.h"
#include "view/Color.h"
#include "view/ZoomMath.h"

#include "GTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace skarnel {
namespace {

using test::CaseName;

// The empty result, written out for the tables. A command or drag that is refused differs from one
// that answers 0, since level 0 and a move of 0 are both real answers.
constexpr std::optional<int> NotTaken = std::nullopt;

// ---- Zoom command -------------------------------------------------------------------------------

struct ZoomCase {
    const char* desc;
    TZoomCommand command;
    int level;
    std::optional<int> expected;
};

class ZoomCommandLevelCases : public testing::TestWithParam<ZoomCase> {};

TEST_P(ZoomCommandLevelCases, LevelOrNotTaken) {
    const auto& c = GetParam();
    // The 7 is the number of levels, which makes 6 the last one. ZoomIn from 5 gives 6, still
    // below 7; from 6 it would give 7, so it is refused.
    EXPECT_EQ(ZoomCommandLevel(c.command, c.level, 7), c.expected);
}

// Each end has the last step that is taken next to the first that is refused. ActualSize has no
// such end: at level 0 it still answers 0, where ZoomOut gives no value.
INSTANTIATE_TEST_SUITE_P(Commands, ZoomCommandLevelCases,
                         testing::Values(ZoomCase{"in from 0", TZoomCommand::ZoomIn, 0, 1},
                                         ZoomCase{"in from 5", TZoomCommand::ZoomIn, 5, 6},
                                         ZoomCase{"in at the last level", TZoomCommand::ZoomIn, 6, NotTaken},
                                         ZoomCase{"out from 6", TZoomCommand::ZoomOut, 6, 5},
                                         ZoomCase{"out from 1", TZoomCommand::ZoomOut, 1, 0},
                                         ZoomCase{"out at level 0", TZoomCommand::ZoomOut, 0, NotTaken},
                                         ZoomCase{"actual from 4", TZoomCommand::ActualSize, 4, 0},
                                         ZoomCase{"actual at level 0 rebuilds", TZoomCommand::ActualSize, 0,
                                                  0}),
                         CaseName);

// ---- Scroll position across a zoom -------------------------------------------------------------

// Worked by hand from the levels' factors as stored in single precision (level 2 is 1.33333337…),
// with the positions of a 660 × 760 map zoomed in from the origin and out again; the bar's clamp
// is not part of it.
struct ZoomedPositionCase {
    const char* desc;
    // Measured in the old level's pixels: the old scroll position plus the offset. The rows follow
    // on from each other, so the 165 reached at level 1 plus the offset 165 is the 330 that the
    // step to level 2 starts from, and its result 275 plus 165 is the 440 of the next step.
    int reference;
    int oldLevel, newLevel;
    // Taken off after the scaling, so it is the same number of pixels at both levels: 165 across
    // and 195 down.
    int offset;
    int expected;
};

class ZoomedScrollPositionCases : public testing::TestWithParam<ZoomedPositionCase> {};

// The quotient must keep its fraction until the end. For 493 from level 3 to 2, 493 ÷ 1.5 is
// 328.67 and leads to 273; cut to 328 at once, it would lead to 272.
TEST_P(ZoomedScrollPositionCases, KeepsTheReferencePoint) {
    const auto& c = GetParam();
    // The offset has to come off before the cut as well. 165 ÷ 1.33333337 − 165 is −41.25 and
    // gives −41, whereas cutting 123.75 to 123 first would give −42.
    EXPECT_EQ(ZoomedScrollPosition(c.reference, DefaultZoomFactors[c.oldLevel],
                                   DefaultZoomFactors[c.newLevel], c.offset),
              c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, ZoomedScrollPositionCases,
    testing::Values(
        // 165 ÷ 0.5 × 1 − 165 and 195 ÷ 0.5 × 1 − 195.
        ZoomedPositionCase{"in 0 to 1 across", 165, 0, 1, 165, 165},
        ZoomedPositionCase{"in 0 to 1 down", 195, 0, 1, 195, 195},
        // 330 × 1.33333337 − 165 = 275.0000…1: the factor's excess is lost in the truncation.
        ZoomedPositionCase{"in 1 to 2", 330, 1, 2, 165, 275},
        // 440 ÷ 1.33333337 × 1.5 − 165 = 329.99998…: just below, so 329.
        ZoomedPositionCase{"in 2 to 3 just below a whole number", 440, 2, 3, 165, 329},
        ZoomedPositionCase{"in 2 to 3 down", 520, 2, 3, 195, 389},
        // 494 ÷ 1.5 × 2 − 165 = 493.67.
        ZoomedPositionCase{"in 3 to 4", 494, 3, 4, 165, 493},
        ZoomedPositionCase{"in 4 to 5", 658, 4, 5, 165, 822},
        ZoomedPositionCase{"in 5 to 6 down", 1167, 5, 6, 195, 1361},
        ZoomedPositionCase{"out 6 to 5", 1316, 6, 5, 165, 822},
        // 658 ÷ 2 × 1.5 − 165 = 328.5.
        ZoomedPositionCase{"out 4 to 3", 658, 4, 3, 165, 328},
        // 493 ÷ 1.5 × 1.33333337 − 165 = 273.22.
        ZoomedPositionCase{"out 3 to 2", 493, 3, 2, 165, 273},
        // 438 ÷ 1.33333337 − 165 = 163.49999…; 224 ÷ 1.33333337 − 165 = 2.99999…, which 4/3
        // exactly would make 3.
        ZoomedPositionCase{"out 2 to 1", 438, 2, 1, 165, 163},
        ZoomedPositionCase{"out 2 to 1 with the stored factor", 224, 2, 1, 165, 2},
        // 165 ÷ 1.33333337 − 165 = −41.25 and 195 ÷ 1.33333337 − 195 = −48.75: toward zero.
        ZoomedPositionCase{"out 2 to 1 before the origin across", 165, 2, 1, 165, -41},
        ZoomedPositionCase{"out 2 to 1 before the origin down", 195, 2, 1, 195, -48}),
    CaseName);

// ---- Wheel --------------------------------------------------------------------------------------

struct WheelCase {
    const char* desc;
    // A positive delta turns the wheel up and moves the position towards 0; 120 is one notch. max
    // is itself a position the bar can reach.
    int position, max, delta;
    int expected; // the bar's change
};

class WheelMoveCases : public testing::TestWithParam<WheelCase> {};

TEST_P(WheelMoveCases, StepCutAtTheRange) {
    const auto& c = GetParam();
    // The 5 is the step of one notch, and only what the range leaves of it is used. Up from 3 the
    // change is −3, and down from 298 with a maximum of 300 it is 2, so position plus change stays
    // within 0 and max.
    EXPECT_EQ(WheelMove(c.position, c.max, c.delta, 5), c.expected);
}

// A delta of 0 goes the same way as a negative one, so the direction hangs on whether delta is
// above 0. The row starting at 5 uses its full step and lands exactly on 0.
INSTANTIATE_TEST_SUITE_P(Notches, WheelMoveCases,
                         testing::Values(WheelCase{"up mid range", 100, 300, 120, -5},
                                         WheelCase{"up near 0", 3, 300, 120, -3},
                                         WheelCase{"up at 0", 0, 300, 120, 0},
                                         WheelCase{"up exactly one step from 0", 5, 300, 120, -5},
                                         WheelCase{"down mid range", 100, 300, -120, 5},
                                         WheelCase{"down near max", 298, 300, -120, 2},
                                         WheelCase{"down at max", 300, 300, -120, 0},
                                         WheelCase{"zero delta moves down", 100, 300, 0, 5}),
                         CaseName);

// ---- Drag ---------------------------------------------------------------------------------------

struct DragCase {
    const char* desc;
    int position, max, delta;
    std::optional<int> expected; // the picture's move; the bar moves by its negation
};

class DragMoveCases : public testing::TestWithParam<DragCase> {};

TEST_P(DragMoveCases, ClampedToTheRange) {
    const auto& c = GetParam();
    // The bar ends at position minus the move. From 30 a drag by 40 would take it to −10, so the
    // picture moves by 30 only; from 280 a drag by −40 would take it to 320, so the move is cut to
    // −20.
    EXPECT_EQ(DragMove(c.position, c.max, c.delta), c.expected);
}

// Refusal takes both a position at an end and a motion beyond that end. The clamped move alone
// cannot decide it: at position 0 it is 0 for a drag by 40, which is refused, and also for no
// motion, which is answered with 0.
INSTANTIATE_TEST_SUITE_P(Moves, DragMoveCases,
                         testing::Values(DragCase{"right mid range", 100, 300, 40, 40},
                                         DragCase{"left mid range", 100, 300, -40, -40},
                                         DragCase{"right past 0 is cut", 30, 300, 40, 30},
                                         DragCase{"left past max is cut", 280, 300, -40, -20},
                                         DragCase{"right at 0 does not move", 0, 300, 40, NotTaken},
                                         DragCase{"left at max does not move", 300, 300, -40, NotTaken},
                                         DragCase{"left at 0 moves", 0, 300, -40, -40},
                                         DragCase{"right at max moves", 300, 300, 40, 40},
                                         DragCase{"no motion mid range", 100, 300, 0, 0},
                                         DragCase{"no motion at 0", 0, 300, 0, 0}),
                         CaseName);

// ---- Go's place lookup --------------------------------------------------------------------------

std::vector<std::unique_ptr<Location>> Places(std::initializer_list<Location> places) {
    std::vector<std::unique_ptr<Location>> list;
    // The elements of an initializer list are const and can only be copied. A vector of unique_ptr
    // could not be built from braces directly for the same reason, as the pointers cannot be
    // copied.
    for (const Location& p : places)
        list.push_back(std::make_unique<Location>(p));
    return list;
}

// The two places named Twin differ in Tier, so the 2 shows that the earlier one was returned.
TEST(FindPlace, FirstExactMatchInFileOrder) {
    const auto places = Places({{"Orr", 1, 10, 20}, {"Twin", 2, 30, 40}, {"Twin", 3, 50, 60}});
    // Ends the test when nothing is found, because the next line reads through the pointer.
    ASSERT_NE(FindPlace(places, "Twin"), nullptr);
    EXPECT_EQ(FindPlace(places, "Twin")->Tier, 2);
    EXPECT_EQ(FindPlace(places, "Orr")->X, 10);
}

TEST(FindPlace, BytesMustMatchExactly) {
    // The length 4 is needed for the last name: built from the bare literal, the string would end
    // at its NUL and be just "Nu".
    const auto places = Places({{"Orr", 1, 0, 0}, {"Caf\xe9", 1, 0, 0}, {std::string("Nu\0l", 4), 1, 0, 0}});
    EXPECT_EQ(FindPlace(places, "orr"), nullptr);
    EXPECT_EQ(FindPlace(places, "Orr "), nullptr);
    EXPECT_EQ(FindPlace(places, "Or"), nullptr);
    EXPECT_EQ(FindPlace(places, "Caf\xc3\xa9"), nullptr); // the same name in UTF-8 is other bytes
    EXPECT_NE(FindPlace(places, "Caf\xe9"), nullptr);
    // A comparison that stops at the NUL, as C strings do, would find the four-byte name here.
    EXPECT_EQ(FindPlace(places, "Nu"), nullptr);
    EXPECT_NE(FindPlace(places, std::string_view("Nu\0l", 4)), nullptr);
    EXPECT_EQ(FindPlace(places, ""), nullptr);
    EXPECT_EQ(FindPlace(Places({}), "Orr"), nullptr);
}

// ---- Saturating truncation ----------------------------------------------------------------------

struct TruncCase {
    const char* desc;
    long double value;
    std::int32_t expected;
};

class SaturatingTruncateCases : public testing::TestWithParam<TruncCase> {};

// A plain cast of a value whose whole part does not fit the integer is undefined in C++, so the
// limits, the infinities and NaN have to be settled before any conversion.
TEST_P(SaturatingTruncateCases, TowardZeroWithinTheLimits) {
    const auto& c = GetParam();
    EXPECT_EQ(SaturatingTruncate(c.value), c.expected);
}

// The limits apply to the value after truncation. 2147483647.9 still fits, as its whole part is
// INT32_MAX, and 2147483648.0 is the first that must be held back. NaN compares false with both
// limits, so it needs its own answer, 0.
INSTANTIATE_TEST_SUITE_P(
    Values, SaturatingTruncateCases,
    testing::Values(TruncCase{"positive fraction", 274.99L, 274}, TruncCase{"negative fraction", -0.33L, 0},
                    TruncCase{"negative", -7.9L, -7}, TruncCase{"largest", 2147483647.9L, INT32_MAX},
                    TruncCase{"just over the largest", 2147483648.0L, INT32_MAX},
                    TruncCase{"smallest", -2147483648.9L, INT32_MIN},
                    TruncCase{"just under the smallest", -2147483649.0L, INT32_MIN},
                    TruncCase{"far above", 1e30L, INT32_MAX}, TruncCase{"far below", -1e30L, INT32_MIN},
                    TruncCase{"infinity", std::numeric_limits<long double>::infinity(), INT32_MAX},
                    TruncCase{"minus infinity", -std::numeric_limits<long double>::infinity(), INT32_MIN},
                    TruncCase{"NaN", std::numeric_limits<long double>::quiet_NaN(), 0}),
    CaseName);

} // namespace
} // namespace skarnel
