// Lines on standard error: one line per message, whatever a file or folder name holds.
#pragma once

#include <string>
#include <string_view>

namespace skarnel {

// The text with every character that could break the line or drive a terminal written as an
// escape: \n, \r, \t and \\ by name, other C0 and C1 control characters, DEL and bytes that are
// not UTF-8 as \xHH. Printable text, UTF-8 letters included, is kept as it is.
std::string EscapeControls(std::string_view text);

// Writes "skarnel: <message>" and a line feed to standard error in one call, the message escaped;
// held instead while a TErrorLinesHeld lives on the calling thread.
void PrintErrorLine(std::string_view message);

// Writes lines as they are (PrintErrorLine's, held) to standard error in one call.
void WriteErrorLines(std::string_view lines);

// While it lives, PrintErrorLine on this thread keeps its lines here instead of writing them: work
// done ahead of its time (or done for nothing, and dropped) says its lines when its result is
// taken, so the output is what the work done in its place would have printed.
class TErrorLinesHeld {
public:
    TErrorLinesHeld();
    ~TErrorLinesHeld();
    TErrorLinesHeld(const TErrorLinesHeld&) = delete;
    TErrorLinesHeld& operator=(const TErrorLinesHeld&) = delete;

    // The lines held so far, each ending in a line feed.
    const std::string& Lines() const { return FLines; }

private:
    friend void PrintErrorLine(std::string_view message);
    std::string FLines;
    TErrorLinesHeld* FPrevious;
};

} // namespace skarnel
