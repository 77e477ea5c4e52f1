// Simulation results as a CSV table (RFC 4180): a header row of `time` or `frequency`, then
// `V(NET)` for each net and `I(V1)` for each source current; an AC sweep writes `VdB(NET)` and
// `Vphase(NET)` (degrees) instead, and `IdB(V1)` and `Iphase(V1)` for currents. Numbers are
// written in full (they read back to the same double) and never depend on the process's locale.
#pragma once

#include <string>

#include "simulation/results.h"

namespace kes {

// The whole table, lines ended by CR LF.
std::string WaveformDataCsv(const SimulationResults& results);

// The table written to path through a temporary file renamed into place: an old file of that
// name stays byte for byte when anything fails. False with error ("cannot write NAME: CAUSE").
bool WriteResultsCsv(const SimulationResults& results, const std::string& path, std::string& error);

}  // namespace kes
