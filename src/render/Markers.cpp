// The whole picture's markers: one painter for a few, bands of rows on threads for many.
#include "render/Markers.h"

#include "platform/Threads.h"
#include "render/LabelCache.h"
#include "render/LabelRaster.h"
#include "render/MarkerBox.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <optional>
#include <thread>
#include <vector>

namespace skarnel {

namespace {

// Draws markers on a picture or on the band of its rows that one thread writes. Only a painter
// that draws on the GUI thread with the raster kept there keeps labels' pixels: the labels of a
// picture shared out among bands are too many to keep, and the yardstick path draws every label
// itself.
class TPainterState {
public:
    TPainterState(TBitmap& picture, bool shapeOnce, bool keepLabels)
        : FTarget(picture, 0, 0, picture.Width(), picture.Height()),
          FKept(shapeOnce ? TLabelRaster::Kept() : nullptr),
          FCache(keepLabels && FKept ? &TLabelCache::Shared() : nullptr) {
        if (!FKept) FOwn.emplace(shapeOnce);
    }

    void KeepToRows(long long first, long long end) { FTarget.KeepToRows(first, end); }

    // Draws the marker's pixels within the rows; returns false when it has pixels outside them.
    bool Draw(long long x, long long y, std::string_view name, bool large) {
        return DrawOneMarker(FTarget, FKept ? *FKept : *FOwn, FCache, x, y, name, large);
    }

private:
    TMarkerTarget FTarget;
    TLabelRaster* FKept; // on the GUI thread only
    std::optional<TLabelRaster> FOwn;
    TLabelCache* FCache;
};

} // namespace

struct TMarkerPainter::TState : TPainterState {
    using TPainterState::TPainterState;
};

TMarkerPainter::TMarkerPainter(TBitmap& picture, TLabelPath path) {
    if (MarkerDrawable(picture)) F = std::make_unique<TState>(picture, path == TLabelPath::ShapedOnce, true);
}

TMarkerPainter::~TMarkerPainter() = default;

void TMarkerPainter::Draw(int x, int y, std::string_view name, bool largeLabel) {
    if (F) F->Draw(x, y, name, largeLabel);
}

void DrawMarker(TBitmap& picture, int x, int y, std::string_view name, bool largeLabel) {
    TMarkerPainter(picture).Draw(x, y, name, largeLabel);
}

namespace {

// A thread of its own makes its fonts and renders its glyphs again, about 2 ms, and on a busy
// machine waits for a core: below this many labels a band costs more than it saves (bench_places'
// labels rows: 800 labels in two bands still took longer than in one).
constexpr std::size_t LabelsPerBand = 1000;
constexpr std::size_t MaxBands = 8;

std::size_t BandsFor(const std::vector<TMarkerPlace>& markers) {
    const auto labels = static_cast<std::size_t>(
        std::count_if(markers.begin(), markers.end(), [](const TMarkerPlace& m) { return !m.Name.empty(); }));
    const std::size_t cores = std::max(1U, std::thread::hardware_concurrency());
    return std::clamp<std::size_t>(std::min(cores, labels / LabelsPerBand), 1, MaxBands);
}

// The row by which a marker is given to a band: the middle of a regular label, clamped to the
// picture. Most labels then lie within one band; the others are finished once the bands are done.
int AnchorRow(const TMarkerPlace& marker, int height) {
    const long long row = static_cast<long long>(marker.Y) + LabelOffset + RegularPixelSize / 2;
    return static_cast<int>(std::clamp<long long>(row, 0, height - 1));
}

// About how many rows a marker reaches above and below its anchor row.
constexpr int ReachAboveAnchor = LabelOffset + RegularPixelSize / 2;
constexpr int ReachBelowAnchor = LargePixelSize;

// Rows [First, End) of the picture that one band may write.
struct TRows {
    long long First, End;
};

// Each band's markers (indices, in their order), the bands splitting the rows so that each holds
// about as many markers as the next, and the rows each band may write.
struct TBands {
    std::vector<TRows> Rows;
    std::vector<std::vector<std::size_t>> Markers;
};

TBands SplitIntoBands(const TBitmap& picture, const std::vector<TMarkerPlace>& markers, std::size_t bands) {
    const int height = picture.Height();
    std::vector<std::size_t> perRow(static_cast<std::size_t>(height) + 1);
    for (const TMarkerPlace& m : markers)
        ++perRow[static_cast<std::size_t>(AnchorRow(m, height)) + 1];
    for (std::size_t row = 1; row < perRow.size(); ++row)
        perRow[row] += perRow[row - 1]; // now: markers anchored above `row`
    const auto above = [&](long long row) {
        return perRow[static_cast<std::size_t>(std::clamp<long long>(row, 0, height))];
    };
    // limits[b] is the first row of band b; a band may be empty. A marker that reaches across a
    // limit is drawn once more after the bands, by one thread: a limit goes where few markers reach
    // across it, near the even share. Places often lie in clusters.
    std::vector<int> limits(bands + 1, height);
    limits[0] = 0;
    for (std::size_t b = 1; b < bands; ++b) {
        const auto wanted = static_cast<long long>(markers.size() * b / bands);
        long long best = -1;
        for (int row = limits[b - 1]; row <= height; ++row) {
            const long long uneven = std::abs(static_cast<long long>(above(row)) - wanted);
            const auto across =
                static_cast<long long>(above(row + ReachAboveAnchor) - above(row - ReachBelowAnchor));
            const long long cost = uneven + 2 * across;
            if (best < 0 || cost < best) {
                best = cost;
                limits[b] = row;
            }
        }
    }
    TBands split;
    split.Markers.resize(bands);
    for (std::size_t b = 0; b < bands; ++b)
        split.Rows.push_back({limits[b], limits[b + 1]});
    for (std::size_t i = 0; i < markers.size(); ++i) {
        const int row = AnchorRow(markers[i], height);
        const auto band =
            static_cast<std::size_t>(std::upper_bound(limits.begin(), limits.end(), row) - limits.begin()) -
            1;
        split.Markers[std::min(band, bands - 1)].push_back(i);
    }
    return split;
}

// Draws one band's markers within its rows and keeps those that reach beyond them.
struct TBandWork {
    TRows Rows;
    const std::vector<std::size_t>* Markers;
    std::vector<std::size_t> Across;
    std::exception_ptr Failure;

    void Run(TBitmap& picture, const std::vector<TMarkerPlace>& markers) noexcept {
        try {
            TPainterState painter(picture, true, false);
            painter.KeepToRows(Rows.First, Rows.End);
            for (const std::size_t i : *Markers) {
                const TMarkerPlace& m = markers[i];
                if (!painter.Draw(m.X, m.Y, m.Name, m.LargeLabel)) Across.push_back(i);
            }
        } catch (...) {
            Failure = std::current_exception();
        }
    }
};

} // namespace

void DrawMarkers(TBitmap& picture, const std::vector<TMarkerPlace>& markers, int bands) {
    if (!MarkerDrawable(picture) || markers.empty()) return;
    const std::size_t count =
        bands > 0 ? std::min(static_cast<std::size_t>(bands), markers.size()) : BandsFor(markers);
    if (count <= 1) {
        TPainterState painter(picture, true, true);
        for (const TMarkerPlace& m : markers)
            painter.Draw(m.X, m.Y, m.Name, m.LargeLabel);
        return;
    }

    // Every pixel a marker changes takes the same colour, so the order in which the bands and the
    // markers are drawn does not show; the bands never write the same row.
    const TBands split = SplitIntoBands(picture, markers, count);
    std::vector<TBandWork> work(count);
    for (std::size_t b = 0; b < count; ++b)
        work[b] = TBandWork{split.Rows[b], &split.Markers[b], {}, {}};
    std::vector<std::thread> threads;
    threads.reserve(count); // past here only a thread's start may fail, and that is caught
    std::vector<std::size_t> unstarted;
    unstarted.reserve(count);
    for (std::size_t b = 1; b < count; ++b) {
        std::thread thread;
        if (TryStartThread(thread, [&picture, &markers, &band = work[b]] { band.Run(picture, markers); }))
            threads.push_back(std::move(thread));
        else
            unstarted.push_back(b); // no thread: drawn here after the others
    }
    work[0].Run(picture, markers);
    for (std::thread& thread : threads)
        thread.join();
    for (const std::size_t b : unstarted)
        work[b].Run(picture, markers);
    for (const TBandWork& band : work)
        if (band.Failure) std::rethrow_exception(band.Failure);

    // Markers that reach beyond their band: drawn whole, over what their band drew of them.
    TPainterState painter(picture, true, false);
    for (const TBandWork& band : work)
        for (const std::size_t i : band.Across) {
            const TMarkerPlace& m = markers[i];
            painter.Draw(m.X, m.Y, m.Name, m.LargeLabel);
        }
}

} // namespace skarnel
