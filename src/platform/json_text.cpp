/*
 * Walks the text one UTF-8 sequence at a time, copying each valid sequence as its own bytes unless
 * it must be escaped. A bad byte is replaced and skipped alone, so decoding resumes at the next
 * byte.
 */
#include "platform/json_text.h"

#include <cstdio>

#include "platform/platform.h"
#include "platform/printable.h"
#include "platform/utf8.h"

namespace kes::platform {

std::string JsonString(std::string_view text, JsonReader reader) {
    const bool terminal = reader == JsonReader::Terminal;
    std::string out = "\"";
    out.reserve(text.size() + 2);
    char escape[16];
    for (size_t at = 0; at < text.size();) {
        char32_t code;
        size_t length;
        // For example bytes FF 41 become U+FFFD then A.
        if (!DecodeUtf8At(text, at, code, length)) {
            out += terminal ? "\\ufffd" : "\xEF\xBF\xBD";
            ++at;
            continue;
        }
        if (code == '"' || code == '\\') {
            out += '\\';
            out += static_cast<char>(code);
        } else if (code < 0x20 || (terminal && Unprintable(code))) {
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(code));
            out += escape;
        } else {
            out.append(text.substr(at, length));
        }
        at += length;
    }
    return out + "\"";
}

}  // namespace kes::platform
