// Names made safe to show: escaped for a terminal, or with control characters masked for a
// message line.
#include "platform/printable.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace kes::platform {
namespace {

TEST(PrintableName, EscapesWhatATerminalWouldActOn) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain/na\xc3\xafve \xe2\x84\xa6.csv", "plain/na\xc3\xafve \xe2\x84\xa6.csv"},
        {"a\nb\tc\rd", "a\\nb\\tc\\rd"},
        {"\x1b[31mred\x7f", "\\x1B[31mred\\x7F"},
        {"bad\xff\xfe.csv", "bad\\xFF\\xFE.csv"},
        {"over\xc0\xaflong", "over\\xC0\\xAFlong"},
        {"surrogate\xed\xa0\x80", "surrogate\\xED\\xA0\\x80"},
        {"cut\xe2\x84", "cut\\xE2\\x84"},
        {"c1\xc2\x85", "c1\\u0085"},
        {"bidi\xe2\x80\xae"
         "txt.exe",
         "bidi\\u202Etxt.exe"},
        {"iso\xe2\x81\xa6x", "iso\\u2066x"},
        {"line\xe2\x80\xa8sep", "line\\u2028sep"},
        {std::string("nul\0x", 5), "nul\\x00x"},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(PrintableName(in), out) << in;
    }
}

// C0 controls and DEL break a line of a file or a terminal; the rest of the text, line separators
// and bidirectional controls included, stays as it is in both forms, and so does its length.
TEST(MaskControls, ControlCharactersBecomeQuestionMarks) {
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"", u""},
        {u"R1 10k", u"R1 10k"},
        {u"two\nlines\r\ttab", u"two?lines??tab"},
        {std::u16string(u"nul\0x", 5), u"nul?x"},
        {u"\x1b[2J\x7f\x1f", u"?[2J??"},
        {u"\u0085c1 \u2028sep \u202Ebidi", u"\u0085c1 \u2028sep \u202Ebidi"},
        {u"\u00B5F \U0001F600", u"\u00B5F \U0001F600"},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(MaskControls(in, LineBreakers::Controls), out);
    }
    // Where the window system lays the text out, the line and paragraph separators break it too.
    EXPECT_EQ(
        MaskControls(u"a\u2028b\u2029c\nd\u0085e\u202Ef", LineBreakers::ControlsAndSeparators),
        u"a?b?c?d\u0085e\u202Ef");
    EXPECT_EQ(MaskControls(u"a\u2028b\u2029c\nd", LineBreakers::Controls), u"a\u2028b\u2029c?d");
    // The UTF-8 form masks the same characters, and never takes a byte of a UTF-8 sequence, or a
    // byte that is no UTF-8 at all, for a control.
    const std::pair<std::string, std::string> utf8Cases[] = {
        {"", ""},
        {"two\nlines\r\ttab", "two?lines??tab"},
        {std::string("nul\0x", 5), "nul?x"},
        {"\x1b[2J\x7f\x1f", "?[2J??"},
        {"\xC2\x85"
         "c1 \xE2\x80\xA8"
         "sep \xC2\xB5"
         "F",
         "\xC2\x85"
         "c1 \xE2\x80\xA8"
         "sep \xC2\xB5"
         "F"},
        {"bad\xFF\x80\xC0", "bad\xFF\x80\xC0"},
    };
    for (const auto& [in, out] : utf8Cases) {
        EXPECT_EQ(MaskControls(in), out) << in;
    }
}

}  // namespace
}  // namespace kes::platform
