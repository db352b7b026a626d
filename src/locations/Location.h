// Location: one place of the database.
#pragma once

#include <cstdint>
#include <string>

namespace skarnel {

struct Location {
    std::string Name; // bytes exactly as cut from the file
    std::int32_t Tier = 0;
    std::int32_t X = 0;
    std::int32_t Y = 0;
};

} // namespace skarnel
