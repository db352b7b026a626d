// Location: one place of the database.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace skarnel {

struct Location {
    std::string Name; // bytes exactly as cut from the file
    std::int32_t Tier = 0;
    std::int32_t X = 0;
    std::int32_t Y = 0;
};

// The place Go shows for the text of the place box: the first, in file order, whose name equals it
// byte for byte (names are not unique, and the text is not normalised), or none.
inline const Location* FindPlace(const std::vector<std::unique_ptr<Location>>& places,
                                 std::string_view text) {
    for (const auto& place : places)
        if (place->Name == text) return place.get();
    return nullptr;
}

} // namespace skarnel
