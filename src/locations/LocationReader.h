// The reader of the place database "mwmain.gdb", working on the file's bytes.
#pragma once

#include "locations/Location.h"
#include "platform/TextFile.h"

#include <functional>
#include <string>
#include <string_view>

namespace skarnel {

// Walks the records of the database in file order. For each complete record it calls onName with
// the record's name (before any of its numbers is converted) and then onRecord with the finished
// record. A number that does not convert throws EConvertError after onName of its record; the
// records before it have been delivered and nothing after it is read. A record cut short by the
// end of the data is dropped whole (neither callback is called for it); true then (a save may not
// have finished), false when the data ended between records.
bool ReadLocationDatabase(std::string_view bytes, const std::function<void(const std::string&)>& onName,
                          const std::function<void(Location&&)>& onRecord);
// The same from a reader, which may take the file a block at a time; an exception of its source
// leaves here as a conversion error does.
bool ReadLocationDatabase(TTextReader& reader, const std::function<void(const std::string&)>& onName,
                          const std::function<void(Location&&)>& onRecord);

} // namespace skarnel
