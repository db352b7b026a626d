// The place list's reading order: pairs of names and how they compare, case, accents, punctuation,
// digits, variant forms and equal names.
#include "GTestHelpers.h"

#include "platform/Utf8.h"
#include "render/PlaceText.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace skarnel {
namespace {

// States how the first name of a pair must sort against the second. Same demands equal keys, not
// just that neither sorts first.
enum class Order { Before, Same, After };

// Names are UTF-16 literals with escapes, so that one case can hold a letter in its precomposed
// form and the other as a base letter plus a combining mark.
struct PairCase {
    const char* desc;
    const char16_t* a;
    const char16_t* b;
    Order order; // how a sorts against b
};

// Reads up to the terminating zero, so a pair can't hold U+0000; the ASCII test below covers that
// character.
QString Text(const char16_t* s) {
    return QString::fromUtf16(s);
}

class NameOrderPairs : public testing::TestWithParam<PairCase> {};

TEST_P(NameOrderPairs, CompareAsPeopleRead) {
    // Only the keys are compared, and std::string compares their bytes as unsigned values. The
    // reading order must therefore lie wholly in the keys' bytes.
    const std::string a = TextSortKey(Text(GetParam().a));
    const std::string b = TextSortKey(Text(GetParam().b));
    switch (GetParam().order) {
    case Order::Before:
        EXPECT_TRUE(a < b);
        EXPECT_FALSE(b < a);
        break;
    case Order::Same:
        EXPECT_TRUE(a == b);
        EXPECT_FALSE(a < b || b < a);
        break;
    case Order::After:
        EXPECT_TRUE(b < a);
        EXPECT_FALSE(a < b);
        break;
    }
}

// Base letters decide before accents do: "Émeraude" against "Emf" is settled at the third letter,
// e before f, whereas "Emeraude" and "Émeraude" agree in all letters and only then does the accent
// count. Variant forms work alike: "Straße" reads as "strasse", a prefix of "Strassen", and comes
// after "Strasse" only as a tie-break. Digits have no numeric value, so "Fort 10" precedes "Fort
// 9" because 1 precedes 9.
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
    // Holds all 128 ASCII characters, U+0000 among them; appending single characters keeps the
    // zero from ending the string.
    std::string every;
    for (int c = 0; c < 128; ++c)
        every += static_cast<char>(c);
    for (const std::string& name :
         {every, std::string("Port Quillon"), std::string("HOLLIN'S rest 9"), std::string()})
        EXPECT_EQ(NameSortKey(name), TextSortKey(DecodeName(name))) << name;
    // Each character alone is both the first and the last of its name, and a failure tells its
    // code.
    for (int c = 0; c < 128; ++c) {
        const std::string one(1, static_cast<char>(c));
        EXPECT_EQ(NameSortKey(one), TextSortKey(DecodeName(one))) << c;
    }
}

// Names of Latin letters take their characters' keys from a table; each must be the key of the text
// shown. Every character of the first Latin blocks alone, then random names of them (as UTF-8, and
// with a stray byte as Windows-1252), mixed with characters beyond the table and marks that join
// the letter before them, which take the general road.
TEST(NameOrder, LatinNamesGetTheKeyOfTheirText) {
    // Runs from U+0000 to U+024F, past U+017F, the last character the random names below draw from
    // the Latin blocks, so both roads are met. ASSERT stops at the first character that differs.
    for (char32_t cp = 0; cp < 0x250; ++cp) {
        std::string one;
        AppendUtf8(one, cp);
        ASSERT_EQ(NameSortKey(one), TextSortKey(DecodeName(one)))
            << "U+" << std::hex << static_cast<unsigned>(cp);
    }
    const char32_t beyond[] = {0x0301, 0x0308, 0x0327, 0x0345, 0x0180,
                               0x01C4, 0x1E9E, 0x2019, 0xFB01, 0xFF21};
    // The fixed seed makes the generator give the same numbers in every run, so a failing name
    // comes back.
    std::mt19937 rng(17);
    for (int round = 0; round < 4000; ++round) {
        std::string name;
        // Length 0 is allowed, so empty names are tried as well.
        const int length = std::uniform_int_distribution<int>(0, 7)(rng);
        for (int i = 0; i < length; ++i) {
            // Of the twenty picks, one gives a character from the list above, nine give U+0080 to
            // U+017F and ten give ASCII. A combining mark may also come first, with no letter to
            // join.
            const int pick = std::uniform_int_distribution<int>(0, 19)(rng);
            if (pick == 0)
                AppendUtf8(name,
                           beyond[std::uniform_int_distribution<std::size_t>(0, std::size(beyond) - 1)(rng)]);
            else if (pick < 10)
                AppendUtf8(name, std::uniform_int_distribution<char32_t>(0x80, 0x17F)(rng));
            else
                AppendUtf8(name, std::uniform_int_distribution<char32_t>(0, 0x7F)(rng));
        }
        // After whole UTF-8 sequences, a last byte of 0x80 or more is either a continuation
        // without a lead or a lead without its continuation. So the name can't be valid UTF-8,
        // whatever byte is drawn.
        if (round % 4 == 0) name += static_cast<char>(std::uniform_int_distribution<int>(0x80, 0xFF)(rng));
        ASSERT_EQ(NameSortKey(name), TextSortKey(DecodeName(name))) << testing::PrintToString(name);
    }
}

// Names that are not UTF-8 sort by what is shown for them.
TEST(NameOrder, Windows1252NamesSortAsShown) {
    // The byte C9 is É in Windows-1252, and C3 89 is the same letter in UTF-8, so both spellings
    // must give one key.
    EXPECT_EQ(NameSortKey("\xC9meraude"), NameSortKey("\xC3\x89meraude"));
    EXPECT_LT(NameSortKey("ember"), NameSortKey("\xC9meraude"));
    // By raw bytes C9 would come after Z, which is 5A; the order holds only if the byte is decoded
    // first.
    EXPECT_LT(NameSortKey("\xC9meraude"), NameSortKey("Zephyr"));
}

} // namespace
} // namespace skarnel
