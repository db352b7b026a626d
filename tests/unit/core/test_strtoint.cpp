// StrToInt: the accepted forms, their limits and the exact message of a rejection.
#include "platform/Exceptions.h"
#include "platform/StrToInt.h"

#include "GTestHelpers.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace skarnel {
namespace {

// Test names from the rows' descriptions.
using test::CaseName;

// Two tables drive parameterized tests: rows of the first pair a text with the number StrToInt has
// to return, and rows of the second hold a text that has to throw EConvertError. Both suites name
// their tests through CaseName, so covering another form takes just another row. A separate test
// handles input that is not UTF-8, because there the message's bytes differ from the input's.
struct AcceptedCase {
    // Becomes part of the test name, which GoogleTest requires to be unique within an
    // instantiation, so descriptions in one table have to stay distinct.
    const char* desc;
    std::string text;
    std::int32_t value;
};

class StrToIntAccepts : public testing::TestWithParam<AcceptedCase> {};

TEST_P(StrToIntAccepts, GivesValue) {
    EXPECT_EQ(StrToInt(GetParam().text), GetParam().value);
}

// Decimal is bounded by the signed range, hex by 32 bits read as two's complement: $80000000 is
// 2147483648 - 4294967296 = -2147483648. Value counts, not length, so twelve hex digits can still
// give 1. A leading 0 does not mean octal, which would make 0123 equal 83.
INSTANTIATE_TEST_SUITE_P(
    Forms, StrToIntAccepts,
    testing::Values(AcceptedCase{"zero", "0", 0}, AcceptedCase{"plain", "41500", 41500},
                    AcceptedCase{"minus", "-23000", -23000}, AcceptedCase{"plus", "+7", 7},
                    AcceptedCase{"minus zero", "-0", 0},
                    AcceptedCase{"leading zeros are decimal", "0123", 123},
                    AcceptedCase{"leading spaces skipped", " 3", 3},
                    AcceptedCase{"several spaces before a sign", "   -12", -12},
                    AcceptedCase{"largest", "2147483647", 2147483647},
                    AcceptedCase{"smallest", "-2147483648", INT32_MIN},
                    AcceptedCase{"many leading zeros in range", "000000000002147483647", 2147483647},
                    AcceptedCase{"dollar hex", "$1F", 31}, AcceptedCase{"0x lower digits", "0x1f", 31},
                    AcceptedCase{"0X prefix", "0X1F", 31}, AcceptedCase{"x prefix", "x10", 16},
                    AcceptedCase{"X prefix", "XaB", 171}, AcceptedCase{"hex after spaces", "  $10", 16},
                    AcceptedCase{"hex 2^31-1", "$7FFFFFFF", 2147483647},
                    AcceptedCase{"hex 2^31 wraps", "$80000000", INT32_MIN},
                    AcceptedCase{"hex all ones is -1", "$FFFFFFFF", -1},
                    AcceptedCase{"hex leading zeros beyond eight digits", "$000000000001", 1}),
    CaseName);

struct RejectedCase {
    const char* desc;
    std::string text;
};

class StrToIntRejects : public testing::TestWithParam<RejectedCase> {};

// The message quotes the text exactly as given, spaces included.
TEST_P(StrToIntRejects, WithMessageQuotingText) {
    // For the empty row the expected message starts with a bare pair of quotes.
    test::ExpectThrowMessage<EConvertError>([this] { StrToInt(GetParam().text); },
                                            "'" + GetParam().text + "' is not a valid integer value");
}

// 2147483648 fails although $80000000 passes, and $100000000 fails because it needs a 33rd bit.
// The twenty nines exceed even 64 bits, so a wider accumulator alone would not catch them.
INSTANTIATE_TEST_SUITE_P(
    Forms, StrToIntRejects,
    testing::Values(RejectedCase{"empty", ""}, RejectedCase{"spaces only", "   "},
                    RejectedCase{"minus alone", "-"}, RejectedCase{"plus alone", "+"},
                    RejectedCase{"trailing space", "3 "}, RejectedCase{"space after sign", "- 3"},
                    RejectedCase{"tab not skipped", "\t3"}, RejectedCase{"trailing letter", "12a"},
                    RejectedCase{"two signs", "--3"}, RejectedCase{"decimal point", "1.5"},
                    RejectedCase{"comma inside", "1,234"}, RejectedCase{"above int32", "2147483648"},
                    RejectedCase{"below int32", "-2147483649"},
                    RejectedCase{"far above", "99999999999999999999"}, RejectedCase{"dollar alone", "$"},
                    RejectedCase{"0x alone", "0x"}, RejectedCase{"x alone", "x"},
                    RejectedCase{"sign before dollar", "-$1F"}, RejectedCase{"sign before 0x", "+0x1F"},
                    RejectedCase{"hex beyond 32 bits", "$100000000"},
                    RejectedCase{"hex trailing space", "$1F "}, RejectedCase{"bad hex digit", "$1G"},
                    RejectedCase{"double prefix", "0x$1"}, RejectedCase{"h suffix", "1Fh"}),
    CaseName);

// A rejected text in an older single-byte encoding still gives a UTF-8 message.
TEST(StrToIntMessage, NonUtf8TextIsShownAsWindows1252) {
    // E9 followed by t is not valid UTF-8; in Windows-1252 it is U+00E9, encoded as C3 A9. The t
    // also ends the hex escape, which a letter from a to f would extend.
    test::ExpectThrowMessage<EConvertError>([] { StrToInt("\xE9t\xE9"); },
                                            "'\xC3\xA9t\xC3\xA9' is not a valid integer value");
}

} // namespace
} // namespace skarnel
