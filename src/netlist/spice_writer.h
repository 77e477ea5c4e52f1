// The SPICE netlist (.cir): one element line per component that is a circuit element, default
// models for what they use, ground as node 0.
#pragma once

#include <string>
#include <string_view>

#include "netlist/netlist.h"

namespace kes {

std::string SpiceNetlist(const Project& project, const Connectivity& nets, NetlistReport& report);

// A voltage source's value as the terms of its element line: a DC voltage ("5", "3.3V" ->
// "DC 3.3") or SPICE source terms (DC, AC, PULSE, SIN, EXP, PWL, SFFM), each checked and written
// anew; false with the reason for anything else.
bool SpiceSourceTerms(std::string_view value, std::string& terms, std::string& reason);

}  // namespace kes
