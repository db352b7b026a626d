// Line reading of a text file in the manner of the run-time library's buffered text files.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace skarnel {

// Text mode over bytes held in memory or read from a stream a block at a time: carriage returns
// are dropped, a Ctrl-Z byte ends the data (nothing after it is read). A read takes one line but
// never more than MaxRead characters counting its line feed, so a longer line arrives as several
// pieces, each a line of its own.
class TTextReader {
public:
    static constexpr std::size_t MaxRead = 254;

    // Fills `buffer` with up to `size` bytes and returns how many; 0 at the end of the data. It may
    // throw, and the exception leaves the read that asked.
    using Source = std::function<std::size_t(char* buffer, std::size_t size)>;
    static constexpr std::size_t BlockBytes = std::size_t{64} << 10;

    explicit TTextReader(std::string_view bytes);
    // Holds one block of the stream at a time.
    explicit TTextReader(Source source);

    enum class ReadResult {
        Line,      // a piece that ended at a line feed or at the length limit
        LastLine,  // the data ended during this read (a last line without a line feed)
        EndOfData, // nothing was left to read; `line` is left as it was
    };
    // `line` receives the text without its line feed.
    ReadResult ReadLine(std::string& line);

private:
    // Brings the next block of a stream into FData; false at the end of the data.
    bool Refill();

    std::string_view FData;
    std::size_t FPos = 0;
    Source FSource;
    std::vector<char> FBlock;
    bool FEnded = false;
};

} // namespace skarnel
