// Escaped one-line messages on standard error.
#include "platform/Messages.h"

#include <cstdint>
#include <cstdio>

namespace skarnel {

namespace {

// The length of the well-formed UTF-8 sequence at the start of `text` (0 when it is not one), and
// its code point.
std::size_t Utf8Sequence(std::string_view text, char32_t& code) {
    const auto lead = static_cast<std::uint8_t>(text[0]);
    std::size_t length = 0;
    char32_t minimum = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1Fu;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0Fu;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07u;
        minimum = 0x10000;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<std::uint8_t>(text[i]);
        if ((next & 0xC0u) != 0x80u) return 0;
        code = code << 6 | (next & 0x3Fu);
    }
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

void AppendHex(std::string& out, std::uint8_t byte) {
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
        case '\\':
            out += "\\\\";
            break;
        default:
            if (byte < 0x20 || byte == 0x7F) {
                AppendHex(out, byte);
            } else if (byte < 0x80) {
                out += static_cast<char>(byte);
            } else {
                char32_t code = 0;
                taken = Utf8Sequence(text, code);
                if (taken == 0 || code < 0xA0) {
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
thread_local TErrorLinesHeld* HeldOnThisThread = nullptr;
} // namespace

void PrintErrorLine(std::string_view message) {
    const std::string line = "skarnel: " + EscapeControls(message) + "\n";
    if (HeldOnThisThread) {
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

TErrorLinesHeld::~TErrorLinesHeld() {
    HeldOnThisThread = FPrevious;
}

} // namespace skarnel
