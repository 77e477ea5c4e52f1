// Engineering notation: the multipliers from tera to femto, which one a number takes, and
// rounding to significant digits. The SPICE writer, the plot's axis labels and the operating
// point listing write numbers by this one table.
#pragma once

#include <cstddef>

namespace kes::platform {

// A multiplier as SPICE writes it ("Meg", since SPICE reads "M" as milli; "u" for micro) and as
// SI writes it for people to read ("M", "µ"; UTF-16, as the windows show it).
struct SiPrefix {
    double factor;
    const char* spice;
    const char16_t* si;
};

inline constexpr SiPrefix kSiPrefixes[] = {
    {1e12, "T", u"T"},  {1e9, "G", u"G"},  {1e6, "Meg", u"M"},     {1e3, "k", u"k"},
    {1, "", u""},       {1e-3, "m", u"m"}, {1e-6, "u", u"\u00B5"}, {1e-9, "n", u"n"},
    {1e-12, "p", u"p"}, {1e-15, "f", u"f"}};

// The multiplier magnitude (not negative) is written with: the largest whose factor it reaches,
// where falling short of it by a relative 1e-12 counts as reaching it (999.9999999999999 is 1k,
// not 1000). Tera above the table, femto below it; 0 takes none.
const SiPrefix& SiPrefixFor(double magnitude);

// True where a multiplier serves: from a femto up to (not including) a thousand tera. Numbers
// outside are written with an exponent instead.
bool InSiPrefixRange(double magnitude);

// magnitude (positive, finite) rounded to `significant` significant digits, so that a prefix is
// chosen for the number as it will be written: 999.96 at 4 digits is 1000, hence "1k".
double RoundToSignificant(double magnitude, int significant);

}  // namespace kes::platform
