// The PCB netlist (.net) that layout programs import: one line per net, "NETNAME REF-PIN ...",
// holding the pins of the circuit's parts (power symbols and page connectors only name nets).
#pragma once

#include <string>

#include "netlist/netlist.h"

namespace kes {

std::string PcbNetlist(const Project& project, const Connectivity& nets, NetlistReport& report);

}  // namespace kes
