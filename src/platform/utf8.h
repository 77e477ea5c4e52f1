// The document's UTF-16 texts in UTF-8, and reading UTF-8 one code point at a time: the one rule
// by which the writers, the messages and the escaping of names see UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kes::platform {

// The UTF-8 form of a text for the writers and messages that read the document in UTF-8; empty
// when the text is not well-formed UTF-16, never a part of it (the document's validator lets no
// unpaired surrogate into a field, so that is a caller's fault and never half a name).
std::string Utf8Text(std::u16string_view text);
// The same for a fixed text field of the document: zero-terminated, or filling its capacity.
std::string FieldUtf8(const char16_t* field, size_t capacity);

// The code point of the UTF-8 sequence at text[at] (at < text.size()) and its length in bytes;
// false for a byte that starts no well-formed sequence (overlong forms, encoded surrogates,
// values above U+10FFFF, a sequence cut short or broken).
bool DecodeUtf8At(std::string_view text, size_t at, char32_t& code, size_t& length);

}  // namespace kes::platform
