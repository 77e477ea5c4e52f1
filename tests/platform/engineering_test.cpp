// The multipliers of engineering notation: which one a number takes, where they serve, and the
// rounding that comes first.
#include "platform/engineering.h"

#include <gtest/gtest.h>

#include <string>

namespace kes::platform {
namespace {

// Each factor is reached by the number itself and by one a rounding error below it; just short
// of that, the next smaller prefix serves. Beyond the table the end prefixes stand.
TEST(SiPrefixFor, BoundariesOfEachFactor) {
    const struct {
        double magnitude;
        const char* spice;
        const char16_t* si;
    } cases[] = {
        {0, "", u""},
        {1, "", u""},
        {999.99, "", u""},
        {999.9999999999999, "k", u"k"},
        {1e3, "k", u"k"},
        {999999.9, "k", u"k"},
        {1e6, "Meg", u"M"},
        {4.7e9, "G", u"G"},
        {1e12, "T", u"T"},
        {5e16, "T", u"T"},
        {0.999, "m", u"m"},
        {1e-3, "m", u"m"},
        {0.9999999999999e-3, "m", u"m"},
        {0.9999e-3, "u", u"\u00B5"},
        {2.2e-6, "u", u"\u00B5"},
        {1e-9, "n", u"n"},
        {1e-12, "p", u"p"},
        {1e-15, "f", u"f"},
        {1e-18, "f", u"f"},
    };
    for (const auto& c : cases) {
        const SiPrefix& prefix = SiPrefixFor(c.magnitude);
        EXPECT_STREQ(prefix.spice, c.spice) << c.magnitude;
        EXPECT_EQ(std::u16string(prefix.si), c.si) << c.magnitude;
    }
}

TEST(InSiPrefixRange, FromFemtoUpToAThousandTera) {
    const struct {
        double magnitude;
        bool in;
    } cases[] = {
        {0, false},    {9e-16, false}, {1e-15 * (1 - 1e-13), true},
        {1e-15, true}, {1, true},      {9.99e14, true},
        {1e15, false}, {1e300, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(InSiPrefixRange(c.magnitude), c.in) << c.magnitude;
    }
}

// Rounding comes before the prefix is chosen, so that a number that rounds up to a factor takes
// its prefix; halves round away from zero.
TEST(RoundToSignificant, RoundsAtTheAskedDigit) {
    const struct {
        double magnitude;
        int significant;
        double rounded;
    } cases[] = {
        {999.96, 4, 1000}, {999.94, 4, 999.9}, {1234.5, 4, 1235}, {1234.4, 4, 1234},
        {95, 1, 100},      {0.5, 1, 0.5},      {47000, 2, 47000}, {123456789, 3, 123000000},
        {2500, 1, 3000},   {1, 17, 1},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(RoundToSignificant(c.magnitude, c.significant), c.rounded)
            << c.magnitude << " at " << c.significant;
    }
    EXPECT_STREQ(SiPrefixFor(RoundToSignificant(999.96, 4)).spice, "k");
}

}  // namespace
}  // namespace kes::platform
