// The one UTF-8 decoder behind the place list, its sort keys and the escaped messages: which
// sequences it takes, and what it makes of the ones it refuses.
#include "platform/Utf8.h"

#include "GTestHelpers.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace skarnel {
namespace {

using test::CaseName;

struct SequenceCase {
    const char* desc;
    std::string bytes;
    std::size_t length; // 0: refused
    char32_t code;
};

class Utf8Sequences : public testing::TestWithParam<SequenceCase> {};

// Each row is one sequence, sometimes followed by more bytes: the decoder reads only the first, and
// the whole is valid exactly when that sequence is taken and what follows it is valid.
TEST_P(Utf8Sequences, TakesWellFormedSequencesOnly) {
    const SequenceCase& row = GetParam();
    const TUtf8Sequence got = FirstUtf8Sequence(row.bytes);
    EXPECT_EQ(got.Length, row.length);
    if (row.length != 0) {
        EXPECT_EQ(got.Code, row.code);
    }
    const std::string_view bytes(row.bytes);
    if (row.length == 0)
        EXPECT_EQ(IsValidUtf8(bytes), bytes.empty());
    else
        EXPECT_EQ(IsValidUtf8(bytes), IsValidUtf8(bytes.substr(row.length)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8Sequences,
    testing::Values(SequenceCase{"empty", "", 0, 0}, SequenceCase{"nul", std::string(1, '\0'), 1, 0},
                    SequenceCase{"ascii", "A", 1, U'A'}, SequenceCase{"ascii then more", "Ab", 1, U'A'},
                    SequenceCase{"two bytes smallest", "\xC2\x80", 2, 0x80},
                    SequenceCase{"two bytes largest", "\xDF\xBF", 2, 0x7FF},
                    SequenceCase{"two bytes then more", "\xC3\xA9x", 2, 0xE9},
                    SequenceCase{"overlong two bytes C0", "\xC0\xAF", 0, 0},
                    SequenceCase{"overlong two bytes C1", "\xC1\xBF", 0, 0},
                    SequenceCase{"three bytes smallest", "\xE0\xA0\x80", 3, 0x800},
                    SequenceCase{"overlong three bytes", "\xE0\x9F\xBF", 0, 0},
                    SequenceCase{"last before the surrogates", "\xED\x9F\xBF", 3, 0xD7FF},
                    SequenceCase{"first surrogate", "\xED\xA0\x80", 0, 0},
                    SequenceCase{"last surrogate", "\xED\xBF\xBF", 0, 0},
                    SequenceCase{"first after the surrogates", "\xEE\x80\x80", 3, 0xE000},
                    SequenceCase{"three bytes largest", "\xEF\xBF\xBF", 3, 0xFFFF},
                    SequenceCase{"four bytes smallest", "\xF0\x90\x80\x80", 4, 0x10000},
                    SequenceCase{"overlong four bytes", "\xF0\x8F\xBF\xBF", 0, 0},
                    SequenceCase{"largest code point", "\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
                    SequenceCase{"beyond U+10FFFF", "\xF4\x90\x80\x80", 0, 0},
                    SequenceCase{"lead F5", "\xF5\x80\x80\x80", 0, 0}, SequenceCase{"lead FF", "\xFF", 0, 0},
                    SequenceCase{"lone trailing byte", "\x80", 0, 0},
                    SequenceCase{"truncated two bytes", "\xC3", 0, 0},
                    SequenceCase{"truncated three bytes", "\xE2\x82", 0, 0},
                    SequenceCase{"truncated four bytes", "\xF0\x9F\x98", 0, 0},
                    SequenceCase{"second byte not trailing", "\xE2\x28\xA1", 0, 0},
                    SequenceCase{"last byte not trailing", "\xF0\x9F\x98\x41", 0, 0},
                    SequenceCase{"a valid one after a refused one", "\x80\xC3\xA9", 0, 0}),
    CaseName);

// Every code point UTF-8 may carry is written by AppendUtf8 in the one form the decoder takes back.
TEST(Utf8, EveryCodePointRoundTrips) {
    std::size_t wrong = 0;
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        std::string bytes;
        AppendUtf8(bytes, cp);
        const TUtf8Sequence got = FirstUtf8Sequence(bytes);
        wrong += got.Length != bytes.size() || got.Code != cp;
    }
    EXPECT_EQ(wrong, 0u);
}

// Text that is not UTF-8 is read byte by byte as Windows-1252, even its runs that would be valid.
TEST(Utf8, TextNotUtf8IsReadAsWindows1252Whole) {
    EXPECT_EQ(Utf8OrWindows1252("Caf\xC3\xA9"), "Caf\xC3\xA9");
    EXPECT_EQ(Utf8OrWindows1252("\xC3\xA9\xE9"), "\xC3\x83\xC2\xA9\xC3\xA9");
    EXPECT_EQ(Utf8OrWindows1252("\x80\x81"), "\xE2\x82\xAC\xC2\x81");
}

} // namespace
} // namespace skarnel
