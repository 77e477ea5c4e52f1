#include "netlist/value.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "platform/engineering.h"

namespace kes {
namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool StartsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) {
        return false;
    }
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z') {
            c = char(c - 'A' + 'a');
        }
        if (c != prefix[i]) {
            return false;
        }
    }
    return true;
}

// A multiplier at the start of s: its factor, its length in bytes (0 for none) and the letter
// itself. "meg" in any case comes first, so that "Meg" is mega and not M followed by "eg". A
// letter is read in either case where that is unambiguous (T G k u n p); M and m, and f (femto)
// and F (farad), differ by their case.
struct Multiplier {
    double factor;
    size_t length;
    char letter = 0;
};

Multiplier ReadMultiplier(std::string_view s) {
    if (StartsWithNoCase(s, "meg")) {
        return {1e6, 3, 'M'};
    }
    if (StartsWith(s, "\xC2\xB5") || StartsWith(s, "\xCE\xBC")) {  // micro sign, Greek mu
        return {1e-6, 2, 'u'};
    }
    if (s.empty()) {
        return {1, 0};
    }
    switch (s[0]) {
        case 'T':
        case 't':
            return {1e12, 1, s[0]};
        case 'G':
        case 'g':
            return {1e9, 1, s[0]};
        case 'M':
            return {1e6, 1, s[0]};
        case 'k':
        case 'K':
            return {1e3, 1, s[0]};
        case 'm':
            return {1e-3, 1, s[0]};
        case 'u':
        case 'U':
            return {1e-6, 1, s[0]};
        case 'n':
        case 'N':
            return {1e-9, 1, s[0]};
        case 'p':
        case 'P':
            return {1e-12, 1, s[0]};
        case 'f':
            return {1e-15, 1, s[0]};
        default:
            return {1, 0};
    }
}

// The unit that is all of s, or false.
bool ReadUnit(std::string_view s, ValueUnit& unit) {
    struct Name {
        std::string_view text;
        bool anyCase;
        ValueUnit unit;
    };
    static constexpr Name kNames[] = {
        {"ohms", true, ValueUnit::Ohm},
        {"ohm", true, ValueUnit::Ohm},
        {"\xCE\xA9", false, ValueUnit::Ohm},      // Greek capital omega
        {"\xE2\x84\xA6", false, ValueUnit::Ohm},  // ohm sign
        {"r", true, ValueUnit::Ohm},
        {"f", true, ValueUnit::Farad},  // after a multiplier: a lone "f" is femto
        {"hz", true, ValueUnit::Hertz},
        {"h", true, ValueUnit::Henry},
        {"v", true, ValueUnit::Volt},
        {"s", false, ValueUnit::Second},
    };
    for (const Name& name : kNames) {
        if (s.size() == name.text.size() &&
            (name.anyCase ? StartsWithNoCase(s, name.text) : s == name.text)) {
            unit = name.unit;
            return true;
        }
    }
    return false;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && s.front() == ' ') {
        s.remove_prefix(1);
    }
    while (!s.empty() && s.back() == ' ') {
        s.remove_suffix(1);
    }
    return s;
}

}  // namespace

bool ReadValue(std::string_view text, Quantity& out) {
    std::string_view s = Trim(text);
    // R in front stands for the point of a resistance below one ohm: R47 is 0R47, 0.47 ohm.
    if (s.size() > 1 && (s[0] == 'R' || s[0] == 'r') && IsDigit(s[1])) {
        std::string withZero = "0";
        withZero += s;
        return ReadValue(withZero, out);
    }
    std::string number;  // the number as from_chars reads it
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        if (s[i] == '-') {
            number += '-';
        }
        ++i;
    }
    size_t digits = 0;
    while (i < s.size() && IsDigit(s[i])) {
        number += s[i++];
        ++digits;
    }
    Multiplier multiplier{1, 0};
    ValueUnit unit = ValueUnit::None;
    bool infix = false;  // the multiplier stood for the decimal point (4k7)
    if (i < s.size() && s[i] == '.') {
        number += s[i++];
        while (i < s.size() && IsDigit(s[i])) {
            number += s[i++];
            ++digits;
        }
    } else if (digits > 0 && i < s.size()) {
        const std::string_view rest = s.substr(i);
        // R and V stand for the point of ohms and volts (4R7, 5V1).
        const char point = rest[0];
        const bool unitPoint = point == 'R' || point == 'r' || point == 'V' || point == 'v';
        const Multiplier m = unitPoint ? Multiplier{1, 1, point} : ReadMultiplier(rest);
        if (m.length > 0 && i + m.length < s.size() && IsDigit(s[i + m.length])) {
            infix = true;
            if (unitPoint) {
                unit = point == 'R' || point == 'r' ? ValueUnit::Ohm : ValueUnit::Volt;
            }
            multiplier = m;
            i += m.length;
            number += '.';
            size_t fraction = 0;
            while (i < s.size() && IsDigit(s[i])) {
                number += s[i++];
                ++fraction;
            }
            // 4N7 is 4.7 nano, but 1N4148 and 2N2222 are the part numbers of a diode and a
            // transistor, never values.
            if (m.letter == 'N' && fraction > 2) {
                return false;
            }
        }
    }
    if (digits == 0) {
        return false;
    }
    if (!infix && i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        size_t j = i + 1;
        std::string exponent = "e";
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) {
            exponent += s[j++];
        }
        if (j < s.size() && IsDigit(s[j])) {
            while (j < s.size() && IsDigit(s[j])) {
                exponent += s[j++];
            }
            number += exponent;
            i = j;
        }
    }
    std::string_view suffix = s.substr(i);
    while (!suffix.empty() && suffix.front() == ' ') {
        suffix.remove_prefix(1);
    }
    if (!infix) {
        multiplier = ReadMultiplier(suffix);
        suffix.remove_prefix(multiplier.length);
    }
    if (!suffix.empty()) {
        ValueUnit named;
        if (!ReadUnit(suffix, named) || (unit != ValueUnit::None && named != unit)) {
            return false;
        }
        unit = named;
    }
    double factor = multiplier.factor;
    // A frequency of millihertz is never meant: 16mhz and 16MHz are both 16 megahertz.
    if (unit == ValueUnit::Hertz && multiplier.letter == 'm') {
        factor = 1e6;
    }
    double mantissa = 0;
    const char* end = number.data() + number.size();
    const auto result = std::from_chars(number.data(), end, mantissa);
    if (result.ec != std::errc() || result.ptr != end) {
        return false;
    }
    const double value = mantissa * factor;
    if (!std::isfinite(value)) {
        return false;
    }
    out = {value, unit};
    return true;
}

const char* UnitDescription(ValueUnit unit) {
    switch (unit) {
        case ValueUnit::Ohm:
            return "a resistance";
        case ValueUnit::Farad:
            return "a capacitance";
        case ValueUnit::Henry:
            return "an inductance";
        case ValueUnit::Volt:
            return "a voltage";
        case ValueUnit::Hertz:
            return "a frequency";
        case ValueUnit::Second:
            return "a time";
        case ValueUnit::None:
            break;
    }
    return "a number";
}

std::string SpiceNumber(double value) {
    if (value == 0 || !std::isfinite(value)) {
        return "0";
    }
    char buffer[64];
    const double magnitude = std::fabs(value);
    if (platform::InSiPrefixRange(magnitude)) {
        const platform::SiPrefix& prefix = platform::SiPrefixFor(magnitude);
        const auto r = std::to_chars(buffer, buffer + sizeof buffer, value / prefix.factor,
                                     std::chars_format::general, 12);
        return std::string(buffer, r.ptr) + prefix.spice;
    }
    const auto r =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 12);
    return std::string(buffer, r.ptr);
}

}  // namespace kes
