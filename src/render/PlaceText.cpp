// Decoding of place names: strict UTF-8 with a Windows-1252 fallback for older databases; the
// order in which names are listed, and a whole list put in it.
#include "render/PlaceText.h"

#include "platform/Utf8.h"

#include <QChar>
#include <QList>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace skarnel {

QString DecodeName(std::string_view bytes) {
    const std::string text = Utf8OrWindows1252(bytes);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

namespace {

// Weight classes of the base level: blanks and controls, punctuation, symbols, digits, letters,
// then what Unicode leaves unassigned. Each character of the base level is its class's byte and
// then its code point in UTF-8: UTF-8 keeps the order of code points and no character's bytes
// begin another's, so byte order is class order, then code-point order. The zero byte that ends
// the base level is below every class, so a shorter base sorts first.
enum WeightClass : char { Blank = 1, Punctuation, Symbol, Digit, Letter, Unassigned };

bool IsMark(QChar::Category category) {
    return category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
           category == QChar::Mark_Enclosing;
}

WeightClass ClassOf(QChar::Category category) {
    switch (category) {
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Other_Control:
    case QChar::Other_Format:
        return Blank;
    case QChar::Punctuation_Connector:
    case QChar::Punctuation_Dash:
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other:
        return Punctuation;
    case QChar::Symbol_Math:
    case QChar::Symbol_Currency:
    case QChar::Symbol_Modifier:
    case QChar::Symbol_Other:
        return Symbol;
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return Digit;
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
        return Unassigned;
    default:
        return Letter;
    }
}

constexpr char LevelEnd = 0;

void AppendWeight(std::string& key, char32_t cp) {
    key += static_cast<char>(ClassOf(QChar::category(cp)));
    AppendUtf8(key, cp);
}

// Letters that no decomposition takes back to a base letter, and the typographic forms of the
// apostrophe, quotes and dashes, read as the plain characters people type (case already folded).
void AppendBase(std::string& key, char32_t cp) {
    switch (cp) {
    case U'\u00DF': // sharp s
        AppendWeight(key, U's');
        return AppendWeight(key, U's');
    case U'\u00E6': // ae
        AppendWeight(key, U'a');
        return AppendWeight(key, U'e');
    case U'\u0153': // oe
        AppendWeight(key, U'o');
        return AppendWeight(key, U'e');
    case U'\u00FE': // thorn
        AppendWeight(key, U't');
        return AppendWeight(key, U'h');
    case U'\u00F8': // o with stroke
        return AppendWeight(key, U'o');
    case U'\u00F0': // eth
    case U'\u0111': // d with stroke
        return AppendWeight(key, U'd');
    case U'\u0127': // h with stroke
        return AppendWeight(key, U'h');
    case U'\u0131': // dotless i
        return AppendWeight(key, U'i');
    case U'\u0142': // l with stroke
        return AppendWeight(key, U'l');
    case U'\u0167': // t with stroke
        return AppendWeight(key, U't');
    case U'\u2018':
    case U'\u2019':
    case U'\u201B':
    case U'\u2032':
        return AppendWeight(key, U'\'');
    case U'\u201C':
    case U'\u201D':
    case U'\u201E':
        return AppendWeight(key, U'"');
    case U'\u2010':
    case U'\u2011':
    case U'\u2012':
    case U'\u2013':
    case U'\u2014':
    case U'\u2015':
        return AppendWeight(key, U'-');
    default:
        return AppendWeight(key, cp);
    }
}

// The class of each ASCII character, looked up once.
const std::array<char, 128>& AsciiClasses() {
    static const std::array<char, 128> classes = [] {
        std::array<char, 128> table{};
        for (char32_t c = 0; c < 128; ++c)
            table[c] = ClassOf(QChar::category(c));
        return table;
    }();
    return classes;
}

// Unicode's own tables (decomposition, case folding, categories) rather than the locale's
// collation: the order is the same on every machine and under every LANG, C.UTF-8 included.
void AppendLevels(const QString& shown, std::string& base, std::string& accents) {
    // Compatibility decomposition puts ligatures, full-width and other variant forms with their
    // plain letters; dropping the marks then leaves the base letters. Decomposing before folding
    // lets the fold see the bare letter (capital I with dot above folds as I and a dot).
    const QString decomposed = shown.normalized(QString::NormalizationForm_D).toCaseFolded();
    for (const char32_t cp : decomposed.normalized(QString::NormalizationForm_KD).toUcs4())
        if (!IsMark(QChar::category(cp))) AppendBase(base, cp);
    // The accents level: the folded text itself, marks kept.
    for (const char32_t cp : decomposed.normalized(QString::NormalizationForm_D).toUcs4())
        AppendUtf8(accents, cp);
}

// The characters below it have both levels of their key looked up: none of them is a mark, and
// each one's decomposition begins with a character that is not, so the marks a character brings
// are never put in order with the next one's and a name's key is its characters' keys one after
// another.
constexpr char32_t TabledEnd = 0x0180; // ASCII, Latin-1 and Latin Extended-A

struct TCharKey {
    std::string Base, Accents;
};

const std::array<TCharKey, TabledEnd>& CharKeys() {
    static const std::array<TCharKey, TabledEnd> keys = [] {
        std::array<TCharKey, TabledEnd> table;
        for (char32_t cp = 0; cp < TabledEnd; ++cp)
            AppendLevels(QString(QChar(static_cast<char16_t>(cp))), table[cp].Base, table[cp].Accents);
        return table;
    }();
    return keys;
}

// The code points of valid UTF-8, or false at the first one not below TabledEnd.
bool TabledCodePoints(std::string_view utf8, std::vector<char32_t>& out) {
    while (!utf8.empty()) {
        const TUtf8Sequence sequence = FirstUtf8Sequence(utf8);
        // Length 0 cannot happen on valid text; the untabled road takes whatever it is.
        if (sequence.Length == 0 || sequence.Code >= TabledEnd) return false;
        out.push_back(sequence.Code);
        utf8.remove_prefix(sequence.Length);
    }
    return true;
}

} // namespace

std::string TextSortKey(const QString& shown) {
    std::string key, accents;
    AppendLevels(shown, key, accents);
    key += LevelEnd;
    key += accents;
    return key;
}

std::string NameSortKey(std::string_view bytes) {
    const bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char c) { return (c & 0x80) == 0; });
    if (!ascii) {
        // Most other names are Latin letters with accents: their characters' keys from the table.
        const std::string utf8 = Utf8OrWindows1252(bytes);
        std::vector<char32_t> text;
        text.reserve(utf8.size());
        if (!TabledCodePoints(utf8, text)) return TextSortKey(DecodeName(bytes));
        const std::array<TCharKey, TabledEnd>& keys = CharKeys();
        std::string key;
        key.reserve(4 * text.size() + 1);
        for (const char32_t cp : text)
            key += keys[cp].Base;
        key += LevelEnd;
        for (const char32_t cp : text)
            key += keys[cp].Accents;
        return key;
    }
    // Most names: nothing to decode or decompose, and folding is the ASCII lower case. The same
    // key as above, sooner.
    const std::array<char, 128>& classes = AsciiClasses();
    std::string key(3 * bytes.size() + 1, LevelEnd);
    std::size_t at = 0;
    for (const char c : bytes) {
        const char folded = c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
        key[at++] = classes[static_cast<unsigned char>(folded)];
        key[at++] = folded;
    }
    ++at; // the level's end
    for (const char c : bytes)
        key[at++] = c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
    return key;
}

TSortedNames SortNames(std::vector<std::string> names) {
    // Every name with its key; the keys share one buffer.
    struct Entry {
        std::size_t offset, length, from;
    };
    std::vector<Entry> entries;
    entries.reserve(names.size());
    std::string keys;
    for (const std::string& bytes : names) {
        const std::string key = NameSortKey(bytes);
        entries.push_back({keys.size(), key.size(), entries.size()});
        keys += key;
    }
    // Equal keys in the order the names came.
    const auto keyOf = [&](const Entry& e) { return std::string_view(keys).substr(e.offset, e.length); };
    std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
        const int order = keyOf(a).compare(keyOf(b));
        return order != 0 ? order < 0 : a.from < b.from;
    });

    TSortedNames sorted;
    sorted.Names.reserve(entries.size());
    sorted.Keys.reserve(keys.size());
    sorted.KeyEnds.reserve(entries.size());
    for (const Entry& e : entries) {
        sorted.Names.push_back(std::move(names[e.from]));
        sorted.Keys += keyOf(e);
        sorted.KeyEnds.push_back(sorted.Keys.size());
    }
    return sorted;
}

} // namespace skarnel
