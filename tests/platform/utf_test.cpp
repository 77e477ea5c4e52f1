#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <utility>

#include "platform/platform.h"
#include "platform/utf8.h"

namespace kes::platform {
namespace {

TEST(Utf8, DecodesValidTextOfEveryLength) {
    std::u16string out;
    ASSERT_TRUE(Utf8ToUtf16("a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", out));
    EXPECT_EQ(out, u"a\u00e9\u20ac\U0001F600");
    ASSERT_TRUE(Utf8ToUtf16("\xf4\x8f\xbf\xbf", out));  // U+10FFFF, the last code point
    EXPECT_EQ(out, u"\U0010FFFF");
}

TEST(Utf8, RefusesIllFormedInput) {
    const char* bad[] = {
        "\xc0\xaf",          // overlong '/'
        "\xe0\x80\xaf",      // overlong, three bytes
        "\xf0\x80\x80\xaf",  // overlong, four bytes
        "\xed\xa0\x80",      // encoded high surrogate
        "\xed\xbf\xbf",      // encoded low surrogate
        "\xf4\x90\x80\x80",  // above U+10FFFF
        "\xc3",              // cut short
        "\xe2\x82",          // cut short
        "\x80",              // stray continuation
        "a\xc3(",            // bad continuation
        "\xff",              // never valid
    };
    for (const char* s : bad) {
        std::u16string out;
        errno = 0;
        EXPECT_FALSE(Utf8ToUtf16(s, out)) << s;
        EXPECT_EQ(errno, EILSEQ);
    }
}

TEST(Utf16, EncodesPairsAndRefusesUnpairedSurrogates) {
    std::string out;
    ASSERT_TRUE(Utf16ToUtf8(u"Sch\u00e9ma \U0001F600", out));
    EXPECT_EQ(out, "Sch\xc3\xa9ma \xf0\x9f\x98\x80");
    for (std::u16string bad : {u"\xD800", u"a\xDC00", u"\xD800x", u"\xDBFF\xDBFF"}) {
        errno = 0;
        EXPECT_FALSE(Utf16ToUtf8(bad, out));
        EXPECT_EQ(errno, EILSEQ);
    }
}

TEST(Utf, BufferFormsFailRatherThanCut) {
    char16_t units[3];
    size_t n;
    EXPECT_TRUE(DecodeUtf8("abc", units, 3, n));
    EXPECT_EQ(n, 3u);
    errno = 0;
    EXPECT_FALSE(DecodeUtf8("ab\xf0\x9f\x98\x80", units, 3, n)) << "the pair does not fit";
    EXPECT_EQ(errno, ERANGE);
    char bytes[4];
    EXPECT_FALSE(EncodeUtf8(u"ab\u20ac", bytes, 4, n));
    EXPECT_TRUE(EncodeUtf8(u"a\u20ac", bytes, 4, n));
    EXPECT_EQ(n, 4u);
}

TEST(SetMessage, CutsAtCapacityWithoutSplittingAPair) {
    char16_t m[4];
    SetMessage(m, 4, std::u16string_view(u"ab\U0001F600"));
    EXPECT_EQ(std::u16string(m), u"ab") << "half a pair is not left at the cut";
    SetMessage(m, 4, std::string_view("xyz!"));
    EXPECT_EQ(std::u16string(m), u"xyz");
    SetMessage(m, 1, std::u16string_view(u"x"));
    EXPECT_EQ(m[0], 0);
}

// The document's texts in UTF-8 for the writers: whole, or nothing when they are not well-formed
// (an unpaired surrogate anywhere), never the part before the fault.
TEST(Utf8Text, WholeTextOrNothing) {
    const std::pair<std::u16string, std::string> cases[] = {
        {u"", ""},
        {u"R1", "R1"},
        {u"10\u00B5F \u2126",
         "10\xC2\xB5"
         "F \xE2\x84\xA6"},
        {u"pair \U0001F600", "pair \xF0\x9F\x98\x80"},
        {u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
        {std::u16string(u"lone high ") + char16_t(0xD800), ""},
        {std::u16string(u"lone low ") + char16_t(0xDC00) + u" then more", ""},
        {std::u16string(1, char16_t(0xD83D)) + u"x", ""},
        {std::u16string(1, char16_t(0xDE00)) + char16_t(0xD83D), ""},  // a pair the wrong way round
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(Utf8Text(in), out) << out;
    }

    // A field ends at its terminator, or at its capacity when it fills it.
    const char16_t field[6] = {u'C', u'1', 0, u'x', u'y', u'z'};
    EXPECT_EQ(FieldUtf8(field, 6), "C1");
    const char16_t full[3] = {u'a', 0xD83D, 0xDE00};
    EXPECT_EQ(FieldUtf8(full, 3), "a\xF0\x9F\x98\x80");
    EXPECT_EQ(FieldUtf8(full, 2), "") << "the capacity cuts the pair";
}

// One code point at a time, with the same strictness as the conversions.
TEST(DecodeUtf8At, CodePointAndLengthOrRefusal) {
    const struct {
        std::string text;
        size_t at;
        bool ok;
        char32_t code;
        size_t length;
    } cases[] = {
        {"a", 0, true, U'a', 1},
        {std::string("\0", 1), 0, true, 0, 1},
        {"x\xC2\xB5", 1, true, 0xB5, 2},
        {"\xE2\x82\xAC", 0, true, 0x20AC, 3},
        {"\xF0\x9F\x98\x80!", 0, true, 0x1F600, 4},
        {"\xF4\x8F\xBF\xBF", 0, true, 0x10FFFF, 4},
        {"\xEF\xBF\xBF", 0, true, 0xFFFF, 3},
        {"\xC0\xAF", 0, false, 0, 0},          // overlong
        {"\xC1\xBF", 0, false, 0, 0},          // overlong
        {"\xE0\x9F\xBF", 0, false, 0, 0},      // overlong, three bytes
        {"\xF0\x8F\xBF\xBF", 0, false, 0, 0},  // overlong, four bytes
        {"\xED\xA0\x80", 0, false, 0, 0},      // encoded surrogate
        {"\xF4\x90\x80\x80", 0, false, 0, 0},  // above U+10FFFF
        {"\xF5\x80\x80\x80", 0, false, 0, 0},  // never a lead
        {"\x80", 0, false, 0, 0},              // stray continuation
        {"\xE2\x82", 0, false, 0, 0},          // cut short at the end
        {"\xE2\x82(", 0, false, 0, 0},         // broken
    };
    for (const auto& c : cases) {
        char32_t code = 0;
        size_t length = 0;
        EXPECT_EQ(DecodeUtf8At(c.text, c.at, code, length), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(code, c.code) << c.text;
            EXPECT_EQ(length, c.length) << c.text;
        }
    }
}

TEST(SystemErrorText, Format) {
    EXPECT_EQ(SystemErrorText("Cannot open project", ENOENT),
              "Cannot open project (system error 2: No such file or directory).");
}

}  // namespace
}  // namespace kes::platform
