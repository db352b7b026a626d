/*
 * Makes the text files of a published site: the script that hands the map's data to the page, and
 * the page's own files with the map library beside them. WorldScript writes its object by hand,
 * passing free text through PutText and place names through PlaceKey for a form that needs no
 * quoting. ReadSitePages takes the library from folders fixed at build time and the rest from the
 * program's resources, then puts the title into the page. It returns a message on failure and
 * nothing on success.
 */
#include "program/SitePages.h"

#include "locations/Tiers.h"
#include "render/PlaceText.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <numeric>

#ifndef SKARNEL_LEAFLET_DIR
// A build can define its own path for either of these where Leaflet is installed elsewhere.
#define SKARNEL_LEAFLET_DIR "/usr/share/javascript/leaflet"
#endif
#ifndef SKARNEL_LEAFLET_LICENSE
#define SKARNEL_LEAFLET_LICENSE "/usr/share/doc/libjs-leaflet/copyright"
#endif

namespace skarnel {

namespace {

// A JSON string (and so a JavaScript one), in UTF-8; the two line separators that JavaScript once
// refused in strings are escaped as well.
void PutText(QByteArray& out, const QString& text) {
    // Going byte by byte is sound in UTF-8: each byte of a multi-byte character is 0x80 or above,
    // so none can be mistaken for a quote, a backslash or a control character.
    const QByteArray bytes = text.toUtf8();
    out += '"';
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte == '"' || byte == '\\') {
            out += '\\';
            out += static_cast<char>(byte);
        } else if (byte < 0x20) {
            out += "\\u00" + QByteArray::number(byte, 16).rightJustified(2, '0');
        } else if (byte == 0xE2 && i + 2 < bytes.size() && static_cast<unsigned char>(bytes[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(bytes[i + 2]) & 0xFE) == 0xA8) {
            // U+2028 is E2 80 A8 and U+2029 is E2 80 A9; the mask 0xFE drops the one bit in which
            // they differ. The loop's own step passes the first byte, and the line below passes
            // the other two.
            out += static_cast<unsigned char>(bytes[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
            i += 2;
        } else {
            out += static_cast<char>(byte);
        }
    }
    out += '"';
}

QByteArray Number(float value) {
    // Nine significant digits are enough to get the same float back: 0.1f is written as
    // 0.100000001.
    return QByteArray::number(static_cast<double>(value), 'g', 9);
}

std::optional<QByteArray> ReadFile(const QString& path) {
    QFile file(path);
    // Nothing means the file could not be opened; an empty file gives empty bytes instead.
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return file.readAll();
}

} // namespace

// Percent-encodes the name's raw bytes, not the decoded text, so the key does not depend on
// DecodeName: a space becomes %20 and byte 0xE9 becomes %E9. The result is plain ASCII without
// quotes or backslashes.
QByteArray PlaceKey(const std::string& name) {
    static constexpr char Digits[] = "0123456789ABCDEF";
    QByteArray key;
    for (const char c : name) {
        // Unsigned, because a negative char would make the shift below index outside Digits.
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
            byte == '-' || byte == '_' || byte == '.' || byte == '~') {
            key += c;
        } else {
            key += '%';
            key += Digits[byte >> 4];
            key += Digits[byte & 15];
        }
    }
    return key;
}

QByteArray WorldScript(const QString& title, const std::array<TSiteLevelInfo, ZoomLevelCount>& levels,
                       const std::vector<std::unique_ptr<Location>>& places,
                       const std::vector<std::array<TPoint, ZoomLevelCount>>& points) {
    // points[i] belongs to places[i], so there must be at least as many points as places. The
    // reserve that follows is only an estimate; longer names make the array grow.
    QByteArray out;
    out.reserve(static_cast<qsizetype>(places.size()) * 200 + 4096);
    out += "window.SkarnelWorld = {\n  \"title\": ";
    PutText(out, title);
    out += ",\n  \"tileSize\": 256,\n  \"tileFormat\": \"png\",\n"
           "  \"viewport\": {\"referenceX\": 165, \"referenceY\": 195, \"width\": 330, \"height\": 380},\n"
           "  \"levels\": [\n";
    for (std::size_t level = 0; level < levels.size(); ++level)
        out += "    {\"factor\": " + Number(levels[level].Factor) +
               ", \"width\": " + QByteArray::number(levels[level].Size.Width) +
               ", \"height\": " + QByteArray::number(levels[level].Size.Height) + "}" +
               (level + 1 < levels.size() ? ",\n" : "\n");
    out += "  ],\n  \"places\": [\n";
    for (std::size_t i = 0; i < places.size(); ++i) {
        const Location& place = *places[i];
        out += "    {\"name\": ";
        PutText(out, DecodeName(place.Name));
        // The key goes between quotes without PutText, since PlaceKey leaves nothing in it to
        // escape.
        out += R"(, "key": ")" + PlaceKey(place.Name) + R"(", "tier": )" + QByteArray::number(place.Tier) +
               ", \"go\": " + QByteArray::number(TargetLevelOfTier(place.Tier)) + ", \"at\": [";
        // Writes one [x, y] pair for each zoom level, in level order, as in [[10, 20], [30, 40]];
        // the outer bracket is closed after the loop.
        for (std::size_t level = 0; level < ZoomLevelCount; ++level)
            out += (level ? ", [" : "[") + QByteArray::number(points[i][level].x) + ", " +
                   QByteArray::number(points[i][level].y) + "]";
        out += i + 1 < places.size() ? "]},\n" : "]}\n";
    }
    // The list's order: SortNames's, equal keys in file order.
    std::vector<std::string> keys;
    // Computed once for each place rather than at every comparison, and kept in the order of
    // places so that one index serves both.
    keys.reserve(places.size());
    for (const auto& place : places)
        keys.push_back(NameSortKey(place->Name));
    // The places stay in file order in the script; this holds indices into them. Keys "b", "a",
    // "a" give 1, 2, 0.
    std::vector<std::size_t> order(places.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&keys](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    out += "  ],\n  \"order\": [";
    // Starts a new line before every twentieth entry after the first. With no places the array is
    // written empty.
    for (std::size_t i = 0; i < order.size(); ++i)
        out += (i ? (i % 20 == 0 ? ",\n    " : ", ") : "") +
               QByteArray::number(static_cast<qulonglong>(order[i]));
    out += "]\n};\n";
    return out;
}

std::optional<QString> ReadSitePages(const QString& title, TSitePages& pages) {
    const QString library = QStringLiteral(SKARNEL_LEAFLET_DIR);
    const std::pair<QString, QString> libraryFiles[] = {
        {QStringLiteral("leaflet/leaflet.js"), library + QStringLiteral("/leaflet.js")},
        {QStringLiteral("leaflet/leaflet.css"), library + QStringLiteral("/leaflet.css")},
        {QStringLiteral("leaflet/LICENSE"), QStringLiteral(SKARNEL_LEAFLET_LICENSE)}};
    // The licence is as necessary as the code: if any of the three cannot be read, publishing
    // stops. Files already put into pages stay there after a failure.
    for (const auto& [name, path] : libraryFiles) {
        std::optional<QByteArray> bytes = ReadFile(path);
        if (!bytes)
            return QStringLiteral(
                       "Cannot publish: the map library's %1 is missing (install the libjs-leaflet "
                       "package)")
                .arg(path);
        pages.Files[name] = std::move(*bytes);
    }
    for (const char* name : {"index.html", "skarnel.js", "skarnel.css"}) {
        std::optional<QByteArray> bytes = ReadFile(QStringLiteral(":/web/") + QLatin1String(name));
        if (!bytes)
            return QStringLiteral("Cannot publish: the page's %1 is not in the program")
                .arg(QLatin1String(name));
        pages.Files[QLatin1String(name)] = std::move(*bytes);
    }
    // The tool bar's glyphs, every designed size, as the folder holds them.
    const QStringList glyphs = QDir(QStringLiteral(":/web/glyphs")).entryList(QDir::Files, QDir::Name);
    // A missing resource folder lists as empty too, so this catches both cases.
    if (glyphs.isEmpty()) return QStringLiteral("Cannot publish: the page's glyphs are not in the program");
    for (const QString& name : glyphs)
        if (std::optional<QByteArray> bytes = ReadFile(QStringLiteral(":/web/glyphs/") + name))
            pages.Files[QStringLiteral("glyphs/") + name] = std::move(*bytes);
    // The loop above has stored this page, so the lookup finds it and the change is made in place.
    QByteArray& index = pages.Files[QStringLiteral("index.html")];
    // Escaped as HTML, unlike the title in WorldScript, which is escaped as a JavaScript string.
    // Every occurrence of the mark is replaced.
    index.replace("@TITLE@", title.toHtmlEscaped().toUtf8());
    return std::nullopt;
}

} // namespace skarnel
