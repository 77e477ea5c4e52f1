/*
 * Turns pieces of message text into UTF-16: UTF-8 text becomes UTF-16, and a lone "?" replaces the
 * whole text when conversion fails. Numbers become decimal digits, and names get their control
 * characters masked.
 */
#include "app/message_text.h"

#include <utility>

#include "platform/platform.h"
#include "platform/printable.h"

namespace kes {

std::u16string MessageText(std::string_view utf8) {
    std::u16string out;
    if (!platform::Utf8ToUtf16(utf8, out)) {
        out.assign(1, u'?');
    }
    return out;
}

std::u16string MessageNumber(size_t n) {
    std::u16string out;
    // The decimal digits are ASCII, so widening each char gives the same UTF-16 digits.
    for (char c : std::to_string(n)) {
        out.push_back(static_cast<char16_t>(c));
    }
    return out;
}

std::u16string ShownName(std::u16string text) {
    return platform::MaskControls(std::move(text), platform::LineBreakers::Controls);
}

}  // namespace kes
