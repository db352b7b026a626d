// The place database reader: marker lines start records of seven body lines each.
#include "locations/LocationReader.h"

#include "platform/StrToInt.h"
#include "platform/TextFile.h"

#include <array>

namespace skarnel {

namespace {

constexpr int BodyLines = 7;
constexpr std::size_t SkippedColumns = 6; // every value starts at the seventh character
constexpr std::size_t NameLine = 0, TierLine = 3, CoordinateLine = 6;

std::string_view ValueOf(std::string_view line) {
    return line.size() > SkippedColumns ? line.substr(SkippedColumns) : std::string_view{};
}

} // namespace

bool ReadLocationDatabase(std::string_view bytes, const std::function<void(const std::string&)>& onName,
                          const std::function<void(Location&&)>& onRecord) {
    TTextReader reader(bytes);
    return ReadLocationDatabase(reader, onName, onRecord);
}

bool ReadLocationDatabase(TTextReader& reader, const std::function<void(const std::string&)>& onName,
                          const std::function<void(Location&&)>& onRecord) {
    std::string line;
    std::array<std::string, BodyLines> body;
    for (;;) {
        // A read that meets the end of the data ends the search, so a last line without a line
        // feed is never taken for a marker.
        if (reader.ReadLine(line) != TTextReader::ReadResult::Line) return false;
        if (line.find("loc") == std::string::npos) continue;

        for (auto& bodyLine : body)
            if (reader.ReadLine(bodyLine) == TTextReader::ReadResult::EndOfData)
                return true; // a record cut short is dropped whole

        Location record;
        record.Name = std::string(ValueOf(body[NameLine]));
        onName(record.Name);

        record.Tier = StrToInt(ValueOf(body[TierLine]));

        // The last comma of the whole line separates X from Y; one among the skipped columns (or
        // the seventh) leaves X empty, and the conversion rejects it.
        const std::string_view coords = body[CoordinateLine];
        const std::size_t comma = coords.rfind(',');
        const bool splits = comma != std::string_view::npos && comma > SkippedColumns;
        record.X =
            StrToInt(splits ? coords.substr(SkippedColumns, comma - SkippedColumns) : std::string_view{});
        record.Y = StrToInt(coords.substr(comma + 1));
        onRecord(std::move(record));
    }
}

} // namespace skarnel
