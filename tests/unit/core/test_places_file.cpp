// The place database read as the start-up reads it: what a database past a limit costs and leaves.
#include "world/PlacesFile.h"

#include "TempDir.h"

#include "platform/Exceptions.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace skarnel {
namespace {

// `count` records of the smallest kind, named P0, P1, ...
void WriteRecords(const std::string& path, std::size_t count) {
    std::ofstream file(path);
    for (std::size_t i = 0; i < count; ++i)
        file << "loc\nname: P" << i << "\n-\n-\ntier: 1\n-\n-\npos:  1,2\n";
}

// At most MaxPlaces places are taken; one more and the database is refused whole, with the box's
// message, keeping none of the records read before the limit (they would cost memory for a
// database the window comes up without).
TEST(PlacesFile, PlacesPastTheLimitRefuseTheWholeDatabase) {
    const test::TempDir dir;
    const std::string path = dir.File("mwmain.gdb");
    for (const std::size_t count : {MaxPlaces, MaxPlaces + 1}) {
        SCOPED_TRACE(count);
        WriteRecords(path, count);
        const TPlacesRead read = ReadPlacesFile(path);
        EXPECT_EQ(read.Outcome, TPlacesRead::TOutcome::Read);
        if (count == MaxPlaces) {
            EXPECT_FALSE(read.Failure);
            EXPECT_EQ(read.Places.size(), MaxPlaces);
            EXPECT_EQ(read.Names.size(), MaxPlaces);
            continue;
        }
        ASSERT_TRUE(read.Failure);
        try {
            std::rethrow_exception(read.Failure);
        } catch (const EFOpenError& error) {
            EXPECT_EQ(std::string(error.what()),
                      "File " + path + " holds more than 200000 places, the limit for a world's files");
        }
        EXPECT_TRUE(read.Places.empty());
        EXPECT_TRUE(read.Names.empty());
        EXPECT_EQ(read.Names.capacity(), 0U) << "the names read before the limit are still held";
    }
}

// A number that does not convert is not a limit: the records before it stay, and its name is
// listed, as they always have.
TEST(PlacesFile, BadNumberKeepsTheRecordsBeforeIt) {
    const test::TempDir dir;
    const std::string path = dir.File("mwmain.gdb");
    WriteRecords(path, 3);
    std::ofstream(path, std::ios::app) << "loc\nname: Broken\n-\n-\ntier: x\n-\n-\npos:  1,2\n";
    const TPlacesRead read = ReadPlacesFile(path);
    EXPECT_TRUE(read.Failure);
    EXPECT_EQ(read.Places.size(), 3U);
    EXPECT_EQ(read.Names.size(), 4U);
}

} // namespace
} // namespace skarnel
