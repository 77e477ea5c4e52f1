// Texts as JSON strings for the two readers: scripts reading a file, and a terminal.
#include "platform/json_text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace kes::platform {
namespace {

// For a terminal: the same characters as PrintableName escapes, in the spelling JSON reads back as
// the same text; JSON's own quote and backslash; a byte that is not UTF-8 as the replacement
// character.
TEST(JsonString, ForATerminalEscapesWhatATerminalWouldActOn) {
    const std::pair<std::string, std::string> cases[] = {
        {"na\xc3\xafve \xe2\x84\xa6", "\"na\xc3\xafve \xe2\x84\xa6\""},
        {"say \"hi\" \\ back", "\"say \\\"hi\\\" \\\\ back\""},
        {"a\nb\tc\x1b[2J\x7f", "\"a\\u000ab\\u0009c\\u001b[2J\\u007f\""},
        {"csi\xc2\x9b"
         "2J osc\xc2\x9d"
         "0;t\xc2\x9c",
         "\"csi\\u009b2J osc\\u009d0;t\\u009c\""},
        {"bidi\xe2\x80\xae"
         "txt line\xe2\x80\xa8",
         "\"bidi\\u202etxt line\\u2028\""},
        {"bad\xff cut\xe2\x84", "\"bad\\ufffd cut\\ufffd\\ufffd\""},
        {std::string("nul\0x", 5), "\"nul\\u0000x\""},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(JsonString(in, JsonReader::Terminal), out) << in;
    }
}

// For scripts: what JSON requires is escaped (quote, backslash, U+0000..U+001F) and nothing
// else; a byte that starts no UTF-8 sequence becomes U+FFFD in UTF-8, so the file stays valid
// JSON. Every case is also given to the terminal form, which must agree wherever the text holds
// nothing a terminal acts on.
TEST(JsonString, ForScriptsEscapesWhatJsonRequires) {
    struct Case {
        std::string in, script;
        bool sameForTerminal;
    };
    const Case cases[] = {
        {"", "\"\"", true},
        {"R1", "\"R1\"", true},
        {"say \"hi\" \\ back /", "\"say \\\"hi\\\" \\\\ back /\"", true},
        {std::string("nul\0x", 5), "\"nul\\u0000x\"", true},
        {"a\nb\tc\rd\x1f", "\"a\\u000ab\\u0009c\\u000dd\\u001f\"", true},
        {"del\x7f", "\"del\x7f\"", false},
        {"c1\xc2\x85 bidi\xe2\x80\xae ls\xe2\x80\xa8",
         "\"c1\xc2\x85 bidi\xe2\x80\xae ls\xe2\x80\xa8\"", false},
        {"\xc2\xb5"
         "F \xf0\x9f\x98\x80",
         "\"\xc2\xb5"
         "F \xf0\x9f\x98\x80\"",
         true},
        {"bad\xff", "\"bad\xef\xbf\xbd\"", false},
        {"cut\xe2\x84", "\"cut\xef\xbf\xbd\xef\xbf\xbd\"", false},
        {"over\xc0\xaf", "\"over\xef\xbf\xbd\xef\xbf\xbd\"", false},
        {"surrogate\xed\xa0\x80", "\"surrogate\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\"", false},
        {"big\xf4\x90\x80\x80", "\"big\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JsonString(c.in, JsonReader::Script), c.script) << c.in;
        if (c.sameForTerminal) {
            EXPECT_EQ(JsonString(c.in, JsonReader::Terminal), c.script) << c.in;
        } else {
            EXPECT_NE(JsonString(c.in, JsonReader::Terminal), c.script) << c.in;
        }
    }
}

}  // namespace
}  // namespace kes::platform
