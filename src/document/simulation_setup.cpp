/*
 * Keeps the simulation setup as one fixed field of the project's own record. Encode writes the six
 * members in declaration order, and Decode reads them back in the same order and keeps them only
 * if ValidateSimulationSetup accepts them.
 */
#include "document/simulation_setup.h"

#include <cmath>
#include <cstring>

#include "document/extensions.h"

namespace kes {
namespace {

template <typename T>
void Put(std::string& out, T value) {
    char b[sizeof value];
    std::memcpy(b, &value, sizeof value);
    out.append(b, sizeof b);
}

// No bounds check: the caller must leave at least sizeof(T) bytes, which Decode ensures by
// checking the total size first (4+8+8+4+8+8 = 40).
template <typename T>
T Take(std::string_view& in) {
    T value;
    std::memcpy(&value, in.data(), sizeof value);
    in.remove_prefix(sizeof value);
    return value;
}

// NaN and infinities fail isfinite, so they are rejected here.
bool Positive(double v) {
    return std::isfinite(v) && v > 0;
}

}  // namespace

bool ValidateSimulationSetup(const SimulationSetup& s) {
    return static_cast<uint32_t>(s.analysis) <= static_cast<uint32_t>(Analysis::AcSweep) &&
           Positive(s.tranStep) && Positive(s.tranStop) && s.tranStep <= s.tranStop &&
           s.acPointsPerDecade >= 1 && s.acPointsPerDecade <= kMaxPointsPerDecade &&
           Positive(s.acStart) && Positive(s.acStop) && s.acStart < s.acStop;
}

std::string EncodeSimulationSetup(const SimulationSetup& s) {
    std::string out;
    Put(out, static_cast<uint32_t>(s.analysis));
    Put(out, s.tranStep);
    Put(out, s.tranStop);
    Put(out, s.acPointsPerDecade);
    Put(out, s.acStart);
    Put(out, s.acStop);
    return out;
}

bool DecodeSimulationSetup(std::string_view bytes, SimulationSetup& setup) {
    if (bytes.size() != kSimulationSetupBytes) {
        return false;
    }
    // Decoded into a local, so the caller's setup stays unchanged when validation fails.
    SimulationSetup s;
    s.analysis = static_cast<Analysis>(Take<uint32_t>(bytes));
    s.tranStep = Take<double>(bytes);
    s.tranStop = Take<double>(bytes);
    s.acPointsPerDecade = Take<uint32_t>(bytes);
    s.acStart = Take<double>(bytes);
    s.acStop = Take<double>(bytes);
    if (!ValidateSimulationSetup(s)) {
        return false;
    }
    setup = s;
    return true;
}

SimulationSetup GetSimulationSetup(const Project& project) {
    SimulationSetup setup;
    std::optional<std::string_view> bytes =
        FieldGet(project, kProjectFieldsId, FieldTag::SimulationSetup);
    if (bytes) {
        // The result is ignored on purpose: unreadable bytes leave the defaults in place.
        DecodeSimulationSetup(*bytes, setup);
    }
    return setup;
}

}  // namespace kes
