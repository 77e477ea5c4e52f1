// The JSON netlist for scripts: {"nets": [...], "components": [...]} (the README shows it).
#pragma once

#include <string>

#include "netlist/netlist.h"

namespace kes {

std::string JsonNetlist(const Project& project, const Connectivity& nets, NetlistReport& report);

}  // namespace kes
