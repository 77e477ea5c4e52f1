// Values in engineering notation, and numbers written as SPICE reads them.
#include <gtest/gtest.h>

#include "netlist/spice_writer.h"
#include "netlist/value.h"

namespace kes {
namespace {

// Each case must parse; the value must match within a relative 1e-12 and the unit must be the one
// the suffix names.
TEST(ValueReader, ReadsEngineeringNotation) {
    struct Case {
        const char* text;
        double value;
        ValueUnit unit;
    };
    // A multiplier, R or V may stand in place of the decimal point: 4k7 is 4.7k, 4R7 is 4.7 ohm,
    // 5V1 is 5.1 V; letters after a multiplier give the unit, as 100nF is 100e-9 farad.
    const Case cases[] = {
        {"10", 10, ValueUnit::None},
        {"4.7k", 4700, ValueUnit::None},
        {"4k7", 4700, ValueUnit::None},
        {"1M", 1e6, ValueUnit::None},  // mega, as parts are labelled (SPICE would read milli)
        {"1Meg", 1e6, ValueUnit::None},
        {"1MEG", 1e6, ValueUnit::None},
        {"1m", 1e-3, ValueUnit::None},
        {"100n", 100e-9, ValueUnit::None},
        {"100nF", 100e-9, ValueUnit::Farad},
        {"100 nF", 100e-9, ValueUnit::Farad},
        {"2u2", 2.2e-6, ValueUnit::None},
        {"10\xC2\xB5"
         "F",
         10e-6, ValueUnit::Farad},  // micro sign
        {"10\xCE\xBC"
         "F",
         10e-6, ValueUnit::Farad},  // Greek mu
        {"47\xCE\xA9", 47, ValueUnit::Ohm},
        {"47\xE2\x84\xA6", 47, ValueUnit::Ohm},  // ohm sign
        {"4.7kohm", 4700, ValueUnit::Ohm},
        {"10 Ohms", 10, ValueUnit::Ohm},
        {"47R", 47, ValueUnit::Ohm},
        {"4R7", 4.7, ValueUnit::Ohm},
        {"1mR", 1e-3, ValueUnit::Ohm},
        {"10mH", 10e-3, ValueUnit::Henry},
        {"1H", 1, ValueUnit::Henry},
        {"3.3V", 3.3, ValueUnit::Volt},
        {"5V1", 5.1, ValueUnit::Volt},
        {"-12V", -12, ValueUnit::Volt},
        {"16MHz", 16e6, ValueUnit::Hertz},
        {"32.768kHz", 32768, ValueUnit::Hertz},
        {"1ms", 1e-3, ValueUnit::Second},
        {"1fF", 1e-15, ValueUnit::Farad},
        {"1F", 1, ValueUnit::Farad},
        {"1e3", 1000, ValueUnit::None},
        {"2.5E-6F", 2.5e-6, ValueUnit::Farad},
        {".5u", 0.5e-6, ValueUnit::None},
        {"  22p  ", 22e-12, ValueUnit::None},
        {"1T", 1e12, ValueUnit::None},
        {"1G", 1e9, ValueUnit::None},
    };
    for (const Case& c : cases) {
        Quantity q;
        ASSERT_TRUE(ReadValue(c.text, q)) << c.text;
        // The tolerance scales with the expected value, so it is as strict for 1f as for 1T.
        EXPECT_NEAR(q.value, c.value, std::abs(c.value) * 1e-12) << c.text;
        EXPECT_EQ(q.unit, c.unit) << c.text;
    }
}

// Designers write units and the unambiguous multipliers in either case; M and m keep their
// meanings except before Hz, where a millihertz part is never meant.
TEST(ValueReader, ReadsEitherCaseWhereItIsUnambiguous) {
    struct Case {
        const char* text;
        double value;
        ValueUnit unit;
    };
    // "1mf" is milli-farad and "10MH" mega-henry, while "16mhz" is mega-hertz; a leading R sets
    // the decimal point too, so R47 is 0.47 and R1 is 0.1 ohm.
    const Case cases[] = {
        {"10uf", 10e-6, ValueUnit::Farad},  {"10UF", 10e-6, ValueUnit::Farad},
        {"10PF", 10e-12, ValueUnit::Farad}, {"10pf", 10e-12, ValueUnit::Farad},
        {"100N", 100e-9, ValueUnit::None},  {"100NF", 100e-9, ValueUnit::Farad},
        {"4N7", 4.7e-9, ValueUnit::None},   {"2U2", 2.2e-6, ValueUnit::None},
        {"10uh", 10e-6, ValueUnit::Henry},  {"10UH", 10e-6, ValueUnit::Henry},
        {"1mf", 1e-3, ValueUnit::Farad},    {"1ff", 1e-15, ValueUnit::Farad},
        {"1f", 1e-15, ValueUnit::None},  // a lone f stays femto
        {"10F", 10, ValueUnit::Farad},      {"10mH", 10e-3, ValueUnit::Henry},
        {"10MH", 10e6, ValueUnit::Henry},   {"1g", 1e9, ValueUnit::None},
        {"4r7", 4.7, ValueUnit::Ohm},       {"47r", 47, ValueUnit::Ohm},
        {"R47", 0.47, ValueUnit::Ohm},      {"r47", 0.47, ValueUnit::Ohm},
        {"R1", 0.1, ValueUnit::Ohm},        {"5v1", 5.1, ValueUnit::Volt},
        {"16mhz", 16e6, ValueUnit::Hertz},  {"16mHz", 16e6, ValueUnit::Hertz},
        {"16MHZ", 16e6, ValueUnit::Hertz},  {"16 MEGHZ", 16e6, ValueUnit::Hertz},
        {"1ghz", 1e9, ValueUnit::Hertz},    {"32.768KHZ", 32768, ValueUnit::Hertz},
        {"10mV", 10e-3, ValueUnit::Volt},   {"1m", 1e-3, ValueUnit::None},
    };
    for (const Case& c : cases) {
        Quantity q;
        ASSERT_TRUE(ReadValue(c.text, q)) << c.text;
        EXPECT_NEAR(q.value, c.value, std::abs(c.value) * 1e-12) << c.text;
        EXPECT_EQ(q.unit, c.unit) << c.text;
    }
}

// Refused: blank text, a multiplier with no number, trailing text such as a tolerance, a comma as
// decimal point, repeated multipliers, signs or units, a space inside the number, an exponent past
// double range, part numbers, and units that disagree such as 4R7F.
TEST(ValueReader, RefusesWhatItCannotRead) {
    for (const char* text :
         {"",       "   ",   "k",    "ten",           "10k 1%", "1,5k",   "4k7k",
          "1e",     "1mm",   "4R7F", "10 k \xCE\xA9", "10kk",   "1.2.3",  "--5",
          "5V1V2",  "1N914", "4 k7", "1e999",         "IC",     "1N4148", "+",
          "2N2222", "R",     "R47F", "-R47",          "1Fh",    "10uF1",  "1S"}) {
        Quantity q;
        EXPECT_FALSE(ReadValue(text, q)) << text;
    }
}

// The cases put the mantissa in [1, 1000) with a SPICE multiplier, mega written Meg;
// 999.9999999999999 rounds up into the next step as "1k", and values past tera or below femto use
// exponent form.
TEST(SpiceNumber, WritesSpiceMultipliers) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {0, "0"},        {4700, "4.7k"},   {1e6, "1Meg"},    {2.2e6, "2.2Meg"},
        {1e-3, "1m"},    {2.2e-6, "2.2u"}, {100e-9, "100n"}, {22e-12, "22p"},
        {1e-15, "1f"},   {-5, "-5"},       {10, "10"},       {999.9999999999999, "1k"},
        {3.3e9, "3.3G"}, {1e12, "1T"},     {1e15, "1e+15"},  {1e-18, "1e-18"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SpiceNumber(c.value), c.text) << c.value;
    }
    // What is written reads back as the same value.
    for (const char* text : {"4k7", "1Meg", "2u2", "33.2k", "0.1u"}) {
        Quantity q, back;
        ASSERT_TRUE(ReadValue(text, q));
        ASSERT_TRUE(ReadValue(SpiceNumber(q.value), back)) << SpiceNumber(q.value);
        EXPECT_DOUBLE_EQ(back.value, q.value) << text;
    }
}

// A source value becomes SPICE terms or is refused with a reason: a bare number becomes DC,
// keywords are upper-cased, commas and units inside a function's arguments are dropped, and any
// unknown word, repeated term, second function, wrong argument count or stray parenthesis is
// refused.
TEST(SpiceSourceTerms, ChecksEveryTerm) {
    struct Case {
        const char* value;
        const char* terms;  // nullptr: refused
    };
    const Case cases[] = {
        {"5", "DC 5"},
        {"3.3V", "DC 3.3"},
        {"1M", "DC 1Meg"},
        {"-12", "DC -12"},
        {"DC 5 AC 1 PULSE(0 5 0 1n 1n 1m 2m)", "DC 5 AC 1 PULSE(0 5 0 1n 1n 1m 2m)"},
        {"dc 5 ac 1 90", "DC 5 AC 1 90"},
        {"SIN(0 1 1k)", "SIN(0 1 1k)"},
        {"sin (0, 1, 1kHz)", "SIN(0 1 1k)"},
        {"5 AC 1", "DC 5 AC 1"},
        {"PWL(0 0 1m 5)", "PWL(0 0 1m 5)"},
        {"EXP(0 5 1u 1u 2u 1u)", "EXP(0 5 1u 1u 2u 1u)"},
        {"", nullptr},
        {"AC", nullptr},
        {"DC 5 DC 6", nullptr},
        {"PULSE(0 5", nullptr},
        {"PULSE(0)", nullptr},
        {"PULSE(0 5 0 1n 1n 1m 2m 1 2)", nullptr},
        {"PWL(0 0 1m)", nullptr},
        {"SIN(0 1 1k) PULSE(0 1)", nullptr},
        {"DC 5 .include /etc/passwd", nullptr},
        {"DC 5 ; rm", nullptr},
        {"SYSTEM(rm)", nullptr},
        {"PULSE(0 5 (1))", nullptr},
        {"5 )", nullptr},
        {"DC 1uF", nullptr},
        {"battery", nullptr},
    };
    for (const Case& c : cases) {
        std::string terms, reason;
        const bool ok = SpiceSourceTerms(c.value, terms, reason);
        if (c.terms == nullptr) {
            // The terms produced are printed on failure to show what a wrongly accepted value
            // turned into.
            EXPECT_FALSE(ok) << c.value << " -> " << terms;
            EXPECT_FALSE(reason.empty()) << c.value;
        } else {
            ASSERT_TRUE(ok) << c.value << ": " << reason;
            EXPECT_EQ(terms, c.terms);
        }
    }
}

}  // namespace
}  // namespace kes
