// TTextReader: text-mode line reads with the run-time library's per-read length limit.
#include "platform/TextFile.h"

#include <cstring>

namespace skarnel {

namespace {
constexpr char CarriageReturn = 13;
constexpr char EndOfFileMark = 26; // Ctrl-Z
} // namespace

TTextReader::TTextReader(std::string_view bytes) : FData(bytes), FEnded(true) {
    if (const auto mark = FData.find(EndOfFileMark); mark != std::string_view::npos)
        FData = FData.substr(0, mark);
}

TTextReader::TTextReader(Source source) : FSource(std::move(source)), FBlock(BlockBytes) {}

bool TTextReader::Refill() {
    while (!FEnded) {
        const std::size_t got = FSource(FBlock.data(), FBlock.size());
        if (got == 0) {
            FEnded = true;
            break;
        }
        FData = std::string_view(FBlock.data(), got);
        FPos = 0;
        if (const auto mark = FData.find(EndOfFileMark); mark != std::string_view::npos) {
            FData = FData.substr(0, mark);
            FEnded = true;
        }
        if (!FData.empty()) return true;
    }
    FData = {};
    FPos = 0;
    return false;
}

TTextReader::ReadResult TTextReader::ReadLine(std::string& line) {
    // Carriage returns are invisible: they neither end a piece nor count toward its length. The
    // piece goes straight into `line`, whose buffer serves line after line, once the read is sure to
    // give one.
    bool started = false;
    const auto start = [&] {
        if (!started) line.clear();
        started = true;
    };
    std::size_t taken = 0;
    while (FPos < FData.size() || Refill()) {
        // A run of ordinary characters at once, up to the limit: a database of hundreds of
        // megabytes is read at memory speed, not a character at a time.
        const std::string_view rest = FData.substr(FPos, MaxRead - taken);
        const char* const begin = rest.data();
        const char* const end = begin + rest.size();
        const char* stop = end;
        if (const void* feed = std::memchr(begin, '\n', rest.size())) stop = static_cast<const char*>(feed);
        if (const void* cr = std::memchr(begin, CarriageReturn, static_cast<std::size_t>(stop - begin)))
            stop = static_cast<const char*>(cr);
        const auto run = static_cast<std::size_t>(stop - begin);
        if (run > 0) {
            start();
            line.append(begin, run);
        }
        taken += run;
        FPos += run;
        if (taken == MaxRead) return ReadResult::Line;
        if (stop == end) continue; // the block ended
        const char c = FData[FPos++];
        if (c == CarriageReturn) continue;
        start(); // a line feed within the limit
        return ReadResult::Line;
    }
    if (taken == 0) return ReadResult::EndOfData;
    return ReadResult::LastLine;
}

} // namespace skarnel
