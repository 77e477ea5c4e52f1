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

// What may break a shown name into lines of its own: C0 control characters and DEL always; the
// line and paragraph separators U+2028 and U+2029 as well where the window system lays the text
// out, which ends a line at them.
enum class LineBreakers { Controls, ControlsAndSeparators };

// text for a message or a comment line: each character that would break it becomes '?';
// everything else, and the text's length, stays. The UTF-8 form masks the controls (a UTF-8
// sequence never holds such a byte), the form for lines of files and terminals.
std::string MaskControls(std::string text);
std::u16string MaskControls(std::u16string text, LineBreakers breakers);

}  // namespace kes::platform
