// Texts the frame's command files share: the fixed buffers' bounds, the project's path in the
// frame's state, page names and the message about a refused project file.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "app/frame.h"
#include "app/message_text.h"
#include "platform/platform.h"

namespace kes {

inline constexpr size_t kMessageUnits = 512;

// Cuts text to a buffer of capacity units (terminator included), as the fixed buffers do.
inline std::u16string Bounded(std::u16string text, size_t capacity) {
    if (text.size() > capacity - 1) {
        text.resize(capacity - 1);
    }
    return text;
}

inline std::u16string Ascii(const char* text) {
    return std::u16string(text, text + std::strlen(text));
}

inline std::u16string_view PathOf(const FrameState& s) {
    return {s.projectPath, platform::TextLength(s.projectPath, kPathUnits)};
}

inline void SetPath(FrameState& s, std::u16string_view path) {
    std::memset(s.projectPath, 0, sizeof s.projectPath);
    path.substr(0, kPathUnits - 1).copy(s.projectPath, kPathUnits - 1);
}

inline std::u16string PageName(const PageEntry& page) {
    return {page.name, platform::TextLength(page.name, kPageNameUnits)};
}

// A reader's message for a file the user did not pick in a dialog: the file comes first, so it
// is clear which one was refused. Control characters in the name show as '?', so a name cannot
// break the message into lines of its own.
inline std::u16string NamedFileMessage(std::u16string_view name, std::u16string_view message) {
    return u"The project file \"" + ShownName(std::u16string(name)) +
           u"\" could not be opened.\n\n" + std::u16string(message);
}

}  // namespace kes
