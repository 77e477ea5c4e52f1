// Names and texts from outside made safe to show: escaped for a terminal, or with their control
// characters masked for a message. Every program and window shows a name by one of these two
// rules.
#pragma once

#include <string>
#include <string_view>

namespace kes::platform {

// Characters that move the cursor, end a line or reorder what follows on a terminal: C0 controls,
// DEL, C1 controls, the Arabic letter mark, the left-to-right and right-to-left marks, the line
// and paragraph separators and the bidirectional embeddings, overrides and isolates.
bool Unprintable(char32_t code);

// path as it can be printed on a terminal: control characters (C0, DEL, C1), line and paragraph
// separators and bidirectional controls are written as \n, \t, \r, \xNN or \uXXXX, and bytes that
// are not valid UTF-8 as \xNN; everything else stays as it is.
std::string PrintableName(std::string_view path);

// text for a message line or a comment line: each C0 control character and DEL becomes '?', so a
// name cannot break the text into lines of its own; everything else, and the text's length,
// stays (a UTF-8 sequence never holds such a byte, so the UTF-8 and UTF-16 forms agree).
std::string MaskControls(std::string text);
std::u16string MaskControls(std::u16string text);

}  // namespace kes::platform
