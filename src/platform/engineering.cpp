/*
 * Picks a multiplier by walking kSiPrefixes from tera down, and rounds through the base-10
 * logarithm.
 */
#include "platform/engineering.h"

#include <cmath>
#include <iterator>

namespace kes::platform {
namespace {

constexpr double kSlack = 1 - 1e-12;
constexpr size_t kNone = 4;  // the factor 1

}  // namespace

const SiPrefix& SiPrefixFor(double magnitude) {
    if (magnitude == 0) {
        return kSiPrefixes[kNone];
    }
    size_t k = 0;
    // 999.9999999999999 is not below 1e3 * kSlack, so the walk stops at kilo; 5e-18 walks to
    // femto, the last entry.
    while (k + 1 < std::size(kSiPrefixes) && magnitude < kSiPrefixes[k].factor * kSlack) {
        ++k;
    }
    return kSiPrefixes[k];
}

bool InSiPrefixRange(double magnitude) {
    return magnitude >= std::end(kSiPrefixes)[-1].factor * kSlack && magnitude < 1e15;
}

double RoundToSignificant(double magnitude, int significant) {
    // 999.96 at 4 digits: exponent 2, unit 0.1, round(9999.6) = 10000, giving 1000.
    const double exponent = std::floor(std::log10(magnitude));
    const double unit = std::pow(10.0, exponent - significant + 1);
    return std::round(magnitude / unit) * unit;
}

}  // namespace kes::platform
