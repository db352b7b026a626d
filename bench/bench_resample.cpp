// Speed of the resampler on a 660 × 760 random map, each level in both pixel formats:
//   kernel/<set>/<format>/level<n>  the kernels alone, into a view already at the level's size;
//   step/<format>/level<n>          what a zoom step does: restore the full-size copy, then resample;
//   memset/<format>/level<n>        a memset of the level's picture, the yardstick of the ratio table.
#include "view/Color.h"
#include "view/ColorKernels.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace skarnel;

constexpr int MapWidth = 660;
constexpr int MapHeight = 760;

const TBitmap& Map(TPixelFormat format) {
    static const auto make = [](TPixelFormat f) {
        TBitmap map(MapWidth, MapHeight, f);
        if (f == TPixelFormat::pf8bit) map.SetPalette(std::vector<TPaletteEntry>(236, 0xFF808080u));
        std::mt19937 rng(660760);
        for (int y = 0; y < MapHeight; ++y)
            for (std::size_t i = 0; i < map.Stride(); ++i)
                map.ScanLine(y)[i] = static_cast<std::uint8_t>(rng());
        return map;
    };
    static const TBitmap map24 = make(TPixelFormat::pf24bit);
    static const TBitmap map8 = make(TPixelFormat::pf8bit);
    return format == TPixelFormat::pf24bit ? map24 : map8;
}

std::size_t PictureBytes(TPixelFormat format, int level) {
    return TBitmap::StrideFor(ScaledExtent(MapWidth, DefaultZoomFactors[level]), format) *
           static_cast<std::size_t>(ScaledExtent(MapHeight, DefaultZoomFactors[level]));
}

void Kernel(benchmark::State& state, const TResampleKernels* kernels, TPixelFormat format, int level) {
    const TBitmap& map = Map(format);
    TBitmap view(map);
    ResampleBitmapWith(*kernels, map, view, level, format); // sizes the view once
    for (auto _ : state) {
        ResampleBitmapWith(*kernels, map, view, level, format);
        benchmark::DoNotOptimize(view.ScanLine(0));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * PictureBytes(format, level)));
}

void Step(benchmark::State& state, TPixelFormat format, int level) {
    const TBitmap& map = Map(format);
    TBitmap view;
    for (auto _ : state) {
        view.Assign(map);
        ResampleBitmap(map, view, level, format);
        benchmark::DoNotOptimize(view.ScanLine(0));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * PictureBytes(format, level)));
}

void Memset(benchmark::State& state, TPixelFormat format, int level) {
    std::vector<std::uint8_t> picture(PictureBytes(format, level));
    int value = 0;
    for (auto _ : state) {
        std::memset(picture.data(), ++value, picture.size());
        benchmark::DoNotOptimize(picture.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * picture.size()));
}

void RegisterAll() {
    std::vector<const TResampleKernels*> sets{&ReferenceKernels(), &PortableKernels()};
    if (const TResampleKernels* simd = Ssse3Kernels()) sets.push_back(simd);
    for (TPixelFormat format : {TPixelFormat::pf24bit, TPixelFormat::pf8bit}) {
        const std::string f = format == TPixelFormat::pf24bit ? "24bit" : "8bit";
        for (int level = 0; level < ZoomLevelCount; ++level) {
            const std::string l = "/level" + std::to_string(level);
            benchmark::RegisterBenchmark(("memset/" + f + l).c_str(), Memset, format, level);
            benchmark::RegisterBenchmark(("step/" + f + l).c_str(), Step, format, level);
            if (level == 1) continue; // no kernel
            for (const TResampleKernels* set : sets)
                benchmark::RegisterBenchmark(("kernel/" + std::string(set->Name) + "/" + f + l).c_str(),
                                             Kernel, set, format, level);
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RegisterAll();
    benchmark::AddCustomContext("fast kernels", FastKernels().Name);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
