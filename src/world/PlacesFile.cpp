// The place database read a block at a time, within the limits of a world's files.
#include "world/PlacesFile.h"

#include "locations/LocationReader.h"
#include "platform/Exceptions.h"
#include "platform/Files.h"
#include "platform/TextFile.h"

namespace skarnel {

TPlacesRead ReadPlacesFile(const std::string& fileName) {
    TPlacesRead read;
    if (!FileExists(fileName)) return read;
    read.Outcome = TPlacesRead::TOutcome::Read;
    try {
        // A block at a time, so the file's bytes are never held whole; what the records cost is
        // bounded by the number of places and the file's size.
        TBoundedFile file(fileName);
        TTextReader reader([&file](char* buffer, std::size_t size) { return file.Read(buffer, size); });
        read.CutShort = ReadLocationDatabase(
            reader,
            [&read, &fileName](const std::string& name) {
                if (read.Names.size() >= MaxPlaces) throw EFileTooLarge(TooManyPlacesMessage(fileName));
                read.Names.push_back(name);
            },
            [&read](Location&& place) {
                read.Places.push_back(std::make_unique<Location>(std::move(place)));
            });
    } catch (const EFileTooLarge&) {
        // A database past a limit is refused whole: the window comes up without it, and what was
        // read of it is not kept.
        read.Names = std::vector<std::string>();
        read.Places = std::vector<std::unique_ptr<Location>>();
        read.Failure = std::current_exception();
    } catch (...) {
        read.Failure = std::current_exception();
    }
    return read;
}

std::string TooManyPlacesMessage(const std::string& fileName) {
    return "File " + fileName + " holds more than " + std::to_string(MaxPlaces) +
           " places, the limit for a world's files";
}

} // namespace skarnel
