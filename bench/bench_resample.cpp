// The resampler on the sample map, each level in both pixel formats, beside its yardstick and its
// peers:
//   kernel/<set>/<format>/level<n>  the whole level's picture through ResampleRectIntoWith with a
//                                   kernel set, into a bitmap already at the level's size: the
//                                   kernels' speed over every block of a level;
//   rect/fast/<format>/level<n>     ResampleRectInto with the fast kernels, the viewport's 330 × 380
//                                   (or the whole picture where it is smaller) from the middle of
//                                   the level's picture: a step's own kernel work, now that a step
//                                   computes only what the viewport shows;
//   memset/<format>/level<n>        a memset of the level's picture;
//   peer/<name>/<format>/level<n>   general libraries on the same job: pixman (nearest for 2×–4×,
//                                   bilinear otherwise, x8r8g8b8; nearest on a8 for palette maps,
//                                   whose indices must not be mixed) and QImage::scaled;
//   huge/24bit/level4/threads:<n>   the whole level-4 picture of an 8192 × 8192 map (768 MB) into a
//                                   warm bitmap, built by one thread or by one a processor ("all"):
//                                   the split of a large rectangle between threads.
#include "BenchMaps.h"

#include "view/Color.h"
#include "view/ColorKernels.h"

#include <benchmark/benchmark.h>

#include <QImage>

#include <pixman.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace skarnel::bench {

namespace {

void Kernel(benchmark::State& state, const TResampleKernels* kernels, TPixelFormat format, int level) {
    const TBitmap& map = SampleMap(format);
    const TPictureSize size = LevelPictureSize(map, level);
    TBitmap view(size.Width, size.Height, format);
    view.SetPalette(map.Palette());
    for (auto _ : state) {
        ResampleRectIntoWith(*kernels, map, level, format, {0, 0, size.Width, size.Height}, view, 0, 0);
        benchmark::DoNotOptimize(view.ScanLine(0));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * PictureBytes(format, level)));
}

void RectKernel(benchmark::State& state, TPixelFormat format, int level) {
    const TBitmap& map = SampleMap(format);
    const TPictureSize size = LevelPictureSize(map, level);
    const int width = std::min(size.Width, 330), height = std::min(size.Height, 380);
    const TPictureRect rect{(size.Width - width) / 2, (size.Height - height) / 2, width, height};
    TBitmap tile(width, height, format);
    tile.SetPalette(map.Palette());
    for (auto _ : state) {
        ResampleRectIntoWith(FastKernels(), map, level, format, rect, tile, 0, 0);
        benchmark::DoNotOptimize(tile.ScanLine(0));
        benchmark::ClobberMemory();
    }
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

// The sample map in a peer's own pixel layout: x8r8g8b8 (QImage's RGB32) or 8-bit indices.
QImage PeerSource(TPixelFormat format) {
    const TBitmap& map = SampleMap(format);
    if (format == TPixelFormat::pf8bit) {
        QImage image(map.Width(), map.Height(), QImage::Format_Indexed8);
        QList<QRgb> colors(map.Palette().begin(), map.Palette().end());
        colors.resize(256, qRgb(0, 0, 0));
        image.setColorTable(colors);
        for (int y = 0; y < map.Height(); ++y)
            std::memcpy(image.scanLine(y), map.ScanLine(y), static_cast<std::size_t>(map.Width()));
        return image;
    }
    QImage image(map.Width(), map.Height(), QImage::Format_RGB32);
    for (int y = 0; y < map.Height(); ++y) {
        const std::uint8_t* s = map.ScanLine(y);
        auto* d = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < map.Width(); ++x)
            d[x] = qRgb(s[3 * x + 2], s[3 * x + 1], s[3 * x]);
    }
    return image;
}

bool Enlarges2To4(int level) {
    return level >= 4;
}

void Pixman(benchmark::State& state, TPixelFormat format, int level) {
    QImage source = PeerSource(format);
    const float factor = DefaultZoomFactors[level];
    const int w = ScaledExtent(source.width(), factor), h = ScaledExtent(source.height(), factor);
    const bool indices = format == TPixelFormat::pf8bit;
    const pixman_format_code_t code = indices ? PIXMAN_a8 : PIXMAN_x8r8g8b8;
    const int bpp = indices ? 1 : 4;
    const int dstStride = (w * bpp + 3) & ~3;
    std::vector<std::uint32_t> target(static_cast<std::size_t>(dstStride) * h / 4 + 1);
    pixman_image_t* src = pixman_image_create_bits(code, source.width(), source.height(),
                                                   reinterpret_cast<std::uint32_t*>(source.bits()),
                                                   static_cast<int>(source.bytesPerLine()));
    pixman_image_t* dst = pixman_image_create_bits(code, w, h, target.data(), dstStride);
    pixman_transform_t transform;
    pixman_transform_init_scale(&transform, pixman_double_to_fixed(1.0 / factor),
                                pixman_double_to_fixed(1.0 / factor));
    pixman_image_set_transform(src, &transform);
    pixman_image_set_filter(
        src, indices || Enlarges2To4(level) ? PIXMAN_FILTER_NEAREST : PIXMAN_FILTER_BILINEAR, nullptr, 0);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, w, h);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    pixman_image_unref(dst);
    pixman_image_unref(src);
}

void QtScaled(benchmark::State& state, TPixelFormat format, int level) {
    const QImage source = PeerSource(format);
    const float factor = DefaultZoomFactors[level];
    const int w = ScaledExtent(source.width(), factor), h = ScaledExtent(source.height(), factor);
    const Qt::TransformationMode mode = format == TPixelFormat::pf8bit || Enlarges2To4(level)
                                            ? Qt::FastTransformation
                                            : Qt::SmoothTransformation;
    for (auto _ : state) {
        QImage scaled = source.scaled(w, h, Qt::IgnoreAspectRatio, mode);
        benchmark::DoNotOptimize(scaled.constBits());
    }
}

const TBitmap& HugeMap() {
    static const TBitmap map = [] {
        TBitmap made(8192, 8192, TPixelFormat::pf24bit);
        for (int y = 0; y < made.Height(); ++y) {
            std::uint8_t* row = made.ScanLine(y);
            for (std::size_t i = 0; i < made.Stride(); ++i)
                row[i] = static_cast<std::uint8_t>(i * 7 + static_cast<std::size_t>(y) * 13);
        }
        return made;
    }();
    return map;
}

void HugeLevel4(benchmark::State& state, int threads) {
    const TBitmap& map = HugeMap();
    TBitmap view;
    SetResampleThreads(threads);
    const TPictureSize size = LevelPictureSize(map, 4);
    const TPictureRect whole{0, 0, size.Width, size.Height};
    ResampleRect(map, view, 4, TPixelFormat::pf24bit, whole); // every page of the view mapped once
    for (auto _ : state) {
        ResampleRectInto(map, 4, TPixelFormat::pf24bit, whole, view, 0, 0);
        benchmark::DoNotOptimize(view.ScanLine(0));
        benchmark::ClobberMemory();
    }
    SetResampleThreads(0);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * view.Stride() *
                                                      static_cast<std::size_t>(view.Height())));
}

} // namespace

void RegisterResampleBenchmarks() {
    benchmark::RegisterBenchmark("huge/24bit/level4/threads:1", HugeLevel4, 1)->Iterations(3)->UseRealTime();
    benchmark::RegisterBenchmark("huge/24bit/level4/threads:all", HugeLevel4, 0)
        ->Iterations(3)
        ->UseRealTime();
    std::vector<const TResampleKernels*> sets{&ReferenceKernels(), &PortableKernels()};
    if (const TResampleKernels* simd = Ssse3Kernels()) sets.push_back(simd);
    if (const TResampleKernels* simd = Avx2Kernels()) sets.push_back(simd);
    for (TPixelFormat format : {TPixelFormat::pf24bit, TPixelFormat::pf8bit}) {
        const std::string f = FormatName(format);
        for (int level = 0; level < ZoomLevelCount; ++level) {
            const std::string l = "/level" + std::to_string(level);
            benchmark::RegisterBenchmark(("memset/" + f + l).c_str(), Memset, format, level);
            benchmark::RegisterBenchmark(("rect/fast/" + f + l).c_str(), RectKernel, format, level);
            benchmark::RegisterBenchmark(("kernel/fast/" + f + l).c_str(), Kernel, &FastKernels(), format,
                                         level);
            if (level == 1) continue; // no kernel, nothing for a peer to do
            for (const TResampleKernels* set : sets)
                benchmark::RegisterBenchmark(("kernel/" + std::string(set->Name) + "/" + f + l).c_str(),
                                             Kernel, set, format, level);
            benchmark::RegisterBenchmark(("peer/pixman/" + f + l).c_str(), Pixman, format, level);
            benchmark::RegisterBenchmark(("peer/qimage/" + f + l).c_str(), QtScaled, format, level);
        }
    }
}

} // namespace skarnel::bench
