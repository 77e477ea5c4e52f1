// Strict UTF-8 <-> UTF-16. The project file promises that what it stores decodes exactly, so no
// replacement characters and no lenient forms are accepted in either direction.
#include <cerrno>

#include "platform/platform.h"
#include "platform/utf8.h"

namespace kes::platform {
namespace {

// Decodes one code point starting at in[i]; returns false for any ill-formed sequence.
bool NextCodePoint(std::string_view in, size_t& i, char32_t& cp) {
    size_t length;
    if (!DecodeUtf8At(in, i, cp, length)) {
        return false;
    }
    i += length;
    return true;
}

// Reads one code point from UTF-16; false for an unpaired surrogate.
bool NextCodePoint(std::u16string_view in, size_t& i, char32_t& cp) {
    // Requires i < in.size(). A lone low surrogate is unpaired, and so is a high one that is not
    // followed by a low one, including at the end of the text. i advances only on success.
    char16_t u = in[i];
    if (u >= 0xDC00 && u <= 0xDFFF) {
        return false;
    }
    if (u >= 0xD800 && u <= 0xDBFF) {
        if (i + 1 >= in.size() || in[i + 1] < 0xDC00 || in[i + 1] > 0xDFFF) {
            return false;
        }
        // Ten bits come from each half: D83D DE00 gives 0x3D << 10 | 0x200 = 0xF600, and adding
        // 0x10000 gives U+1F600.
        cp = 0x10000 + ((static_cast<char32_t>(u - 0xD800) << 10) | (in[i + 1] - 0xDC00));
        i += 2;
        return true;
    }
    cp = u;
    i += 1;
    return true;
}

// Feeds the UTF-16 units to put, which returns false when it has no room. errno then tells a full
// sink (ERANGE) from ill-formed input (EILSEQ), and units already given stay in the sink.
template <typename Sink>
bool DecodeInto(std::string_view in, Sink&& put) {
    for (size_t i = 0; i < in.size();) {
        if (static_cast<unsigned char>(in[i]) < 0x80) {  // most names are plain ASCII
            if (!put(static_cast<char16_t>(in[i++]))) {
                errno = ERANGE;
                return false;
            }
            continue;
        }
        char32_t cp;
        if (!NextCodePoint(in, i, cp)) {
            errno = EILSEQ;
            return false;
        }
        // Above U+FFFF the code point splits into a pair: U+1F600 less 0x10000 is 0xF600, whose
        // top ten bits 0x3D give D83D and whose low ten bits 0x200 give DE00.
        bool ok = cp < 0x10000 ? put(static_cast<char16_t>(cp))
                               : put(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10))) &&
                                     put(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        if (!ok) {
            errno = ERANGE;
            return false;
        }
    }
    return true;
}

// The inverse of DecodeInto: each code point becomes one to four bytes given to put, with the same
// ERANGE and EILSEQ meanings for errno.
template <typename Sink>
bool EncodeInto(std::u16string_view in, Sink&& put) {
    for (size_t i = 0; i < in.size();) {
        if (in[i] < 0x80) {  // most names are plain ASCII
            if (!put(static_cast<char>(in[i++]))) {
                errno = ERANGE;
                return false;
            }
            continue;
        }
        char32_t cp;
        if (!NextCodePoint(in, i, cp)) {
            errno = EILSEQ;
            return false;
        }
        char bytes[4];
        size_t n;
        if (cp < 0x80) {
            bytes[0] = static_cast<char>(cp);
            n = 1;
        } else if (cp < 0x800) {
            bytes[0] = static_cast<char>(0xC0 | (cp >> 6));
            bytes[1] = static_cast<char>(0x80 | (cp & 0x3F));
            n = 2;
        } else if (cp < 0x10000) {
            // Three bytes carry 4, 6 and 6 bits: U+20AC gives E2 82 AC.
            bytes[0] = static_cast<char>(0xE0 | (cp >> 12));
            bytes[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            bytes[2] = static_cast<char>(0x80 | (cp & 0x3F));
            n = 3;
        } else {
            bytes[0] = static_cast<char>(0xF0 | (cp >> 18));
            bytes[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            bytes[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            bytes[3] = static_cast<char>(0x80 | (cp & 0x3F));
            n = 4;
        }
        for (size_t k = 0; k < n; ++k) {
            if (!put(bytes[k])) {
                errno = ERANGE;
                return false;
            }
        }
    }
    return true;
}

}  // namespace

// Requires at < text.size(). The lead byte fixes the length and the smallest code point that
// length may hold, and each continuation byte shifts in six bits. The last check refuses overlong
// forms (E0 80 80 builds 0, below 0x800), values past U+10FFFF (F4 90 80 80 builds 0x110000) and
// encoded surrogates (ED A0 80 builds 0xD800).
bool DecodeUtf8At(std::string_view text, size_t at, char32_t& code, size_t& length) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    char32_t min;
    if (lead < 0x80) {
        code = lead;
        length = 1;
        return true;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        code = lead & 0x1Fu;
        length = 2;
        min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        code = lead & 0x0Fu;
        length = 3;
        min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        code = lead & 0x07u;
        length = 4;
        min = 0x10000;
    } else {
        return false;  // a continuation byte out of place, C0, C1 (always overlong) or 0xF5..0xFF
    }
    // at lies inside text, so the subtraction cannot wrap; a sequence cut off by the end of the
    // text is refused.
    if (text.size() - at < length) {
        return false;
    }
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0u) != 0x80u) {
            return false;
        }
        code = code << 6 | (byte(at + i) & 0x3Fu);
    }
    return code >= min && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
}

// written counts the units stored, also when the conversion fails partway.
bool DecodeUtf8(std::string_view in, char16_t* out, size_t capacity, size_t& written) {
    written = 0;
    return DecodeInto(in, [&](char16_t u) {
        if (written >= capacity) {
            return false;
        }
        out[written++] = u;
        return true;
    });
}

bool EncodeUtf8(std::u16string_view in, char* out, size_t capacity, size_t& written) {
    written = 0;
    return EncodeInto(in, [&](char c) {
        if (written >= capacity) {
            return false;
        }
        out[written++] = c;
        return true;
    });
}

bool Utf8ToUtf16(std::string_view in, std::u16string& out) {
    out.clear();
    return DecodeInto(in, [&](char16_t u) {
        out.push_back(u);
        return true;
    });
}

bool Utf16ToUtf8(std::u16string_view in, std::string& out) {
    out.clear();
    return EncodeInto(in, [&](char c) {
        out.push_back(c);
        return true;
    });
}

// Ill-formed UTF-16 gives an empty string, so an empty result does not tell an empty text from a
// refused one.
std::string Utf8Text(std::u16string_view text) {
    std::string out;
    if (!Utf16ToUtf8(text, out)) {
        out.clear();
    }
    return out;
}

// The field is read up to its terminator or capacity units, whichever comes first, so an
// unterminated field is still bounded.
std::string FieldUtf8(const char16_t* field, size_t capacity) {
    return Utf8Text({field, TextLength(field, capacity)});
}

size_t TextLength(const char16_t* text, size_t capacity) {
    size_t n = 0;
    while (n < capacity && text[n] != 0) {
        ++n;
    }
    return n;
}

void SetMessage(char16_t* buffer, size_t capacity, std::u16string_view text) {
    if (buffer == nullptr || capacity == 0) {
        return;
    }
    // Room is kept for the terminator: capacity 4 copies at most 3 units, and if the third is a
    // high surrogate whose low half is cut off, only 2 are copied.
    size_t n = text.size() < capacity - 1 ? text.size() : capacity - 1;
    // Never leave half a surrogate pair at the cut.
    if (n < text.size() && n > 0 && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) {
        --n;
    }
    text.copy(buffer, n);
    buffer[n] = 0;
}

void SetMessage(char16_t* buffer, size_t capacity, std::string_view utf8Text) {
    std::u16string wide;
    if (!Utf8ToUtf16(utf8Text, wide)) {
        // System error descriptions come from the C library; should one ever not be UTF-8,
        // show it byte by byte rather than lose the message.
        wide.assign(utf8Text.begin(), utf8Text.end());
    }
    SetMessage(buffer, capacity, std::u16string_view(wide));
}

// Only bytes 'A' to 'Z' change; bytes of 0x80 and above are kept, so UTF-8 sequences pass through
// intact and the length stays the same.
std::string AsciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = char(c - 'A' + 'a');
        }
    }
    return out;
}

}  // namespace kes::platform
