/*
 * Makes the PNG tiles of one level on several threads and records the hash, size and markers of
 * each. MakeLevelTiles creates the folders first, then lets helper threads and the calling thread
 * run the same loop, which takes tile indexes from one atomic counter. A tile is taken over from
 * the old site when its inputs or its encoded bytes match, and is written as a new file otherwise.
 * A failure or exception stops further tiles from being taken, and is reported only once the
 * helpers are joined.
 */
#include "program/SiteTiles.h"

#include "platform/ByteSink.h"
#include "platform/PngCodec.h"
#include "platform/Threads.h"
#include "program/SiteFolder.h"
#include "render/MarkerLayer.h"

#include <QCryptographicHash>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace skarnel {

namespace {

std::atomic<int> TileThreads{0};

class TBufferSink final : public TByteSink {
public:
    QByteArray Bytes;
    bool Write(const std::uint8_t* data, std::size_t size, bool /*lasting*/) override {
        Bytes.append(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
        return true;
    }
};

QString SystemFailure(const std::string& path, int error) {
    return QStringLiteral("Cannot write %1: %2").arg(QString::fromStdString(path), qt_error_string(error));
}

// The work shared by the level's threads: the next tile to take, the first failure, and the stop.
class TLevelRun {
public:
    TLevelRun(const TLevelTiles& work, TSiteLevel& made, TTileCounts& counts)
        : FWork(work), FMade(made), FCounts(counts), FGrid{made.Size},
          FLayer(dynamic_cast<const TMarkerLayer*>(work.View.Overlay.get())) {
        // Sized before the threads start: each index is handed out once, so threads fill separate
        // entries without the lock. Resizing the vector during the run would break that.
        made.Tiles.assign(static_cast<std::size_t>(FGrid.Count()), TSiteTile{});
        // The old level's tiles answer for the same rectangles only when the level has the same size.
        if (work.OldManifest && static_cast<std::size_t>(work.Level) < work.OldManifest->Levels.size()) {
            const TSiteLevel& before = work.OldManifest->Levels[static_cast<std::size_t>(work.Level)];
            if (before.Size == made.Size) FBefore = &before;
        }
    }

    // Takes tiles until none is left or the run stops; `between` (the calling thread's) after each.
    void Work(const std::function<bool()>* between) {
        TBitmap tile;
        TBufferSink sink;
        try {
            for (;;) {
                if (FStop.load(std::memory_order_relaxed)) return;
                // Relaxed order is enough, since the counter only has to give out each index once.
                // It may pass the count, by one for each thread that finds nothing left.
                const long long index = FNext.fetch_add(1, std::memory_order_relaxed);
                if (index >= FGrid.Count()) return;
                if (std::optional<QString> failure = MakeTile(index, tile, sink))
                    return Fail(std::move(*failure));
                // A stop asked for by the caller ends as a failure without text, so the result
                // still differs from success.
                if (between && !(*between)()) return Fail({});
            }
        } catch (...) {
            // An exception leaving a thread's function would end the program, and one leaving the
            // calling thread here would skip the joins. It is held until Result rethrows it.
            const std::lock_guard lock(FLock);
            if (!FThrown) FThrown = std::current_exception();
            FStop = true;
        }
    }

    // Reads without the lock, so it may run only after the joins. An exception goes before a
    // recorded failure.
    std::optional<QString> Result() {
        if (FThrown) std::rethrow_exception(FThrown);
        if (FFailed) return FFailure;
        return std::nullopt;
    }

private:
    void Fail(QString failure) {
        const std::lock_guard lock(FLock);
        if (!FFailed) {
            FFailed = true;
            FFailure = std::move(failure);
        }
        FStop = true;
    }

    std::optional<QString> MakeTile(long long index, TBitmap& tile, TBufferSink& sink) {
        const TPictureRect rect = FGrid.RectAt(index);
        // The rectangle's corner gives back column and row: at side 256, Left 512 and Top 256 on
        // level 3 give column 2, row 1, so tiles/3/1/2.png.
        const std::string name = TilePath(FWork.Level, rect.Left / FGrid.Side, rect.Top / FGrid.Side);
        const std::string path = FWork.Site + "/" + name;
        TSiteTile& entry = FMade.Tiles[static_cast<std::size_t>(index)];
        entry.Markers = TileMarkers(FLayer, rect);
        // Same map, same markers: the old tile is this one.
        if (const TSiteTile* kept =
                KeptTile(FWork.OldManifest, FWork.Manifest, FWork.Level, FMade, index, entry.Markers)) {
            // A link or copy that fails is no error: the tile is drawn instead. On success the
            // hash and size come from the old entry, because nothing was encoded.
            if (LinkOrCopy(FWork.Old + "/" + name, path) == 0) {
                entry.Hash = kept->Hash;
                entry.Size = kept->Size;
                return Count(entry, false);
            }
        }
        FWork.View.Draw(tile, rect);
        FCounts.Drawn.fetch_add(1, std::memory_order_relaxed);
        sink.Bytes.resize(0); // its store kept for the next tile
        if (std::optional<std::string> failure = WritePngHere(tile, sink))
            return QStringLiteral("Cannot write %1: %2")
                .arg(QString::fromStdString(path), QString::fromStdString(*failure));
        entry.Hash = QCryptographicHash::hash(sink.Bytes, QCryptographicHash::Sha256).toHex();
        entry.Size = sink.Bytes.size();
        // The same bytes as before: the old file stays, with its time.
        if (FBefore && !FWork.Old.empty()) {
            const TSiteTile& before = FBefore->Tiles[static_cast<std::size_t>(index)];
            if (before.Hash == entry.Hash && before.Size == entry.Size &&
                LinkOrCopy(FWork.Old + "/" + name, path) == 0)
                return Count(entry, false);
        }
        if (const int error = WriteNewFile(path, sink.Bytes); error != 0) return SystemFailure(path, error);
        return Count(entry, true);
    }

    // Returns nothing, the sign of success, so that MakeTile can end with it. Kept tiles add to
    // Bytes and Done too, but not to Written.
    std::optional<QString> Count(const TSiteTile& entry, bool written) {
        FCounts.Bytes.fetch_add(entry.Size, std::memory_order_relaxed);
        if (written) FCounts.Written.fetch_add(1, std::memory_order_relaxed);
        FCounts.Done.fetch_add(1, std::memory_order_relaxed);
        return std::nullopt;
    }

    const TLevelTiles& FWork;
    TSiteLevel& FMade;
    TTileCounts& FCounts;
    TTileGrid FGrid;
    const TMarkerLayer* FLayer;
    const TSiteLevel* FBefore = nullptr;
    std::atomic<long long> FNext{0};
    // Looked at only between tiles: a thread finishes the tile it has begun.
    std::atomic<bool> FStop{false};
    std::mutex FLock;
    bool FFailed = false;
    QString FFailure;
    std::exception_ptr FThrown;
};

} // namespace

void SetTileThreads(int threads) {
    TileThreads.store(std::max(threads, 0), std::memory_order_relaxed);
}

std::string TilePath(int level, int column, int row) {
    return "tiles/" + std::to_string(level) + "/" + std::to_string(row) + "/" + std::to_string(column) +
           ".png";
}

std::optional<QString> MakeLevelTiles(const TLevelTiles& work, TSiteLevel& made, TTileCounts& counts,
                                      const std::function<bool()>& between) {
    const TTileGrid grid{made.Size};
    const std::string levelFolder = work.Site + "/tiles/" + std::to_string(work.Level);
    // Creates a single folder, so the site's tiles folder must exist already, and a level folder
    // that is already there counts as a failure.
    if (::mkdir(levelFolder.c_str(), 0777) != 0) return SystemFailure(levelFolder, errno);
    for (int row = 0; row < grid.Rows(); ++row) {
        const std::string rowFolder = levelFolder + "/" + std::to_string(row);
        if (::mkdir(rowFolder.c_str(), 0777) != 0) return SystemFailure(rowFolder, errno);
    }
    TLevelRun run(work, made, counts);
    const int set = TileThreads.load(std::memory_order_relaxed);
    const int wanted = set > 0 ? set : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    // The calling thread is one of those wanted, and no more helpers start than there are tiles
    // left for them: 8 wanted for 3 tiles gives min(7, 2) = 2.
    const long long helpers = std::min<long long>(wanted - 1, grid.Count() - 1);
    std::vector<std::thread> threads;
    for (long long t = 0; t < helpers; ++t) {
        std::thread thread;
        if (!TryStartThread(thread, [&run] { run.Work(nullptr); })) break;
        threads.push_back(std::move(thread));
    }
    // The calling thread takes tiles too, and alone when no thread could be had.
    run.Work(&between);
    for (std::thread& thread : threads)
        thread.join();
    return run.Result();
}

} // namespace skarnel
