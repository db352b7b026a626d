// The place database reader, its text-mode line reads and the decoding of names.
#include "locations/LocationReader.h"
#include "platform/Exceptions.h"
#include "platform/TextFile.h"
#include "platform/Utf8.h"
#include "render/PlaceText.h"

#include "GTestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace skarnel {
namespace {

using test::CaseName;

// ---- Line reads -------------------------------------------------------------------------------

struct Read {
    TTextReader::ReadResult result;
    std::string line;
    // Two reads are equal only when both the result and the text match, so a table row also pins
    // down whether a piece came back as Line or LastLine. The vector comparisons in the tests rely
    // on this operator.
    friend bool operator==(const Read&, const Read&) = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it when a comparison of reads fails.
// Text is cut after 20 characters but the full length is printed, so 253 and 254 equal letters can
// still be told apart: Line(253 chars: "aaaaaaaaaaaaaaaaaaaa...").
void PrintTo(const Read& r, std::ostream* os) {
    // Indexed by the numeric value of the result, so the order here has to follow the order of the
    // ReadResult enumerators. A new enumerator needs an entry too, or the lookup runs past the
    // array.
    static const char* const names[] = {"Line", "LastLine", "EndOfData"};
    *os << names[static_cast<int>(r.result)] << "(" << r.line.size() << " chars: \"" << r.line.substr(0, 20)
        << (r.line.size() > 20 ? "...\")" : "\")");
}

// Short names that keep the case tables readable. In those tables Line is a piece closed by a line
// feed or by the 254-character limit, and LastLine is a non-empty piece closed by the end of the
// data or a Ctrl-Z.
constexpr auto Line = TTextReader::ReadResult::Line;
constexpr auto LastLine = TTextReader::ReadResult::LastLine;
constexpr auto EndOfData = TTextReader::ReadResult::EndOfData;

struct TextCase {
    const char* desc;
    std::string bytes;
    std::vector<Read> reads; // up to and including the first EndOfData
};

// The same table runs through several test bodies: the bytes given whole, streamed in blocks, and
// read into one reused string. A row added for one of them must therefore hold for all.
class TextReaderReads : public testing::TestWithParam<TextCase> {
protected:
    // The reader's results up to the first EndOfData (a few more reads than the case expects at
    // the most), each read into a fresh string, or into `reused` when one is given.
    std::vector<Read> ReadPieces(TTextReader& reader, std::string* reused = nullptr) const {
        std::vector<Read> got;
        // The bound keeps a reader that never reports EndOfData from looping forever. The three
        // spare reads let surplus pieces show up in the failure message: a case expecting 1 read
        // makes at most 4.
        for (std::size_t i = 0; i < GetParam().reads.size() + 3; ++i) {
            // A marker value: if a read reports a line without writing to the string, this text
            // lands in the results and the comparison fails.
            std::string fresh = "<untouched>";
            std::string& line = reused ? *reused : fresh;
            const auto result = reader.ReadLine(line);
            // EndOfData does not touch the string, so its leftover content is replaced by the
            // empty text the tables expect. For the other results the line is copied, which
            // matters with a reused string that the next read overwrites.
            got.push_back({result, result == EndOfData ? "" : line});
            if (result == EndOfData) break;
        }
        return got;
    }
};

TEST_P(TextReaderReads, PiecesInOrder) {
    TTextReader reader(GetParam().bytes);
    EXPECT_EQ(ReadPieces(reader), GetParam().reads);
}

// Lengths on both sides of the limit. With 253 characters the line feed is the 254th character and
// closes the line. With 254 the piece is already full, so the line feed is left over and comes
// back as an empty line of its own.
const std::string S253(253, 'a');
const std::string S254(254, 'b');

// The 600-character line comes back as 254 + 254 + 92, and the line feed closes the third piece.
// Carriage returns vanish wherever they stand and take no room in the limit. The literals after
// \x1A are split because a following "a" or "c" would otherwise be taken as another hexadecimal
// digit of the escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextReaderReads,
    testing::Values(TextCase{"empty", "", {{EndOfData, ""}}},
                    TextCase{"lf lines", "a\nb\n", {{Line, "a"}, {Line, "b"}, {EndOfData, ""}}},
                    TextCase{"last line without lf", "a\nb", {{Line, "a"}, {LastLine, "b"}, {EndOfData, ""}}},
                    TextCase{"crlf same as lf", "a\r\nb\r\n", {{Line, "a"}, {Line, "b"}, {EndOfData, ""}}},
                    TextCase{"cr dropped inside a line", "a\rb\r\r\n", {{Line, "ab"}, {EndOfData, ""}}},
                    TextCase{"only carriage returns", "\r\r\r", {{EndOfData, ""}}},
                    TextCase{"empty lines", "\n\r\n", {{Line, ""}, {Line, ""}, {EndOfData, ""}}},
                    TextCase{"ctrl-z ends the data",
                             "a\nb\x1A"
                             "c\n",
                             {{Line, "a"}, {LastLine, "b"}, {EndOfData, ""}}},
                    TextCase{"ctrl-z first",
                             "\x1A"
                             "a\n",
                             {{EndOfData, ""}}},
                    TextCase{"253 chars and lf is one line", S253 + "\n", {{Line, S253}, {EndOfData, ""}}},
                    TextCase{"254 chars and lf is a line and an empty line",
                             S254 + "\n",
                             {{Line, S254}, {Line, ""}, {EndOfData, ""}}},
                    TextCase{"254 chars at the end stop at the limit", S254, {{Line, S254}, {EndOfData, ""}}},
                    TextCase{
                        "255 chars at the end", S254 + "z", {{Line, S254}, {LastLine, "z"}, {EndOfData, ""}}},
                    TextCase{"long line in 254-char pieces",
                             std::string(600, 'c') + "\nd\n",
                             {{Line, std::string(254, 'c')},
                              {Line, std::string(254, 'c')},
                              {Line, std::string(92, 'c')},
                              {Line, "d"},
                              {EndOfData, ""}}},
                    TextCase{"carriage returns do not count toward the limit",
                             "\r" + S253 + "\r\r\n",
                             {{Line, S253}, {EndOfData, ""}}}),
    CaseName);

// A stream handing out `bytes` `block` bytes at a time; counts what was asked of it.
struct BlockSource {
    std::string bytes;
    // Upper bound for one call; the last block may be shorter.
    std::size_t block;
    std::size_t pos = 0;
    // Counts every call, including those that return 0 at the end.
    int calls = 0;
    TTextReader::Source Get() {
        // The lambda holds a pointer to this object, so the object must stay in place and outlive
        // the reader. The tests declare the source before the reader for that reason.
        return [this](char* buffer, std::size_t size) {
            ++calls;
            // Limited by the room in the buffer, the block size and what is left. Once everything
            // is handed out the last term is 0, and returning 0 tells the reader that the data has
            // ended. Four bytes with a block of 3 give 3, 1, 0.
            const std::size_t n = std::min({size, block, bytes.size() - pos});
            bytes.copy(buffer, n, pos);
            pos += n;
            return n;
        };
    }
};

// The same reads, block boundaries anywhere (inside a CR LF, at the 254-character limit).
TEST_P(TextReaderReads, StreamedInBlocksAlike) {
    // A block of 1 separates every CR from its LF, 2 and 3 shift the boundaries through the short
    // cases, and 254 puts a boundary exactly where a full piece ends.
    for (const std::size_t block :
         {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{254}, TTextReader::BlockBytes}) {
        // Adds the block size to any failure message, since the case name alone does not tell
        // which pass failed.
        SCOPED_TRACE(block);
        // A new source for each pass, because the position only moves forward.
        BlockSource source{GetParam().bytes, block};
        TTextReader reader(source.Get());
        EXPECT_EQ(ReadPieces(reader), GetParam().reads);
    }
}

// One string taking every read, as the database reader's do: each read gives its own piece, never
// what a longer one before it left behind.
TEST_P(TextReaderReads, OneStringForEveryRead) {
    for (const std::size_t block : {std::size_t{1}, std::size_t{3}, TTextReader::BlockBytes}) {
        SCOPED_TRACE(block);
        BlockSource source{GetParam().bytes, block};
        TTextReader reader(source.Get());
        // Longer than the 254 characters a piece can have, so any piece that fails to shorten the
        // string leaves visible "#" characters behind it.
        std::string line(300, '#');
        EXPECT_EQ(ReadPieces(reader, &line), GetParam().reads);
    }
}

// Nothing after a Ctrl-Z is read: the stream is not asked again once its block held one.
TEST(TextReader, StreamIsNotReadPastCtrlZ) {
    // With blocks of 4 the first one is exactly "a", LF, "b", Ctrl-Z. The thousand characters
    // behind it would be delivered only by a second call.
    BlockSource source{"a\nb\x1A" + std::string(1000, 'c'), 4};
    TTextReader reader(source.Get());
    std::string line;
    EXPECT_EQ(reader.ReadLine(line), Line);
    EXPECT_EQ(reader.ReadLine(line), LastLine);
    EXPECT_EQ(reader.ReadLine(line), EndOfData);
    // Neither finishing "b" nor reporting EndOfData may ask the stream again, so the count stays
    // at the one call that fetched the first block.
    EXPECT_EQ(source.calls, 1);
}

TEST(TextReader, EndOfDataLeavesLineAlone) {
    TTextReader reader("x\n");
    std::string line;
    ASSERT_EQ(reader.ReadLine(line), Line);
    // Replaces the "x" from the first read, so that both clearing the string and writing to it at
    // the end of the data would be noticed.
    line = "kept";
    EXPECT_EQ(reader.ReadLine(line), EndOfData);
    EXPECT_EQ(line, "kept");
}

// ---- Database records -------------------------------------------------------------------------

// One record with six-character prefixes before every value.
std::string Record(const std::string& name, const std::string& tier, const std::string& coords,
                   const std::string& marker = "[loc]") {
    // Seven lines follow the marker: the name is the first, the tier the fourth and the
    // coordinates the seventh. The lines between are filler found by position only. "Pos:  " has
    // two spaces to reach the six characters of "Name: " and "Tier: ".
    return marker + "\nName: " + name + "\nline 2\nline 3\nTier: " + tier +
           "\nline 5\nline 6\nPos:  " + coords + "\n";
}

struct Outcome {
    std::vector<std::string> events; // "N:<name>" per onName, "R:<name>|tier|x|y" per onRecord
    std::string error;               // the EConvertError's message, empty when reading finished
};

// `input`: the database's bytes, or a reader of them.
template <class Input> Outcome ReadAll(Input&& input) {
    // Lives outside the try block, so events gathered before a failure are returned together with
    // its message.
    Outcome out;
    try {
        // Forwarding passes a reader on by reference, while the bytes go in as a string; both
        // overloads are thus checked through the same code.
        ReadLocationDatabase(
            std::forward<Input>(input), [&](const std::string& name) { out.events.push_back("N:" + name); },
            [&](Location&& r) {
                out.events.push_back("R:" + r.Name + "|" + std::to_string(r.Tier) + "|" +
                                     std::to_string(r.X) + "|" + std::to_string(r.Y));
            });
    } catch (const EConvertError& e) {
        // Only conversion errors become part of the outcome. Any other exception leaves ReadAll
        // and fails the test that called it.
        out.error = e.what();
    }
    return out;
}

struct DatabaseCase {
    const char* desc;
    std::string bytes;
    std::vector<std::string> events;
    std::string error;
};

// Each row is run twice, once from a string and once from a stream, with the same expected events
// and error.
class LocationReaderRecords : public testing::TestWithParam<DatabaseCase> {};

TEST_P(LocationReaderRecords, DeliversInOrder) {
    const Outcome got = ReadAll(GetParam().bytes);
    EXPECT_EQ(got.events, GetParam().events);
    // An empty expected message also asserts that no conversion error occurred, so the rows for
    // skipped or cut-short data prove that these end quietly.
    EXPECT_EQ(got.error, GetParam().error);
}

// The prefix counts toward the limit: 6 + 247 = 253 characters fit on one line with the line feed,
// while 6 + 248 = 254 in the next constant fill a piece and leave an empty line behind.
const std::string Long253 = "Name: " + std::string(247, 'n');
const std::string Long254 = "Name: " + std::string(248, 'n');
// Every line carries its own number, so the result shows which lines were used. After a
// 253-character name the fourth and seventh lines are "Tier: 3" and "Pos:  3,3". The extra empty
// line after 254 characters pushes everything down by one, giving tier 2 and 2,2.
const std::string ShiftTail = "\nTier: 1\nTier: 2\nTier: 3\nPos:  1,1\nPos:  2,2\nPos:  3,3\nPos:  4,4\n";

// A marker is any line containing lowercase "loc", looked for only outside a record. The name is
// delivered once all seven lines are there but before the numbers are converted: a cut-short
// record yields no "N:" event, a bad tier yields one without its "R:". Data may end on the seventh
// line, not on the sixth or on the marker. Coordinates split at the last comma, so "1,234,567"
// gives X "1,234", which is rejected. Numbers may have a leading space but no trailing one.
INSTANTIATE_TEST_SUITE_P(
    Cases, LocationReaderRecords,
    testing::Values(
        DatabaseCase{"empty data", "", {}, ""},
        DatabaseCase{"no marker anywhere", "header\nName: Quill\nTier: 0\nPos:  1,2\n", {}, ""},
        DatabaseCase{"one record",
                     Record("Orrisby", "0", "-23000,41500"),
                     {"N:Orrisby", "R:Orrisby|0|-23000|41500"},
                     ""},
        DatabaseCase{"text before and between records is skipped",
                     "comment\n\n" + Record("A", "1", "1,2") + "junk\n" + Record("B", "2", "3,4"),
                     {"N:A", "R:A|1|1|2", "N:B", "R:B|2|3|4"},
                     ""},
        DatabaseCase{"block contains loc",
                     Record("Emberholt", "2", "5,6", "--- block ---"),
                     {"N:Emberholt", "R:Emberholt|2|5|6"},
                     ""},
        DatabaseCase{
            "Location with a capital L is no marker", Record("Emberholt", "2", "5,6", "Location"), {}, ""},
        DatabaseCase{"LOC is no marker", Record("Emberholt", "2", "5,6", "LOC"), {}, ""},
        DatabaseCase{"a name holding loc is a name, the search resumes after the body",
                     Record("Thornby loc", "1", "7,8") + Record("Next", "0", "9,10"),
                     {"N:Thornby loc", "R:Thornby loc|1|7|8", "N:Next", "R:Next|0|9|10"},
                     ""},
        DatabaseCase{"two markers in a row: the second is the name line",
                     "loc\n<loc> Quill\nx\nx\nTier: 1\nx\nx\nPos:  10,20\n",
                     {"N:Quill", "R:Quill|1|10|20"},
                     ""},
        DatabaseCase{"name line of six characters gives an empty name",
                     "loc\nName: \nx\nx\nTier: 0\nx\nx\nPos:  1,2\n",
                     {"N:", "R:|0|1|2"},
                     ""},
        DatabaseCase{"short name line gives an empty name",
                     "loc\nab\nx\nx\nTier: 0\nx\nx\nPos:  1,2\n",
                     {"N:", "R:|0|1|2"},
                     ""},
        DatabaseCase{"name kept untrimmed",
                     Record("  Fennow  ", "3", "1,2"),
                     {"N:  Fennow  ", "R:  Fennow  |3|1|2"},
                     ""},
        DatabaseCase{"equal names both kept",
                     Record("Fort", "1", "1,1") + Record("Fort", "2", "2,2"),
                     {"N:Fort", "R:Fort|1|1|1", "N:Fort", "R:Fort|2|2|2"},
                     ""},
        DatabaseCase{"space after the comma leads Y",
                     Record("Orr", "4", "-23000, 41500"),
                     {"N:Orr", "R:Orr|4|-23000|41500"},
                     ""},
        DatabaseCase{
            "leading space before the tier", Record("Orr", " 3", "1,2"), {"N:Orr", "R:Orr|3|1|2"}, ""},
        DatabaseCase{"negative and hexadecimal numbers",
                     Record("Hex", "-1", "$1F,0x1f"),
                     {"N:Hex", "R:Hex|-1|31|31"},
                     ""},
        DatabaseCase{"ctrl-z ends the data",
                     Record("A", "0", "1,2") + "\x1A" + Record("B", "0", "3,4"),
                     {"N:A", "R:A|0|1|2"},
                     ""},
        DatabaseCase{"253-char name line is one line",
                     "loc\n" + Long253 + ShiftTail,
                     {"N:" + std::string(247, 'n'), "R:" + std::string(247, 'n') + "|3|3|3"},
                     ""},
        DatabaseCase{"254-char name line adds an empty line that shifts the body",
                     "loc\n" + Long254 + ShiftTail,
                     {"N:" + std::string(248, 'n'), "R:" + std::string(248, 'n') + "|2|2|2"},
                     ""},
        DatabaseCase{"a later piece of a long line can be a marker",
                     std::string(254, '-') + Record("Piece", "0", "1,2", "loc"),
                     {"N:Piece", "R:Piece|0|1|2"},
                     ""},
        DatabaseCase{"last coordinate line without lf completes the record",
                     Record("A", "0", "1,2") + "loc\nName: B\nx\nx\nTier: 1\nx\nx\nPos:  -5,678",
                     {"N:A", "R:A|0|1|2", "N:B", "R:B|1|-5|678"},
                     ""},
        DatabaseCase{"record cut short is dropped whole",
                     Record("A", "0", "1,2") + "loc\nName: B\nx\nx\nTier: 1\n",
                     {"N:A", "R:A|0|1|2"},
                     ""},
        DatabaseCase{"record whose sixth line ends the data is dropped",
                     Record("A", "0", "1,2") + "loc\nName: B\nx\nx\nTier: 1\nx\nx",
                     {"N:A", "R:A|0|1|2"},
                     ""},
        DatabaseCase{"last marker line without lf is not examined",
                     Record("A", "0", "1,2") + "loc",
                     {"N:A", "R:A|0|1|2"},
                     ""},
        // Failures: records before survive, the failing name has been delivered, nothing after is read.
        DatabaseCase{"bad tier stops reading",
                     Record("A", "0", "1,2") + Record("B", "x", "3,4") + Record("C", "0", "5,6"),
                     {"N:A", "R:A|0|1|2", "N:B"},
                     "'x' is not a valid integer value"},
        DatabaseCase{"trailing space after the tier",
                     Record("B", "3 ", "3,4"),
                     {"N:B"},
                     "'3 ' is not a valid integer value"},
        DatabaseCase{"empty tier", Record("B", "", "3,4"), {"N:B"}, "'' is not a valid integer value"},
        DatabaseCase{"split at the last comma rejects X",
                     Record("B", "1", "1,234,567"),
                     {"N:B"},
                     "'1,234' is not a valid integer value"},
        DatabaseCase{
            "no comma leaves X empty", Record("B", "1", "1234"), {"N:B"}, "'' is not a valid integer value"},
        DatabaseCase{"comma among the first seven characters leaves X empty",
                     "loc\nName: B\nx\nx\nTier: 1\nx\nx\nPos:  ,5\n",
                     {"N:B"},
                     "'' is not a valid integer value"},
        DatabaseCase{
            "bad Y after a good X", Record("B", "1", "12,y"), {"N:B"}, "'y' is not a valid integer value"},
        DatabaseCase{"carriage return is no part of a rejected value",
                     "loc\r\nName: B\r\nx\r\nx\r\nTier: 3 \r\nx\r\nx\r\nPos:  1,2\r\n",
                     {"N:B"},
                     "'3 ' is not a valid integer value"}),
    CaseName);

// The database read from a stream in small blocks gives the same records and the same error.
TEST_P(LocationReaderRecords, StreamedInBlocksAlike) {
    // Blocks of 1 and 7 cut through markers, prefixes and numbers, which must not change what is
    // found.
    for (const std::size_t block : {std::size_t{1}, std::size_t{7}, TTextReader::BlockBytes}) {
        SCOPED_TRACE(block);
        BlockSource source{GetParam().bytes, block};
        TTextReader reader(source.Get());
        const Outcome got = ReadAll(reader);
        EXPECT_EQ(got.events, GetParam().events);
        EXPECT_EQ(got.error, GetParam().error);
    }
}

// A stream that fails (a read error, a file past its limit) stops the reading as a bad number
// does: the records before it are delivered, its exception leaves.
TEST(LocationReader, StreamFailureLeavesAfterTheRecordsBefore) {
    const std::string two = Record("A", "0", "1,2") + Record("B", "1", "3,4");
    std::size_t pos = 0;
    TTextReader reader([&](char* buffer, std::size_t size) -> std::size_t {
        // Thrown in place of the 0 that would mean a normal end, and only after both records were
        // handed out completely. The reader gets here because it goes on looking for another
        // marker after the second record.
        if (pos == two.size()) throw EFOpenError("File mwmain.gdb is larger than 256 MiB");
        const std::size_t n = std::min(size, two.size() - pos);
        two.copy(buffer, n, pos);
        pos += n;
        return n;
    });
    // Declared outside the macro so the names delivered before the exception can still be checked
    // after it.
    std::vector<std::string> names;
    EXPECT_THROW(ReadLocationDatabase(
                     reader, [&](const std::string& name) { names.push_back(name); }, [](Location&&) {}),
                 EFOpenError);
    EXPECT_EQ(names, (std::vector<std::string>{"A", "B"}));
}

TEST(LocationReader, CrLfGivesTheSameRecordsAsLf) {
    // Mixes skipped text, an empty line, a space before Y and a failing tier, so that line endings
    // are compared on each of these paths. A carriage return kept in the last record's tier would
    // show up in the error message.
    const std::string lf = "title line\n" + Record("Quill", "0", "30000,-80000") + "\n" +
                           Record("Quenbury", "2", "0, 0") + Record("Bad", "z", "1,1");
    std::string crlf;
    for (const char c : lf)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    const Outcome a = ReadAll(lf), b = ReadAll(crlf);
    EXPECT_EQ(a.events, b.events);
    EXPECT_EQ(a.error, b.error);
    // Guards against two results that agree only because both are empty. The five are name and
    // record for Quill and Quenbury, then the name alone for Bad, whose tier "z" fails.
    EXPECT_EQ(a.events.size(), 5u);
}

// ---- Names ------------------------------------------------------------------------------------

struct NameCase {
    const char* desc;
    std::string bytes;
    // Expected text in UTF-16 units, so a character above U+FFFF such as U+1F600 takes two of
    // them.
    std::u16string text;
};

class DecodeNames : public testing::TestWithParam<NameCase> {};

TEST_P(DecodeNames, AsShown) {
    const QString got = DecodeName(GetParam().bytes);
    // The length is passed explicitly, so the conversion does not depend on a terminating zero.
    const QString want =
        QString::fromUtf16(GetParam().text.data(), static_cast<qsizetype>(GetParam().text.size()));
    EXPECT_EQ(got.toStdU16String(), want.toStdU16String());
    // The UTF-8 form used in messages agrees with the shown text.
    EXPECT_EQ(Utf8OrWindows1252(GetParam().bytes), want.toStdString());
}

// The choice is made for the whole name: if any part is not valid UTF-8, every byte is read as one
// Windows-1252 character. "ab" followed by E2 82 lacks a third byte, so it becomes "ab", U+00E2,
// U+201A. Overlong forms, surrogates and values beyond U+10FFFF count as invalid as well. The five
// bytes Windows-1252 leaves undefined map to the code point of the same number, so 81 becomes
// U+0081 and no byte is lost.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeNames,
    testing::Values(NameCase{"empty", "", u""}, NameCase{"ascii", "Orr'vane", u"Orr'vane"},
                    NameCase{"utf8 two bytes", "Caf\xC3\xA9", u"Caf\u00E9"},
                    NameCase{"utf8 three bytes", "\xE2\x80\x9CQuill\xE2\x80\x9D", u"\u201CQuill\u201D"},
                    NameCase{"utf8 four bytes", "\xF0\x9F\x98\x80", u"\U0001F600"},
                    NameCase{"utf8 largest code point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
                    NameCase{"cp1252 quotes",
                             "\x93"
                             "Orr\x94",
                             u"\u201COrr\u201D"},
                    NameCase{"cp1252 e acute", "Caf\xE9", u"Caf\u00E9"},
                    NameCase{"cp1252 euro and trademark", "\x80\x99", u"\u20AC\u2122"},
                    NameCase{"cp1252 undefined bytes keep their number", "\x81\x8D\x8F\x90\x9D",
                             u"\u0081\u008D\u008F\u0090\u009D"},
                    NameCase{"overlong slash is not utf8", "\xC0\xAF", u"\u00C0\u00AF"},
                    NameCase{"overlong three-byte is not utf8", "\xE0\x80\xAF", u"\u00E0\u20AC\u00AF"},
                    NameCase{"surrogate is not utf8", "\xED\xA0\x80", u"\u00ED\u00A0\u20AC"},
                    NameCase{"beyond U+10FFFF is not utf8", "\xF4\x90\x80\x80", u"\u00F4\u0090\u20AC\u20AC"},
                    NameCase{"truncated sequence is not utf8", "ab\xE2\x82", u"ab\u00E2\u201A"},
                    NameCase{"lone continuation byte is not utf8", "a\xA9", u"a\u00A9"}),
    CaseName);

} // namespace
} // namespace skarnel
