// Axis arithmetic of the waveform plot: "nice" tick steps for linear axes, decades for the
// logarithmic frequency axis, and numbers written with SPICE's multipliers (1m, 2.5u, 10k, 1Meg)
// as the netlist writes them, so the plot and the netlist read the same way.
#pragma once

#include <string>
#include <vector>

namespace kes {

struct AxisTick {
    double value;  // in axis units: the value itself, or log10 of it on a logarithmic axis
    bool major;    // major ticks carry a label and a grid line
    std::string label;
};

// A linear range widened to whole multiples of a step of 1, 2, 2.5 or 5 times a power of ten,
// chosen so that at most maxTicks intervals cover it. lo == hi is widened around the value.
struct NiceRange {
    double lo, hi, step;
};
NiceRange MakeNiceRange(double lo, double hi, int maxTicks);

// The labelled ticks of a linear axis from lo to hi at step (every multiple of step inside).
std::vector<AxisTick> LinearTicks(double lo, double hi, double step);

// The ticks of a logarithmic axis, given as log10 of the range's ends: the decades, labelled
// (every n-th one when more than maxLabels would be), with 2..9 of each decade as unlabelled
// minor ticks; a range shorter than a decade and a half labels 2 and 5 of each decade as well.
std::vector<AxisTick> LogTicks(double log10Lo, double log10Hi, int maxLabels);

// value with SPICE's multipliers (T G Meg k m u n p f) and at most `significant` significant
// digits, trailing zeros dropped: 0.0025 -> "2.5m", 1e6 -> "1Meg", -0.5 -> "-500m". Not a
// number reads "NaN", infinities "inf" and "-inf". Never depends on the process's locale.
std::string EngineeringText(double value, int significant);

}  // namespace kes
