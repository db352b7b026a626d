// The world folder's watch: what inotify's records say of the two names (made-up records, and the
// kernel's own for each way a save is made), and when a save counts as finished, on a clock of the
// tests' own.
#include "TempDir.h"

#include "platform/FolderWatch.h"
#include "platform/SaveSettling.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace skarnel {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The order matters: bit i of every mask stands for Names[i], so Map is 1 << 0 and Places is 1 <<
// 1. The `look` functions below use the same indices, 0 for the map and 1 for the places.
const std::vector<std::string> Names{"bigmap.jpg", "mwmain.gdb"};
constexpr unsigned Map = 1;
constexpr unsigned Places = 2;
constexpr int Watch = 1;

// inotify's records as the kernel lays them out: each name padded with zeros to a multiple of 16.
class Records {
public:
    // Returns the object itself so that a table row can chain several records; they are parsed in
    // the order added.
    Records& Add(std::uint32_t mask, const std::string& name = "", int watch = Watch) {
        // The + 1 leaves room for at least one closing zero: the 10 letters of "bigmap.jpg" take
        // 16 bytes, and a name of exactly 16 would take 32. A record without a name, as for events
        // on the folder itself, has length 0.
        const std::uint32_t length =
            name.empty() ? 0 : static_cast<std::uint32_t>((name.size() / 16 + 1) * 16);
        // The fields are watch, mask, cookie and length. The name is a flexible array that sizeof
        // leaves out, so only the fixed head is copied here and the name bytes follow separately.
        inotify_event record{watch, mask, 0, length};
        const auto* head = reinterpret_cast<const std::byte*>(&record);
        FBytes.insert(FBytes.end(), head, head + sizeof record);
        const auto* text = reinterpret_cast<const std::byte*>(name.data());
        FBytes.insert(FBytes.end(), text, text + name.size());
        FBytes.insert(FBytes.end(), length - name.size(), std::byte{0});
        return *this;
    }
    TFolderNews News() const { return FolderNewsOf(FBytes, Watch, Names); }

private:
    std::vector<std::byte> FBytes;
};

// The expected values are Touched, WriteOpen, WriteClosed and FolderGone. For one name the later
// record decides between open and closed: a modify after a close puts the bit back in WriteOpen. A
// create or an attribute change sets only Touched. An overflow, which the kernel reports with
// watch -1, touches both names, since the lost records could have been about either.
TEST(FolderNews, RecordsOfEachKindForTheTwoNamesAndOthers) {
    const struct {
        const char* desc;
        Records records;
        TFolderNews expected;
    } cases[] = {
        {"renamed over", Records().Add(IN_MOVED_TO, "bigmap.jpg"), {Map, 0, Map, false}},
        {"written in place, still open",
         Records().Add(IN_MODIFY, "bigmap.jpg").Add(IN_MODIFY, "bigmap.jpg"),
         {Map, Map, 0, false}},
        {"written and closed",
         Records().Add(IN_MODIFY, "mwmain.gdb").Add(IN_CLOSE_WRITE, "mwmain.gdb"),
         {Places, 0, Places, false}},
        {"closed, then opened again",
         Records().Add(IN_CLOSE_WRITE, "bigmap.jpg").Add(IN_MODIFY, "bigmap.jpg"),
         {Map, Map, 0, false}},
        {"removed", Records().Add(IN_DELETE, "mwmain.gdb"), {Places, 0, Places, false}},
        {"made by a link, touched",
         Records().Add(IN_CREATE, "bigmap.jpg").Add(IN_ATTRIB, "mwmain.gdb"),
         {Map | Places, 0, 0, false}},
        {"other names: a temporary beside, a longer name, a prefix",
         Records()
             .Add(IN_CLOSE_WRITE, "bigmap.jpg.tmp")
             .Add(IN_MODIFY, "~temp.bmp")
             .Add(IN_MOVED_TO, "bigmap.jp")
             .Add(IN_ATTRIB),
         {0, 0, 0, false}},
        {"another watch's record", Records().Add(IN_MOVED_TO, "bigmap.jpg", Watch + 1), {0, 0, 0, false}},
        {"the queue overflowed", Records().Add(IN_Q_OVERFLOW, "", -1), {Map | Places, 0, 0, false}},
        {"the folder removed",
         Records().Add(IN_DELETE, "bigmap.jpg").Add(IN_DELETE_SELF).Add(IN_IGNORED),
         {Map, 0, Map, true}},
        {"the folder renamed", Records().Add(IN_MOVE_SELF), {0, 0, 0, true}},
        {"the file system unmounted", Records().Add(IN_UNMOUNT).Add(IN_IGNORED), {0, 0, 0, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.desc);
        const TFolderNews news = c.records.News();
        EXPECT_EQ(news.Touched, c.expected.Touched);
        EXPECT_EQ(news.WriteOpen, c.expected.WriteOpen);
        EXPECT_EQ(news.WriteClosed, c.expected.WriteClosed);
        EXPECT_EQ(news.FolderGone, c.expected.FolderGone);
    }
}

// A record cut short (a buffer that ends inside it) is not read past the buffer's end.
TEST(FolderNews, ARecordCutShortIsLeftAlone) {
    Records records;
    records.Add(IN_MOVED_TO, "bigmap.jpg");
    // Room for 48 bytes in all, a head of 16 and 32 for the name, while the head written below
    // claims a name of 64 and so a record of 80.
    std::vector<std::byte> bytes(sizeof(inotify_event) + 32);
    inotify_event record{Watch, IN_MOVED_TO, 0, 64};
    std::memcpy(bytes.data(), &record, sizeof record);
    EXPECT_EQ(FolderNewsOf(bytes, Watch, Names).Touched, 0U);
}

// The kernel's own records for the ways a save is made in a real folder.
class RealFolder : public testing::Test {
protected:
    // Both files are made before the watch is opened, so their creation leaves no records for the
    // first case to read.
    void SetUp() override {
        std::ofstream(FDir.File("bigmap.jpg")) << "old map";
        std::ofstream(FDir.File("mwmain.gdb")) << "old places";
        std::string failure;
        FWatch = TFolderWatch::Open(FDir.Path(), Names, failure);
        ASSERT_TRUE(FWatch) << failure;
    }
    void TearDown() override {
        // FHeld stays -1 unless the case of the open writer ran. Its descriptor is closed only
        // here, because closing it earlier would queue a close record and turn that case into a
        // finished save.
        if (FHeld >= 0) ::close(FHeld);
    }
    test::TempDir FDir;
    std::unique_ptr<TFolderWatch> FWatch;
    int FHeld = -1; // a writer's descriptor left open
};

// The cases share one folder and one watch and run in order, so each Read must empty the queue or
// the next case would see the records of the one before.
TEST_F(RealFolder, EachWayOfSavingIsSeenForItsNameAlone) {
    const struct {
        const char* desc;
        std::function<void(const test::TempDir&)> save;
        TFolderNews expected;
    } cases[] = {
        {"written aside and renamed over",
         [](const test::TempDir& dir) {
             // The temporary stream is destroyed at the end of the statement, so the file is
             // written out and closed before the rename. The records for the ".part" name match
             // neither watched name; the news comes from the move onto "bigmap.jpg".
             std::ofstream(dir.File("bigmap.jpg.part")) << "new map";
             fs::rename(dir.File("bigmap.jpg.part"), dir.File("bigmap.jpg"));
         },
         {Map, 0, Map, false}},
        {"truncated and rewritten in place",
         [](const test::TempDir& dir) {
             std::ofstream(dir.File("mwmain.gdb"), std::ios::trunc) << "new places";
         },
         {Places, 0, Places, false}},
        {"a writer still holding it open",
         [this](const test::TempDir& dir) {
             // O_TRUNC and the write each modify the file, but no close follows, so the map must
             // stay in WriteOpen.
             FHeld = ::open(dir.File("bigmap.jpg").c_str(), O_WRONLY | O_TRUNC);
             ASSERT_EQ(::write(FHeld, "half", 4), 4);
         },
         {Map, Map, 0, false}},
        {"removed and made again",
         [](const test::TempDir& dir) {
             // The removal alone already counts as closed; the new file then brings create, modify
             // and close records, and the last of them leaves the places closed again.
             fs::remove(dir.File("mwmain.gdb"));
             std::ofstream(dir.File("mwmain.gdb")) << "again";
         },
         {Places, 0, Places, false}},
        {"another file beside them",
         [](const test::TempDir& dir) { std::ofstream(dir.File("notes.txt")) << "x"; },
         {0, 0, 0, false}},
        {"read only",
         [](const test::TempDir& dir) { std::ifstream(dir.File("bigmap.jpg")).get(); },
         {0, 0, 0, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.desc);
        c.save(FDir);
        // The kernel queues its records during the calls that cause them, so they are there to
        // read without any waiting.
        const TFolderNews news = FWatch->Read();
        EXPECT_EQ(news.Touched, c.expected.Touched);
        EXPECT_EQ(news.WriteOpen, c.expected.WriteOpen);
        EXPECT_EQ(news.WriteClosed, c.expected.WriteClosed);
        EXPECT_FALSE(news.FolderGone);
    }
    // With the queue empty, Read has to return with no news; if it blocked, the test would hang
    // here.
    EXPECT_EQ(FWatch->Read().Touched, 0U) << "nothing left once read";
}

TEST(FolderWatch, TheFolderRemovedOrRenamedEndsTheWatch) {
    for (const bool renamed : {false, true}) {
        SCOPED_TRACE(renamed ? "renamed" : "removed");
        const test::TempDir scratch;
        // The watched folder lies inside the scratch one, so it can be removed or renamed while
        // its parent stays.
        fs::create_directory(scratch.File("world"));
        std::ofstream(scratch.File("world/bigmap.jpg")) << "map";
        std::string failure;
        const auto watch = TFolderWatch::Open(scratch.File("world"), Names, failure);
        ASSERT_TRUE(watch) << failure;
        if (renamed)
            fs::rename(scratch.File("world"), scratch.File("elsewhere"));
        else
            fs::remove_all(scratch.File("world"));
        const TFolderNews news = watch->Read();
        EXPECT_TRUE(news.FolderGone);
        // remove_all deletes the map before the folder, which gives a record for its name. A
        // rename moves the folder whole and changes no entry in it, so only FolderGone is set.
        EXPECT_EQ(news.Touched, renamed ? 0U : Map);
    }
}

TEST(FolderWatch, NoWatchOnWhatIsNotAFolderSaysWhy) {
    const test::TempDir scratch;
    std::ofstream(scratch.File("file")) << "x";
    // Plain inotify will watch an ordinary file too, unless asked for directories only, so the
    // second path checks that a file is refused just as a missing path is.
    for (const std::string& path : {scratch.File("missing"), scratch.File("file")}) {
        std::string failure;
        EXPECT_FALSE(TFolderWatch::Open(path, Names, failure)) << path;
        EXPECT_NE(failure.find("inotify_add_watch: "), std::string::npos) << failure;
    }
}

// The quiet period, on the tests' clock: each step gives news or asks at a moment, with the two
// files' states at that moment.
struct Step {
    int at;             // milliseconds from the start
    TFolderNews news{}; // given at `at` when it touches anything or ends the folder
    // The defaults are the same in every step, so a step that gives only news leaves both files
    // standing still. A step that names other values makes a file change without any news.
    TFileState map{true, 100, 1, 1, 1};
    TFileState places{true, 10, 1, 1, 2};
};

// Runs the steps: news is taken, and Settled asked at each step and whenever Due comes before the
// next step. Returns the moments and masks handed on.
std::vector<std::pair<int, unsigned>> Handed(const std::vector<Step>& steps, int until) {
    TSaveSettling settling(2);
    // A fixed zero point: the moments are computed from it and no real clock is read, so nothing
    // here sleeps.
    const auto start = TSaveSettling::TClock::time_point{};
    const auto ms = [&](TSaveSettling::TClock::time_point t) {
        return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(t - start).count());
    };
    std::vector<std::pair<int, unsigned>> handed;
    // `look` reads through this pointer, so moving it to another step changes what both files look
    // like from then on.
    const Step* current = &steps.front();
    const auto look = [&](std::size_t i) { return i == 0 ? current->map : current->places; };
    const auto settleUntil = [&](int end) {
        // A loop, since Settled may find a file changed, hand on nothing and set a later Due. It
        // ends when Due is empty or lies past `end`.
        while (settling.Due() && ms(*settling.Due()) <= end) {
            // Copied first, because Settled changes what Due returns.
            const auto due = *settling.Due();
            if (const unsigned settled = settling.Settled(due, look)) handed.emplace_back(ms(due), settled);
        }
    };
    for (const Step& step : steps) {
        // Whatever falls due before this step is settled with the previous step's file states.
        // Something due at exactly step.at waits until this step's news is taken.
        settleUntil(step.at - 1);
        // Set before Take, which is given `look` and must see the files as they are at this step.
        current = &step;
        settling.Take(step.news, start + std::chrono::milliseconds(step.at), look);
    }
    settleUntil(until);
    return handed;
}

TFolderNews Closed(unsigned files) {
    return {files, 0, files, false};
}
TFolderNews Writing(unsigned files) {
    return {files, files, 0, false};
}

// One period serves both files: news at 0 and 250 gives one mask at 550. An open writer holds the
// save back until 300 ms after its close, or until 3000 ms without news. Where the size moves
// silently, the look at 300 finds 150 instead of 100 and waits until 600, the look there finds 200
// and waits until 900, and that one finds no change.
TEST(SaveSettling, ASaveIsHandedOnOnceItHasStoodStill) {
    using Moments = std::vector<std::pair<int, unsigned>>;
    const struct {
        const char* desc;
        std::vector<Step> steps;
        Moments expected;
    } cases[] = {
        {"one rename: 300 ms later", {{0, Closed(Map)}}, {{300, Map}}},
        {"news goes on: 300 ms after the last",
         {{0, Closed(Map)}, {200, Closed(Map)}, {450, Closed(Map)}},
         {{750, Map}}},
        {"the map, then the places: once, both",
         {{0, Closed(Map)}, {250, Closed(Places)}},
         {{550, Map | Places}}},
        {"two saves apart: twice", {{0, Closed(Places)}, {1000, Closed(Map)}}, {{300, Places}, {1300, Map}}},
        {"a writer pauses with the file open: after its close",
         {{0, Writing(Map)}, {1200, Writing(Map)}, {2000, Closed(Map)}},
         {{2300, Map}}},
        {"a writer silent too long: taken as it stands", {{0, Writing(Map)}}, {{3000, Map}}},
        {"the size moves with no news (a network file system): waited for again",
         {{0, Closed(Map)}, {100, {}, {true, 150, 2, 1, 1}}, {500, {}, {true, 200, 3, 1, 1}}},
         {{900, Map}}},
        {"news of nothing of ours waits for nothing", {{0, {}}}, {}},
        {"the folder gone: what was waited for is dropped, and all after",
         {{0, Closed(Map)}, {100, {0, 0, 0, true}}, {200, Closed(Places)}},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.desc);
        // 10000 ms lies well past the longest wait, so an empty list means that nothing was handed
        // on at all.
        EXPECT_EQ(Handed(c.steps, 10000), c.expected);
    }
}

// A file whose states only the look shows moving (the size at one step, the time at the next)
// is handed on once both have stood still for a whole period; a file that goes and comes back is
// another file, even with the same size and time.
TEST(SaveSettling, EachOfSizeTimeAndIdentityRestartsThePeriod) {
    const TFileState base{true, 100, 1, 1, 1};
    // In turn: another size, another time, another identity, and the default state, which stands
    // for a missing file.
    for (const TFileState changed : {TFileState{true, 101, 1, 1, 1}, TFileState{true, 100, 2, 1, 1},
                                     TFileState{true, 100, 1, 1, 9}, TFileState{}}) {
        TSaveSettling settling(1);
        const auto t0 = TSaveSettling::TClock::time_point{};
        TFileState now = base;
        const auto look = [&](std::size_t) { return now; };
        settling.Take(Closed(Map), t0, look);
        // Changed after Take has seen the base state and without any news, so only the look at the
        // due moment can notice it.
        now = changed;
        EXPECT_EQ(settling.Settled(t0 + 300ms, look), 0U);
        // An assertion that stops the test, because the next line dereferences Due.
        ASSERT_TRUE(settling.Due());
        // The new period counts from the look that saw the change: 300 + 300 = 600.
        EXPECT_EQ(*settling.Due(), t0 + 600ms);
        EXPECT_EQ(settling.Settled(t0 + 599ms, look), 0U) << "not due yet";
        // The state is now compared with the one seen at 300, not with the base, so it counts as
        // still. This holds for the missing file too.
        EXPECT_EQ(settling.Settled(t0 + 600ms, look), Map);
        EXPECT_FALSE(settling.Due());
    }
}

TEST(FileState, SizeTimeAndIdentityOfAFileAndNothingOfAMissingOne) {
    const test::TempDir dir;
    // The stream closes at the end of the statement, so all 5 bytes are in the file before its
    // state is taken.
    std::ofstream(dir.File("a")) << "12345";
    const TFileState state = FileStateOf(dir.File("a"));
    EXPECT_TRUE(state.Exists);
    EXPECT_EQ(state.Size, 5);
    EXPECT_NE(state.Inode, 0U);
    EXPECT_EQ(FileStateOf(dir.File("missing")), TFileState{});
}

} // namespace
} // namespace skarnel
