// The place database file read whole into records and the list's names, with the limits that bound
// what a world's places may cost.
#pragma once

#include "locations/Location.h"

#include <cstddef>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace skarnel {

// The place database as read, before any of it reaches the window.
struct TPlacesRead {
    enum class TOutcome { Missing, Read };
    TOutcome Outcome = TOutcome::Missing;
    // Names in file order, the failing record's included: the list shows it although the record
    // is not kept.
    std::vector<std::string> Names;
    std::vector<std::unique_ptr<Location>> Places;
    // The file that could not be opened or read on, or a number that did not convert; the records
    // before it are kept, unless the file was past a limit.
    std::exception_ptr Failure;
    // The data ended inside a record (dropped whole): a save may not have finished.
    bool CutShort = false;
};

// The most places a database may hold, far more than any world has: with the file's size limit it
// bounds what the places cost (each is held twice, as a record and as a name in the list, about
// 200 bytes besides its name: some 40 MB at the limit).
inline constexpr std::size_t MaxPlaces = 200'000;

// "File <name> holds more than 200000 places, the limit for a world's files".
std::string TooManyPlacesMessage(const std::string& fileName);

// Reads the place database file in the working directory. A file past the size limit (or one that
// reads on past it) or past MaxPlaces fails whole (EFileTooLarge): nothing of it is kept. Another
// failure (a number that does not convert, a read error) keeps the records before it.
TPlacesRead ReadPlacesFile(const std::string& fileName);

} // namespace skarnel
