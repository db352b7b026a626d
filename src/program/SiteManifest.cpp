#include "program/SiteManifest.h"

#include "render/MarkerLayer.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdint>

#include <openssl/evp.h>

namespace skarnel {

namespace {

constexpr int ManifestVersion = 1;

} // namespace

// OpenSSL's SHA-256 uses the processor's SHA instructions where it has them: Qt's took a tenth of a
// publish's time for its tiles' hashes.
QByteArray HexHash(const QByteArray& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(bytes.constData(), static_cast<std::size_t>(bytes.size()), digest, &size, EVP_sha256(),
                   nullptr) != 1)
        return {};
    return QByteArray(reinterpret_cast<const char*>(digest), static_cast<qsizetype>(size)).toHex();
}

QByteArray HexHashOfFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    if (!context) return {};
    bool good = EVP_DigestInit_ex(context, EVP_sha256(), nullptr) == 1;
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    while (good) {
        const qint64 n = file.read(buffer.data(), buffer.size());
        if (n <= 0) {
            good = n == 0;
            break;
        }
        good = EVP_DigestUpdate(context, buffer.constData(), static_cast<std::size_t>(n)) == 1;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    good = good && EVP_DigestFinal_ex(context, digest, &size) == 1;
    EVP_MD_CTX_free(context);
    return good ? QByteArray(reinterpret_cast<const char*>(digest), static_cast<qsizetype>(size)).toHex()
                : QByteArray();
}

namespace {

QByteArray JsonString(const QString& text) {
    QByteArray out = "\"";
    for (const char c : text.toUtf8()) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '"' || byte == '\\')
            out += QByteArray("\\") + c;
        else if (byte < 0x20)
            out += "\\u00" + QByteArray::number(byte, 16).rightJustified(2, '0');
        else
            out += c;
    }
    return out + '"';
}

} // namespace

QByteArray TManifestText::Head(const TSiteManifest& manifest) {
    return "{\"skarnelSite\":" + QByteArray::number(ManifestVersion) +
           ",\"program\":" + JsonString(manifest.Program) +
           ",\"map\":" + JsonString(QString::fromLatin1(manifest.MapHash)) +
           ",\"places\":" + JsonString(QString::fromLatin1(manifest.PlacesHash)) + ",\"levels\":[";
}

QByteArray TManifestText::Level(const TSiteLevel& level, bool first) {
    QByteArray out = first ? "\n{" : ",\n{";
    out += "\"factor\":" + QByteArray::number(static_cast<double>(level.Factor), 'g', 9) +
           ",\"width\":" + QByteArray::number(level.Size.Width) +
           ",\"height\":" + QByteArray::number(level.Size.Height) + ",\"tiles\":[";
    for (std::size_t i = 0; i < level.Tiles.size(); ++i) {
        const TSiteTile& tile = level.Tiles[i];
        out += (i ? ",\n[\"" : "\n[\"") + tile.Hash + "\"," + QByteArray::number(tile.Size) + ",\"" +
               tile.Markers + "\"]";
    }
    return out + "]}";
}

QByteArray TManifestText::Tail(const TSiteManifest& manifest) {
    QByteArray out = "],\n\"files\":{";
    bool first = true;
    for (const auto& [path, hash] : manifest.Files) {
        out += (first ? "\n" : ",\n") + JsonString(path) + ":" + JsonString(QString::fromLatin1(hash));
        first = false;
    }
    return out + "}}\n";
}

QByteArray TSiteManifest::ToJson() const {
    QByteArray text = TManifestText::Head(*this);
    for (std::size_t level = 0; level < Levels.size(); ++level)
        text += TManifestText::Level(Levels[level], level == 0);
    return text + TManifestText::Tail(*this);
}

std::optional<TSiteManifest> TSiteManifest::FromJson(const QByteArray& text) {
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
    for (const auto& value : root.value(QStringLiteral("levels")).toArray()) {
        const QJsonObject entry = value.toObject();
        TSiteLevel level;
        level.Factor = static_cast<float>(entry.value(QStringLiteral("factor")).toDouble());
        level.Size = {entry.value(QStringLiteral("width")).toInt(),
                      entry.value(QStringLiteral("height")).toInt()};
        const QJsonArray tiles = entry.value(QStringLiteral("tiles")).toArray();
        if (tiles.size() != TTileGrid{level.Size}.Count()) return std::nullopt;
        level.Tiles.reserve(static_cast<std::size_t>(tiles.size()));
        for (const auto& tile : tiles) {
            const QJsonArray fields = tile.toArray();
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
    thread_local std::vector<std::uint32_t> found;
    layer->Find(rect.Left, rect.Top, rect.Width, rect.Height, found);
    if (found.empty()) return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const std::uint32_t index : found) {
        const TMarkerPlace& marker = layer->Markers()[index];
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
    if (!old || old->Program != now.Program || old->MapHash != now.MapHash || old->MapHash.isEmpty())
        return nullptr;
    if (level < 0 || static_cast<std::size_t>(level) >= old->Levels.size()) return nullptr;
    const TSiteLevel& before = old->Levels[static_cast<std::size_t>(level)];
    if (before.Factor != made.Factor || before.Size != made.Size) return nullptr;
    const TSiteTile& tile = before.Tiles[static_cast<std::size_t>(index)];
    return tile.Markers == markers && !tile.Hash.isEmpty() ? &tile : nullptr;
}

} // namespace skarnel
