// Small pieces of the texts the commands show: UTF-8 made UTF-16 for the window, numbers, and
// names from outside made safe to stand in a message.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kes {

// The UTF-16 form of a UTF-8 text; "?" for text that is not UTF-8.
std::u16string MessageText(std::string_view utf8);
std::u16string MessageNumber(size_t n);
// A name for a message: control characters show as '?', so it cannot break the text's lines.
std::u16string ShownName(std::u16string text);

}  // namespace kes
