// Escaped one-line messages on standard error.
#include "platform/Messages.h"

#include "platform/Utf8.h"

#include <cstdint>
#include <cstdio>

namespace skarnel {

namespace {

void AppendHex(std::string& out, std::uint8_t byte) {
    // Two digits for each byte, high half first: 0x1B becomes \x1b.
    constexpr char Digits[] = "0123456789abcdef";
    out += "\\x";
    out += Digits[byte >> 4];
    out += Digits[byte & 15];
}

} // namespace

std::string EscapeControls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const auto byte = static_cast<std::uint8_t>(text[0]);
        std::size_t taken = 1;
        switch (byte) {
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        // Doubled, so that a backslash and an n in a name cannot be read as an escaped line feed.
        case '\\':
            out += "\\\\";
            break;
        default:
            if (byte < 0x20 || byte == 0x7F) {
                AppendHex(out, byte);
            } else if (byte < 0x80) {
                out += static_cast<char>(byte);
            } else {
                const TUtf8Sequence sequence = FirstUtf8Sequence(text);
                taken = sequence.Length;
                // U+0085 arrives as C2 85 and leaves as \xc2\x85, each of its bytes escaped.
                if (taken == 0 || sequence.Code < 0xA0) {
                    // Not UTF-8, or a C1 control (U+0080..U+009F) that some terminals obey.
                    taken = taken == 0 ? 1 : taken;
                    for (std::size_t i = 0; i < taken; ++i)
                        AppendHex(out, static_cast<std::uint8_t>(text[i]));
                } else {
                    out.append(text.substr(0, taken));
                }
            }
            break;
        }
        text.remove_prefix(taken);
    }
    return out;
}

namespace {
// The innermost holder alive on this thread, null when lines go straight to standard error.
thread_local TErrorLinesHeld* HeldOnThisThread = nullptr;
} // namespace

void PrintErrorLine(std::string_view message) {
    const std::string line = "skarnel: " + EscapeControls(message) + "\n";
    if (HeldOnThisThread) {
        // Only the innermost holder gets the line, already prefixed and escaped, so
        // WriteErrorLines must not escape it again.
        HeldOnThisThread->FLines += line;
        return;
    }
    WriteErrorLines(line);
}

void WriteErrorLines(std::string_view lines) {
    if (lines.empty()) return;
    std::fwrite(lines.data(), 1, lines.size(), stderr);
    std::fflush(stderr);
}

TErrorLinesHeld::TErrorLinesHeld() : FPrevious(HeldOnThisThread) {
    HeldOnThisThread = this;
}

// Holders must end in the reverse order of their making, on the thread that made them, for the
// right one to be restored. Lines not taken by then are lost: they pass neither to the outer
// holder nor to standard error.
TErrorLinesHeld::~TErrorLinesHeld() {
    HeldOnThisThread = FPrevious;
}

} // namespace skarnel
