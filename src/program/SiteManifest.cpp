/*
 * Turns a site's manifest into compact JSON and back, and decides from an old manifest which tiles
 * need no new drawing. ToJson and FromJson must agree on the keys and on the order of a tile's
 * three fields. TileMarkers gives the marker identity that is stored with a tile, and KeptTile
 * compares it with the one found for the new tile. KeptTile indexes an old level's tiles without a
 * bounds check, relying on the count FromJson has checked.
 */
#include "program/SiteManifest.h"

#include "render/MarkerLayer.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdint>

namespace skarnel {

namespace {

// Raise it when the JSON's layout changes: FromJson takes this number only. It must not be 0,
// which is what toInt() gives for a missing key.
constexpr int ManifestVersion = 1;

} // namespace

QByteArray HexHash(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

QByteArray TSiteManifest::ToJson() const {
    QJsonObject root;
    root[QStringLiteral("skarnelSite")] = ManifestVersion;
    root[QStringLiteral("program")] = Program;
    root[QStringLiteral("map")] = QString::fromLatin1(MapHash);
    root[QStringLiteral("places")] = QString::fromLatin1(PlacesHash);
    QJsonObject files;
    for (const auto& [path, hash] : Files)
        files[path] = QString::fromLatin1(hash);
    root[QStringLiteral("files")] = files;
    QJsonArray levels;
    for (const TSiteLevel& level : Levels) {
        QJsonObject entry;
        entry[QStringLiteral("factor")] = static_cast<double>(level.Factor);
        // A float widens to double exactly and comes back as the same float, which KeptTile needs
        // because it compares factors with !=.
        entry[QStringLiteral("width")] = level.Size.Width;
        entry[QStringLiteral("height")] = level.Size.Height;
        QJsonArray tiles;
        for (const TSiteTile& tile : level.Tiles)
            tiles.append(QJsonArray{QString::fromLatin1(tile.Hash), static_cast<double>(tile.Size),
                                    QString::fromLatin1(tile.Markers)});
        entry[QStringLiteral("tiles")] = tiles;
        levels.append(entry);
    }
    root[QStringLiteral("levels")] = levels;
    return QJsonDocument(root).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<TSiteManifest> TSiteManifest::FromJson(const QByteArray& text) {
    // Text that is not JSON gives a null document and so an empty object, which the version check
    // then turns away.
    const QJsonDocument document = QJsonDocument::fromJson(text);
    const QJsonObject root = document.object();
    if (root.value(QStringLiteral("skarnelSite")).toInt() != ManifestVersion) return std::nullopt;
    TSiteManifest manifest;
    manifest.Program = root.value(QStringLiteral("program")).toString();
    manifest.MapHash = root.value(QStringLiteral("map")).toString().toLatin1();
    manifest.PlacesHash = root.value(QStringLiteral("places")).toString().toLatin1();
    const QJsonObject files = root.value(QStringLiteral("files")).toObject();
    for (auto file = files.begin(); file != files.end(); ++file)
        manifest.Files[file.key()] = file.value().toString().toLatin1();
    for (const QJsonValue& value : root.value(QStringLiteral("levels")).toArray()) {
        const QJsonObject entry = value.toObject();
        TSiteLevel level;
        level.Factor = static_cast<float>(entry.value(QStringLiteral("factor")).toDouble());
        level.Size = {entry.value(QStringLiteral("width")).toInt(),
                      entry.value(QStringLiteral("height")).toInt()};
        const QJsonArray tiles = entry.value(QStringLiteral("tiles")).toArray();
        // A level whose tile count does not fit its size rejects the whole manifest; KeptTile may
        // then use any index of a grid of the same size.
        if (tiles.size() != TTileGrid{level.Size}.Count()) return std::nullopt;
        level.Tiles.reserve(static_cast<std::size_t>(tiles.size()));
        for (const QJsonValue& tile : tiles) {
            const QJsonArray fields = tile.toArray();
            // Fields are read by position: hash, size, markers. One that is missing reads as empty
            // or 0, and KeptTile refuses a tile with an empty hash.
            level.Tiles.push_back({fields.at(0).toString().toLatin1(),
                                   static_cast<qint64>(fields.at(1).toDouble()),
                                   fields.at(2).toString().toLatin1()});
        }
        manifest.Levels.push_back(std::move(level));
    }
    return manifest;
}

QByteArray TileMarkers(const TMarkerLayer* layer, const TPictureRect& rect) {
    if (!layer) return {};
    // Kept per thread, so calls on one thread reuse its memory and calls on different threads do
    // not share it.
    thread_local std::vector<std::uint32_t> found;
    layer->Find(rect.Left, rect.Top, rect.Width, rect.Height, found);
    if (found.empty()) return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const std::uint32_t index : found) {
        const TMarkerPlace& marker = layer->Markers()[index];
        // The name's length and the label flag share one number: a name of size 5 gives 10, or 11
        // with a large label. Hashing the length before the name keeps neighbouring names from
        // running together, so "AB", "C" differs from "A", "BC".
        const std::int64_t fixed[3] = {marker.X, marker.Y,
                                       static_cast<std::int64_t>(marker.Name.size()) * 2 +
                                           (marker.LargeLabel ? 1 : 0)};
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(fixed), sizeof fixed));
        hash.addData(QByteArrayView(marker.Name.data(), static_cast<qsizetype>(marker.Name.size())));
    }
    // Half the hash is plenty to tell two tiles' markers apart.
    return hash.result().left(16).toHex();
}

const TSiteTile* KeptTile(const TSiteManifest* old, const TSiteManifest& now, int level,
                          const TSiteLevel& made, long long index, const QByteArray& markers) {
    // An empty map hash matches nothing, not even another empty one.
    if (!old || old->Program != now.Program || old->MapHash != now.MapHash || old->MapHash.isEmpty())
        return nullptr;
    if (level < 0 || static_cast<std::size_t>(level) >= old->Levels.size()) return nullptr;
    const TSiteLevel& before = old->Levels[static_cast<std::size_t>(level)];
    // Equal sizes mean equal grids, so an index valid for the new level is valid in the old one;
    // the caller must pass such an index.
    if (before.Factor != made.Factor || before.Size != made.Size) return nullptr;
    const TSiteTile& tile = before.Tiles[static_cast<std::size_t>(index)];
    // Two empty identities match: a tile without markers is kept too. The pointer leads into the
    // old manifest and lasts only as long as its tiles stay put.
    return tile.Markers == markers && !tile.Hash.isEmpty() ? &tile : nullptr;
}

} // namespace skarnel
