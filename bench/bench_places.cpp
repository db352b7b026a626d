// What a long place database costs the start-up, on the offscreen platform:
//   startup/records:<n>  the sample world's map with n records built from the sample database's
//                        records (names numbered, tiers and places kept): window created, shown
//                        (start-up runs) and painted, then closed; the cost of n records is the
//                        difference to records:0;
//   startup_fifth/records:<n>  the same with one record in five of tier 0 and the rest of tier 4:
//                        n / 5 labels at level 0;
//   startup_unmarked/records:<n>  the same with every record of tier 4, so that no marker is drawn
//                        at start: the cost of reading the records and filling the list alone;
//   labels/labels:<n>    the first n of the 20,000 labels of startup_fifth alone, on the level-0
//                        picture of the sample map: their marker layer made and the whole picture
//                        drawn from it, as the window's first paint does;
//   layer_make/records:<n>  a marker layer of the n records (one in five of tier 0, large labels) on
//                        the level-4 picture of the sample map: the index and the labels' bounds,
//                        no label rendered (the window measures a name once for all levels, and
//                        makes a level's layer once until the places change);
//   layer_draw/records:<n>  a 330 × 380 rectangle in the middle of that picture drawn again from the
//                        layer, its marked pixels already kept (what a step back to a level costs);
//   step4/records:<n>    one whole zoom step from level 3 into level 4 with the sample's tiers, both
//                        bars at the middle of their range before it, painted (n: the sample's
//                        count, so that it is the sample's step);
//   step4_fifth/records:<n>  the same with one record in five of tier 0 (as startup_fifth);
//   fill/records:<n>     the list filled with n names in one pass;
//   insert/records:<n>   the same names one sorted insert after another, the way it used to be
//                        (quadratic: 100,000 take seconds).
#include "app/MainUnit.h"
#include "locations/LocationReader.h"
#include "locations/Projection.h"
#include "render/MarkerLayer.h"
#include "widgets/Application.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace skarnel;
namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

const std::vector<Location>& SampleRecords() {
    static const std::vector<Location> records = [] {
        std::vector<Location> all;
        ReadLocationDatabase(
            ReadFile(fs::path(SKARNEL_SAMPLE_DIR) / "mwmain.gdb"), [](const std::string&) {},
            [&](Location&& place) { all.push_back(std::move(place)); });
        return all;
    }();
    return records;
}

// The sample database's names, made into `count` distinct-looking names: a number after each, and
// one name in five written with an accent, so both the plain and the accented keys are exercised.
std::string NameOf(int i) {
    const auto& sample = SampleRecords();
    std::string name = sample[static_cast<std::size_t>(i) % sample.size()].Name;
    if (i % 5 == 0) name = "\xC3\x89" + name; // É
    return name + " " + std::to_string(i / static_cast<int>(sample.size()));
}

std::vector<std::string> Names(int count) {
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        names.push_back(NameOf(i));
    return names;
}

// Which tiers the records get: the sample's, one in five of tier 0 (the rest tier 4), or all tier 4.
enum class TTiers { Sample, FifthTierZero, Unmarked };

int TierOf(int i, int sampleTier, TTiers tiers) {
    switch (tiers) {
    case TTiers::Sample:
        return sampleTier;
    case TTiers::FifthTierZero:
        return i % 5 == 0 ? 0 : 4;
    case TTiers::Unmarked:
        break;
    }
    return 4;
}

// `count` records: the sample's records over and over, numbered, with tiers as `tiers` says.
std::string Database(int count, TTiers tiers) {
    const auto& sample = SampleRecords();
    std::string db;
    for (int i = 0; i < count; ++i) {
        const Location& place = sample[static_cast<std::size_t>(i) % sample.size()];
        db += "[location]\nname: " + NameOf(i) +
              "\ntype: place\narea: -\ntier: " + std::to_string(TierOf(i, place.Tier, tiers)) +
              "\nppl:  1\nnote: -\npos:  " + std::to_string(place.X) + "," + std::to_string(place.Y) + "\n\n";
    }
    return db;
}

// A scratch folder with the sample map and a database of `records` records, the working directory
// while it lives.
class World {
public:
    World(int records, TTiers tiers) {
        FDir = fs::temp_directory_path() / ("skarnel-bench-" + std::to_string(::getpid()));
        fs::create_directories(FDir);
        fs::copy_file(fs::path(SKARNEL_SAMPLE_DIR) / "bigmap.jpg", FDir / "bigmap.jpg",
                      fs::copy_options::overwrite_existing);
        std::ofstream(FDir / "mwmain.gdb", std::ios::binary) << Database(records, tiers);
        FPrevious = fs::current_path();
        fs::current_path(FDir);
    }
    ~World() {
        fs::current_path(FPrevious);
        fs::remove_all(FDir);
    }

private:
    fs::path FDir, FPrevious;
};

void StartUp(benchmark::State& state, TTiers tiers) {
    const World world(static_cast<int>(state.range(0)), tiers);
    for (auto _ : state) {
        TMainForm form;
        form.show(); // runs the start-up sequence
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(form.CBLoc->count());
        state.PauseTiming();
        form.hide();
        state.ResumeTiming();
    }
}

// Both bars at the same fraction of their range, as the view benchmarks set them.
void ScrollToMiddle(TMainForm& form) {
    int horizontal = form.ScrollBarH->Max() / 2, vertical = form.ScrollBarV->Max() / 2;
    form.ScrollBarH->SetPosition(horizontal);
    form.ScrollBarHScroll(TScrollCode::scEndScroll, horizontal);
    form.ScrollBarV->SetPosition(vertical);
    form.ScrollBarVScroll(TScrollCode::scEndScroll, vertical);
}

void ZoomTo(TMainForm& form, int level) {
    while (form.ZoomIndex < level)
        form.ZoomButtonClick(form.ToolButtonZoomIn);
    while (form.ZoomIndex > level)
        form.ZoomButtonClick(form.ToolButtonZoomOut);
    QCoreApplication::processEvents();
}

void StepIntoFour(benchmark::State& state, TTiers tiers) {
    const World world(static_cast<int>(state.range(0)), tiers);
    TMainForm form;
    form.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        state.PauseTiming();
        ZoomTo(form, 3);
        ScrollToMiddle(form);
        QCoreApplication::processEvents();
        state.ResumeTiming();
        form.ZoomButtonClick(form.ToolButtonZoomIn);
        QCoreApplication::processEvents();
    }
    if (form.ZoomIndex != 4) state.SkipWithError("the step did not reach level 4");
}

// What startup_fifth/records:100000 draws at level 0: its tier-0 markers on a blank picture.
void Labels(benchmark::State& state) {
    constexpr int Records = 100000;
    constexpr float LevelZero = 0.5f;
    const auto& sample = SampleRecords();
    const std::vector<std::string> names = Names(Records);
    TBitmap blank(330, 380, TPixelFormat::pf24bit);
    std::vector<TMarkerPlace> markers;
    for (int i = 0; i < Records && static_cast<long>(markers.size()) < state.range(0); i += 5) {
        const Location& place = sample[static_cast<std::size_t>(i) % sample.size()];
        const TPoint point = WorldToPicture(place.X, place.Y, LevelZero, blank.Height());
        markers.push_back({point.x, point.y, names[static_cast<std::size_t>(i)], false});
    }
    TBitmap picture = blank;
    for (auto _ : state) {
        state.PauseTiming();
        picture.Assign(blank);
        state.ResumeTiming();
        const TMarkerLayer layer(markers, picture.Width(), picture.Height());
        layer.Draw(picture, 0, 0);
        benchmark::DoNotOptimize(picture.ScanLine(0));
    }
}

// The markers of `count` records at level 4 (factor 2) of the sample map, one in five with a large label.
std::vector<TMarkerPlace> LevelFourMarkers(const std::vector<std::string>& names, int pictureHeight) {
    const auto& sample = SampleRecords();
    std::vector<TMarkerPlace> markers;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const Location& place = sample[i % sample.size()];
        const TPoint point = WorldToPicture(place.X, place.Y, 2.0f, pictureHeight);
        markers.push_back({point.x, point.y, names[i], i % 5 == 0});
    }
    return markers;
}

constexpr int LevelFourWidth = 1320, LevelFourHeight = 1520;

void LayerMake(benchmark::State& state) {
    const std::vector<std::string> names = Names(static_cast<int>(state.range(0)));
    const std::vector<TMarkerPlace> markers = LevelFourMarkers(names, LevelFourHeight);
    for (auto _ : state) {
        TMarkerLayer layer(markers, LevelFourWidth, LevelFourHeight);
        benchmark::DoNotOptimize(layer.Markers().data());
    }
}

void LayerDraw(benchmark::State& state) {
    const std::vector<std::string> names = Names(static_cast<int>(state.range(0)));
    const TMarkerLayer layer(LevelFourMarkers(names, LevelFourHeight), LevelFourWidth, LevelFourHeight);
    TBitmap tile(330, 380, TPixelFormat::pf24bit);
    const int left = (LevelFourWidth - tile.Width()) / 2, top = (LevelFourHeight - tile.Height()) / 2;
    layer.Draw(tile, left, top); // the labels kept
    for (auto _ : state) {
        layer.Draw(tile, left, top);
        benchmark::DoNotOptimize(tile.ScanLine(0));
    }
}

void Fill(benchmark::State& state) {
    const std::vector<std::string> names = Names(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        TComboBox list;
        list.AddItems(names);
        benchmark::DoNotOptimize(list.count());
    }
}

void InsertOneByOne(benchmark::State& state) {
    const std::vector<std::string> names = Names(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        TComboBox list;
        for (const std::string& name : names)
            list.AddItem(name);
        benchmark::DoNotOptimize(list.count());
    }
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    TApplication app(argc, argv);
    app.SetTitle(QStringLiteral("Skarnel"));
    // Errors go to stderr rather than into a modal box that would stop the run.
    SetErrorBoxHook(
        [](const QString&, const QString& text) { std::fprintf(stderr, "%s\n", qPrintable(text)); });

    benchmark::RegisterBenchmark("startup", StartUp, TTiers::Sample)
        ->ArgName("records")
        ->Arg(0)
        ->Arg(6)
        ->Arg(100000)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("startup_fifth", StartUp, TTiers::FifthTierZero)
        ->ArgName("records")
        ->Arg(100000)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("startup_unmarked", StartUp, TTiers::Unmarked)
        ->ArgName("records")
        ->Arg(100000)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    // The sample's own count of places, against 100,000.
    benchmark::RegisterBenchmark("step4", StepIntoFour, TTiers::Sample)
        ->ArgName("records")
        ->Arg(static_cast<int>(SampleRecords().size()))
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("step4_fifth", StepIntoFour, TTiers::FifthTierZero)
        ->ArgName("records")
        ->Arg(100000)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("labels", Labels)
        ->ArgName("labels")
        ->Args({400})
        ->Args({1000})
        ->Args({2000})
        ->Args({4000})
        ->Args({20000})
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("layer_make", LayerMake)
        ->ArgName("records")
        ->Arg(100000)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("layer_draw", LayerDraw)
        ->ArgName("records")
        ->Arg(100000)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("fill", Fill)
        ->ArgName("records")
        ->Arg(100000)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("insert", InsertOneByOne)
        ->ArgName("records")
        ->Arg(10000)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
