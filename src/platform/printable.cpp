/*
 * Makes outside names and texts safe to show by two rules. PrintableName decodes with DecodeUtf8At
 * and escapes each code point that Unprintable flags, and each invalid byte, for a terminal.
 * MaskControls goes unit by unit through MaskEach and swaps line-breaking characters for '?', so
 * the length stays the same. Neither keeps state between calls.
 */
#include "platform/printable.h"

#include <cstdio>

#include "platform/platform.h"
#include "platform/utf8.h"

namespace kes::platform {
namespace {

template <typename Char>
void MaskEach(std::basic_string<Char>& text, LineBreakers breakers) {
    const bool separators = breakers == LineBreakers::ControlsAndSeparators;
    for (Char& c : text) {
        const auto code = static_cast<char32_t>(c);
        if (code < 0x20 || code == 0x7F || (separators && (code == 0x2028 || code == 0x2029))) {
            c = Char('?');
        }
    }
}

}  // namespace

bool Unprintable(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
           (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

std::string PrintableName(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    char escape[16];
    for (size_t at = 0; at < path.size();) {
        char32_t code;
        size_t length;
        if (!DecodeUtf8At(path, at, code, length)) {
            // An invalid byte is escaped alone and decoding resumes at the next byte, so the bytes
            // 0xFF 'a' come out as \xFF followed by a.
            std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned char>(path[at]));
            out += escape;
            ++at;
            continue;
        }
        if (!Unprintable(code)) {
            out.append(path.substr(at, length));
        } else if (code == '\n') {
            out += "\\n";
        } else if (code == '\t') {
            out += "\\t";
        } else if (code == '\r') {
            out += "\\r";
        } else if (code < 0x80) {
            std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(code));
            out += escape;
        } else {
            std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(code));
            out += escape;
        }
        at += length;
    }
    return out;
}

std::string MaskControls(std::string text) {
    MaskEach(text, LineBreakers::Controls);
    return text;
}

std::u16string MaskControls(std::u16string text, LineBreakers breakers) {
    MaskEach(text, breakers);
    return text;
}

}  // namespace kes::platform
