// The components' own SPICE models as the project keeps them, checked and named for one
// netlist: the same for a simulation's deck and for the SPICE netlist of Create Netlist, so that
// both describe one circuit.
#pragma once

#include <vector>

#include "document/project.h"
#include "netlist/spice_writer.h"

namespace kes {

// Each circuit part's own model, each text checked again (a file may carry any bytes): a refused
// text comes back with its reason, and the netlist leaves its component out. A model named as
// the writer's own (KES_..., XTAL_...) is named U_...; one whose name another component's
// different model already has gets _2, _3...
std::vector<SpiceComponentModel> ComponentSpiceModels(const Project& project);

}  // namespace kes
