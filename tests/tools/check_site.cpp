// Whether a published site is whole: every tile and file its manifest names holds the bytes whose
// hash the manifest gives, and nothing of a site being made is left in it. Prints the first fault
// and exits 1; exits 0 for a whole site.
// Usage: check_site <site folder>
#include "program/SiteFolder.h"
#include "program/SiteManifest.h"
#include "program/SiteTiles.h"

#include <QFile>

#include <cstdio>
#include <string>

using namespace skarnel;

namespace {

QByteArray Read(const std::string& path) {
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int Fault(const std::string& what) {
    std::printf("%s\n", what.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) return Fault("usage: check_site <site folder>");
    const std::string site = argv[1];
    const std::optional<TSiteManifest> manifest = TSiteManifest::FromJson(Read(site + "/skarnel-site.json"));
    if (!manifest) return Fault("no manifest in " + site);
    if (QFile::exists(QString::fromStdString(site + "/" + SiteMakingMark)))
        return Fault("the making mark is left");
    long long tiles = 0;
    for (std::size_t level = 0; level < manifest->Levels.size(); ++level) {
        const TSiteLevel& entry = manifest->Levels[level];
        const TTileGrid grid{entry.Size};
        for (long long i = 0; i < grid.Count(); ++i, ++tiles) {
            const TPictureRect rect = grid.RectAt(i);
            const std::string tile =
                TilePath(static_cast<int>(level), rect.Left / grid.Side, rect.Top / grid.Side);
            if (HexHash(Read(site + "/" + tile)) != entry.Tiles[static_cast<std::size_t>(i)].Hash)
                return Fault(tile + " is not what the manifest says");
        }
    }
    for (const auto& [name, hash] : manifest->Files)
        if (HexHash(Read(site + "/" + name.toStdString())) != hash)
            return Fault(name.toStdString() + " is not what the manifest says");
    std::printf("whole: %lld tiles, %zu files\n", tiles, manifest->Files.size());
    return 0;
}
