// TTextReader: text-mode line reads with the run-time library's per-read length limit.
#include "platform/TextFile.h"

namespace skarnel {

namespace {
constexpr char CarriageReturn = 13;
constexpr char EndOfFileMark = 26; // Ctrl-Z
} // namespace

TTextReader::TTextReader(std::string_view bytes) : FData(bytes) {
    if (const auto mark = FData.find(EndOfFileMark); mark != std::string_view::npos)
        FData = FData.substr(0, mark);
}

TTextReader::ReadResult TTextReader::ReadLine(std::string& line) {
    // Carriage returns are invisible: they neither end a piece nor count toward its length.
    std::string piece;
    std::size_t taken = 0;
    while (FPos < FData.size()) {
        const char c = FData[FPos++];
        if (c == CarriageReturn) continue;
        ++taken;
        if (c == '\n') {
            line = std::move(piece);
            return ReadResult::Line;
        }
        piece += c;
        if (taken == MaxRead) {
            line = std::move(piece);
            return ReadResult::Line;
        }
    }
    if (taken == 0) return ReadResult::EndOfData;
    line = std::move(piece);
    return ReadResult::LastLine;
}

bool TTextReader::AtEnd() const {
    for (std::size_t i = FPos; i < FData.size(); ++i)
        if (FData[i] != CarriageReturn) return false;
    return true;
}

} // namespace skarnel
