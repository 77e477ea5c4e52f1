// The project's simulation setup: which analysis Run Simulation runs, with the parameters of
// every analysis kept, so that switching analyses does not lose what the user typed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "document/project.h"

namespace kes {

enum class Analysis : uint32_t { OperatingPoint = 0, Transient = 1, AcSweep = 2 };

struct SimulationSetup {
    Analysis analysis = Analysis::OperatingPoint;
    double tranStep = 1e-6;  // seconds
    double tranStop = 1e-3;
    uint32_t acPointsPerDecade = 20;
    double acStart = 1.0;  // hertz
    double acStop = 1e6;
};

inline constexpr uint32_t kMaxPointsPerDecade = 10000;
inline constexpr size_t kSimulationSetupBytes = 40;

// A setup the editor may keep: a known analysis; every number finite and above zero; the step
// not above the stop time; the start frequency below the stop; points per decade 1..10000.
bool ValidateSimulationSetup(const SimulationSetup& setup);

// Stored form, little-endian: u32 analysis, f64 step, f64 stop, u32 points, f64 start,
// f64 stop frequency (40 bytes).
std::string EncodeSimulationSetup(const SimulationSetup& setup);
// False unless the bytes are exactly an encoding of a valid setup.
bool DecodeSimulationSetup(std::string_view bytes, SimulationSetup& setup);

// The project's setup, or the defaults when it has none.
SimulationSetup GetSimulationSetup(const Project& project);

}  // namespace kes
