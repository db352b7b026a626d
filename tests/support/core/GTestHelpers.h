// Helpers for the GoogleTest programs: readable names for table rows, a picture comparison that
// names the first pixel that differs, and the check of a failure's message.
#pragma once

#include "platform/TBitmap.h"

#include <gtest/gtest.h>

#include <cctype>
#include <source_location>
#include <string>
#include <string_view>

namespace skarnel::test {

// The name of a TestWithParam row, made from its `desc`.
inline const auto CaseName = [](const auto& info) {
    std::string name = info.param.desc;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
};

// Equal pictures, or the first difference named.
inline testing::AssertionResult SamePicture(const TBitmap& actual, const TBitmap& expected) {
    if (actual == expected) return testing::AssertionSuccess();
    auto failure = testing::AssertionFailure();
    if (actual.Width() != expected.Width() || actual.Height() != expected.Height() ||
        actual.PixelFormat() != expected.PixelFormat())
        return failure << "size or format " << actual.Width() << " x " << actual.Height() << " (format "
                       << int(actual.PixelFormat()) << "), expected " << expected.Width() << " x "
                       << expected.Height() << " (format " << int(expected.PixelFormat()) << ")";
    if (actual.Palette() != expected.Palette()) return failure << "palettes differ";
    const int bpp = actual.BytesPerPixel();
    for (int y = 0; y < actual.Height(); ++y)
        for (int x = 0; x < actual.Width() * bpp; ++x)
            if (actual.ScanLine(y)[x] != expected.ScanLine(y)[x])
                return failure << "pixel " << x / bpp << "," << y << " byte " << x % bpp << " is "
                               << int(actual.ScanLine(y)[x]) << ", expected " << int(expected.ScanLine(y)[x]);
    return failure;
}

// Expects `call` to throw E with exactly `text` as its message; a failure is reported at the line
// of the caller. Other exceptions pass through.
template <class E, class Call>
void ExpectThrowMessage(Call&& call, std::string_view text,
                        const std::source_location where = std::source_location::current()) {
    try {
        call();
    } catch (const E& e) {
        if (std::string_view(e.what()) != text)
            ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
                << "message \"" << e.what() << "\", expected \"" << text << "\"";
        return;
    }
    ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line())) << "no exception";
}

} // namespace skarnel::test
