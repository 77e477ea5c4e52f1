// Texts as JSON strings: one writer for every JSON document the programs write.
#pragma once

#include <string>
#include <string_view>

namespace kes::platform {

// Who reads the JSON. Both forms are valid JSON whatever the bytes and read back as the same
// text: quotes and backslashes are escaped, control characters U+0000..U+001F are written as
// \u00xx, and a byte that starts no UTF-8 sequence stands for U+FFFD.
enum class JsonReader {
    // A file for scripts (netlists, bills of materials, simulation results): every other
    // character stays as it is, and U+FFFD is written as its own UTF-8 bytes.
    Script,
    // Output that may land on a terminal (the design check's findings, the command-line
    // listings): every character Unprintable names is written as \uxxxx as well, and U+FFFD as
    // \ufffd, so that the text is as safe to print as PrintableName's.
    Terminal,
};

// text as a JSON string, quotes included.
std::string JsonString(std::string_view text, JsonReader reader);

}  // namespace kes::platform
