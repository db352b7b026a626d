// The place list's reading order: pairs of names and how they compare, case, accents, punctuation,
// digits, variant forms and equal names.
#include "GTestHelpers.h"

#include "render/PlaceText.h"

#include <gtest/gtest.h>

namespace skarnel {
namespace {

enum class Order { Before, Same, After };

struct PairCase {
    // Names are UTF-16 literals with escapes for letters outside ASCII, so a composed and a
    // decomposed accent stay distinct whatever an editor does to the file.
    const char* desc;
    const char16_t* a;
    const char16_t* b;
    Order order; // how a sorts against b
};

// Reads up to the terminating zero, so a name in the table cannot contain one.
QString Text(const char16_t* s) {
    return QString::fromUtf16(s);
}

class NameOrderPairs : public testing::TestWithParam<PairCase> {};

// Names are never compared directly: each becomes a byte string, and plain std::string comparison
// of the two must give the reading order. That comparison takes bytes as unsigned, so key bytes
// from 128 up sort after the lower ones.
TEST_P(NameOrderPairs, CompareAsPeopleRead) {
    const std::string a = TextSortKey(Text(GetParam().a));
    const std::string b = TextSortKey(Text(GetParam().b));
    // Both directions are checked, so two equal keys fail a Before or After case instead of
    // passing unnoticed.
    switch (GetParam().order) {
    case Order::Before:
        EXPECT_TRUE(a < b);
        EXPECT_FALSE(b < a);
        break;
    case Order::Same:
        // Same asks for identical keys, so nothing of a difference in case may be left in them.
        EXPECT_TRUE(a == b);
        EXPECT_FALSE(a < b || b < a);
        break;
    case Order::After:
        EXPECT_TRUE(b < a);
        EXPECT_FALSE(a < b);
        break;
    }
}

// The pairs pin down two levels. Base letters decide first: "Émeraude" precedes "Emf" because e
// comes before f in third place, whatever the accent. Only when these tie does the variant count,
// so "Emeraude" precedes "Émeraude" and "Strasse" precedes "Straße". Case makes no difference at
// either level. Digits are not read as numbers: "Fort 10" precedes "Fort 9" because 1 comes before
// 9.
INSTANTIATE_TEST_SUITE_P(
    Cases, NameOrderPairs,
    testing::Values(
        PairCase{"case is ignored", u"eagle", u"EAGLE", Order::Same},
        PairCase{"capital before small of the next letter", u"Eagle", u"ember", Order::Before},
        PairCase{"accented letter after the plain word", u"Emeraude", u"\u00C9meraude", Order::Before},
        PairCase{"accented letter sorts with its base letter", u"ember", u"\u00C9meraude", Order::Before},
        PairCase{"accented letter before the next base letter", u"\u00C9meraude", u"Zephyr", Order::Before},
        PairCase{"accent weighs less than the letters after it", u"\u00C9meraude", u"Emf", Order::Before},
        PairCase{"accent decomposed or precomposed", u"E\u0301meraude", u"\u00C9meraude", Order::Same},
        PairCase{"accent and case together", u"\u00E9meraude", u"\u00C9MERAUDE", Order::Same},
        PairCase{"blank before letters", u"Port Quillon", u"Portal", Order::Before},
        PairCase{"punctuation before letters", u"Hollin's Rest", u"Hollins", Order::Before},
        PairCase{"blank before punctuation", u"Old Cairn", u"Old-Cairn", Order::Before},
        PairCase{"punctuation before digits", u"Fort-A", u"Fort9", Order::Before},
        PairCase{"digits before letters", u"Fort 9", u"Fort A", Order::Before},
        PairCase{"digits compare as characters", u"Fort 10", u"Fort 9", Order::Before},
        PairCase{"typographic apostrophe reads as the plain one", u"Hollin\u2019s Rest", u"Hollins",
                 Order::Before},
        PairCase{"plain apostrophe before the typographic one", u"Hollin's Rest", u"Hollin\u2019s Rest",
                 Order::Before},
        PairCase{"dash reads as a hyphen", u"Sleet\u2013Pass", u"Sleet-Pass", Order::After},
        PairCase{"sharp s reads as ss", u"Stra\u00DFe", u"Strassen", Order::Before},
        PairCase{"ss before sharp s", u"Strasse", u"Stra\u00DFe", Order::Before},
        PairCase{"o with stroke sorts with o", u"\u00D8dby", u"Ocean", Order::After},
        PairCase{"o with stroke before p", u"\u00D8dby", u"Pike", Order::Before},
        PairCase{"ae ligature reads as ae", u"\u00C6sir", u"Aesop", Order::Before},
        PairCase{"fi ligature reads as fi", u"\uFB01nch", u"Finch", Order::After},
        PairCase{"fi ligature before the next word", u"\uFB01nch", u"Finches", Order::Before},
        PairCase{"full-width letters read as plain", u"\uFF3A\uFF45\uFF50", u"Zep", Order::After},
        PairCase{"dotted capital I reads as i", u"\u0130sk", u"Isk", Order::After},
        PairCase{"equal names", u"Harbour", u"Harbour", Order::Same},
        PairCase{"empty before a blank", u"", u" ", Order::Before},
        PairCase{"prefix first", u"Mill", u"Millbrook", Order::Before},
        PairCase{"other scripts after Latin", u"Zephyr", u"\u03A9mega", Order::Before},
        PairCase{"Windows-1252 control stand-ins first", u"\u0081x", u"!x", Order::Before}),
    test::CaseName);

// Plain ASCII names take a quicker road to their key; it must be the same key.
TEST(NameOrder, AsciiNamesGetTheKeyOfTheirText) {
    // Grown one character at a time because it starts with the zero character, at which a string
    // literal converted to std::string would end.
    std::string every;
    for (int c = 0; c < 128; ++c)
        every += static_cast<char>(c);
    // The long name puts the 128 characters side by side, and the empty one covers a name with
    // nothing to convert.
    for (const std::string& name :
         {every, std::string("Port Quillon"), std::string("HOLLIN'S rest 9"), std::string()})
        EXPECT_EQ(NameSortKey(name), TextSortKey(DecodeName(name))) << name;
    // Each character is also tried alone, so a failure gives its number, which is readable even
    // for a control character.
    for (int c = 0; c < 128; ++c) {
        // The count and character form keeps character 0 as a name of length one.
        const std::string one(1, static_cast<char>(c));
        EXPECT_EQ(NameSortKey(one), TextSortKey(DecodeName(one))) << c;
    }
}

// Names that are not UTF-8 sort by what is shown for them.
TEST(NameOrder, Windows1252NamesSortAsShown) {
    // Byte C9 is É in Windows-1252, and followed by "m" it cannot be UTF-8; C3 89 is the same
    // letter in UTF-8. Both must reach one key. The hex escapes end at "m" because it is no hex
    // digit; a following a to f would be drawn into the number.
    EXPECT_EQ(NameSortKey("\xC9meraude"), NameSortKey("\xC3\x89meraude"));
    EXPECT_LT(NameSortKey("ember"), NameSortKey("\xC9meraude"));
    // Sorting by raw bytes would fail here, since C9 is greater than the code of "Z".
    EXPECT_LT(NameSortKey("\xC9meraude"), NameSortKey("Zephyr"));
}

} // namespace
} // namespace skarnel
