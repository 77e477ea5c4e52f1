#include "waveform/plot_axis.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/engineering.h"

namespace kes {

NiceRange MakeNiceRange(double lo, double hi, int maxTicks) {
    if (!std::isfinite(lo) || !std::isfinite(hi)) {
        return {0, 1, 0.2};
    }
    if (lo > hi) {
        std::swap(lo, hi);
    }
    if (hi - lo <= std::max(std::fabs(lo), std::fabs(hi)) * 1e-12) {
        // A flat trace still gets an axis: a tenth of its value either side, or one unit at 0.
        const double half = lo == 0 ? 1 : std::fabs(lo) * 0.1;
        lo -= half;
        hi += half;
    }
    maxTicks = std::max(maxTicks, 1);
    const double raw = (hi - lo) / maxTicks;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    double step = 10 * power;
    for (double m : {1.0, 2.0, 2.5, 5.0, 10.0}) {
        if (m * power >= raw * (1 - 1e-9)) {
            step = m * power;
            break;
        }
    }
    // Widening to whole steps may need one interval more than asked; that is the nicer axis.
    const double niceLo = std::floor(lo / step + 1e-9) * step;
    const double niceHi = std::ceil(hi / step - 1e-9) * step;
    return {niceLo, niceHi, step};
}

std::vector<AxisTick> LinearTicks(double lo, double hi, double step) {
    std::vector<AxisTick> ticks;
    if (!(step > 0) || !std::isfinite(lo) || !std::isfinite(hi) || hi < lo ||
        (hi - lo) / step > 1000) {
        return ticks;
    }
    const double first = std::ceil(lo / step - 1e-9);
    const double last = std::floor(hi / step + 1e-9);
    // Digits enough to tell neighbouring ticks apart, at the scale of the largest label.
    const double largest = std::max({std::fabs(lo), std::fabs(hi), step});
    const int significant =
        std::clamp(static_cast<int>(std::ceil(std::log10(largest / step) - 1e-9)) + 2, 1, 15);
    for (double k = first; k <= last; k += 1) {
        double value = k * step;
        if (std::fabs(value) < step * 1e-6) {
            value = 0;  // not -1e-17 from the multiplication
        }
        ticks.push_back({value, true, EngineeringText(value, significant)});
    }
    return ticks;
}

std::vector<AxisTick> LogTicks(double log10Lo, double log10Hi, int maxLabels) {
    std::vector<AxisTick> ticks;
    if (!std::isfinite(log10Lo) || !std::isfinite(log10Hi) || log10Hi < log10Lo ||
        log10Hi - log10Lo > 60) {
        return ticks;
    }
    const int firstDecade = static_cast<int>(std::floor(log10Lo));
    const int lastDecade = static_cast<int>(std::ceil(log10Hi));
    const int decades = lastDecade - firstDecade;
    maxLabels = std::max(maxLabels, 1);
    const int every = std::max(1, (decades + maxLabels) / maxLabels);  // decades + 1 labels
    const bool labelTwoFive = log10Hi - log10Lo < 1.5;
    const double tolerance = (log10Hi - log10Lo) * 1e-9;
    for (int d = firstDecade; d <= lastDecade; ++d) {
        for (int m = 1; m <= 9; ++m) {
            const double value = d + std::log10(double(m));
            if (value < log10Lo - tolerance || value > log10Hi + tolerance) {
                continue;
            }
            const bool major = m == 1 ? d % every == 0 : labelTwoFive && (m == 2 || m == 5);
            ticks.push_back(
                {value, major, major ? EngineeringText(m * std::pow(10.0, d), 3) : std::string()});
        }
    }
    return ticks;
}

std::string EngineeringText(double value, int significant) {
    if (std::isnan(value)) {
        return "NaN";
    }
    if (std::isinf(value)) {
        return value > 0 ? "inf" : "-inf";
    }
    significant = std::clamp(significant, 1, 17);
    char buffer[64];
    if (value == 0) {
        return "0";
    }
    // Rounded first, so that 999.96 at 4 digits reads "1k" and not "1000".
    const double rounded = platform::RoundToSignificant(std::fabs(value), significant);
    if (platform::InSiPrefixRange(rounded)) {
        const platform::SiPrefix& prefix = platform::SiPrefixFor(rounded);
        // At least three digits, so that 500 at one digit does not turn into "5e+02"; the
        // rounding above already dropped what lies beyond the asked digits.
        const auto r = std::to_chars(buffer, buffer + sizeof buffer,
                                     std::copysign(rounded, value) / prefix.factor,
                                     std::chars_format::general, std::max(significant, 3));
        return std::string(buffer, r.ptr) + prefix.spice;
    }
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, std::copysign(rounded, value),
                                 std::chars_format::general, significant);
    return std::string(buffer, r.ptr);
}

}  // namespace kes
