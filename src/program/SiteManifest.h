// A published site's manifest (skarnel-site.json): what the site was made from and every file's
// content hash, so that publishing again into the same folder keeps what has not changed.
#pragma once

#include "program/TileGrid.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace skarnel {

class TMarkerLayer;

// One tile: the SHA-256 of its file (hex), its size, and the identity of the markers that meet it
// in drawing order (empty when none does).
struct TSiteTile {
    QByteArray Hash;
    qint64 Size = 0;
    QByteArray Markers;
    friend bool operator==(const TSiteTile&, const TSiteTile&) = default;
};

struct TSiteLevel {
    float Factor = 0;
    TPictureSize Size;
    std::vector<TSiteTile> Tiles; // row by row, TTileGrid's order
};

struct TSiteManifest {
    QString Program;    // the version that drew the tiles
    QByteArray MapHash; // SHA-256 of the map file
    QByteArray PlacesHash;
    std::map<QString, QByteArray> Files; // every other file, by its path in the site
    std::vector<TSiteLevel> Levels;

    QByteArray ToJson() const;
    // Nothing when the text is not a manifest this program can read.
    static std::optional<TSiteManifest> FromJson(const QByteArray& text);
};

// The identity of the markers of `layer` (null: none) that may draw into `rect`: their positions,
// names and label sizes in drawing order. Equal identities give equal pixels over the same map.
QByteArray TileMarkers(const TMarkerLayer* layer, const TPictureRect& rect);

// The old site's tile that the new one may take as it is, without drawing: made by this version
// from the same map at the same level size, with the same markers meeting it. Null otherwise.
const TSiteTile* KeptTile(const TSiteManifest* old, const TSiteManifest& now, int level,
                          const TSiteLevel& made, long long index, const QByteArray& markers);

// SHA-256 of bytes, as lowercase hex.
QByteArray HexHash(const QByteArray& bytes);

} // namespace skarnel
