// Component values in engineering notation, as people write them on schematics, and numbers
// written back the way SPICE reads them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kes {

// The unit a value names, if any.
enum class ValueUnit : uint8_t { None, Ohm, Farad, Henry, Volt, Hertz, Second };

struct Quantity {
    double value = 0;
    ValueUnit unit = ValueUnit::None;
};

// Reads a value such as "4.7k", "4k7", "1M", "1Meg", "100nF", "10UF", "2u2", "10µF", "47Ω",
// "4R7", "R47", "3.3V", "16MHz" or "1e-3" (UTF-8). The number may carry a sign, a decimal point
// and an exponent; one multiplier may follow it (T G M/Meg k m u/µ n p f: upper-case M is mega,
// lower-case m milli, as the parts themselves are labelled, and f is femto; the other letters in
// either case) or stand for its decimal point (4k7 = 4.7k; R and V for ohms and volts: 4R7 = 4.7
// ohm, 5V1 = 5.1 V; R in front: R47 = 0.47 ohm); then one unit in either case (ohm/Ω/R, F, H, V,
// Hz, and s), and nothing else. Before Hz, m is mega too (16mhz = 16 MHz): no part is
// specified in millihertz. Spaces may surround the value and stand between the number and its
// suffix. Anything else ("10k 1%", "ten", "1,5k", the part numbers 1N4148 and 2N2222) is
// refused: a value is never guessed.
bool ReadValue(std::string_view text, Quantity& out);

// The unit's name in messages ("a resistance"...).
const char* UnitDescription(ValueUnit unit);

// value as SPICE reads it, with SPICE's own multipliers: 4700 -> "4.7k", 1e6 -> "1Meg" (SPICE
// reads "M" as milli), 2.2e-6 -> "2.2u", -5 -> "-5"; up to 12 significant digits, never
// depending on the process's locale.
std::string SpiceNumber(double value);

}  // namespace kes
