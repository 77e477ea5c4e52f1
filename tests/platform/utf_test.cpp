#include <gtest/gtest.h>

#include <cerrno>

#include "platform/platform.h"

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

TEST(SystemErrorText, Format) {
    EXPECT_EQ(SystemErrorText("Cannot open project", ENOENT),
              "Cannot open project (system error 2: No such file or directory).");
}

}  // namespace
}  // namespace kes::platform
