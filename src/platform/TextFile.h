// Line reading of a text file in the manner of the run-time library's buffered text files.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace skarnel {

// Text mode over bytes held in memory: carriage returns are dropped, a Ctrl-Z byte ends the data.
// A read takes one line but never more than MaxRead characters counting its line feed, so a
// longer line arrives as several pieces, each a line of its own.
class TTextReader {
public:
    static constexpr std::size_t MaxRead = 254;

    explicit TTextReader(std::string_view bytes);

    enum class ReadResult {
        Line,      // a piece that ended at a line feed or at the length limit
        LastLine,  // the data ended during this read (a last line without a line feed)
        EndOfData, // nothing was left to read; `line` is left as it was
    };
    // `line` receives the text without its line feed.
    ReadResult ReadLine(std::string& line);
    bool AtEnd() const;

private:
    std::string_view FData;
    std::size_t FPos = 0;
};

} // namespace skarnel
