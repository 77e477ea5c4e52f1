// The SPICE netlist (.cir): one element line per component that is a circuit element, default
// models for what they use, ground as node 0.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "netlist/netlist.h"

namespace kes {

std::string SpiceNetlist(const Project& project, const Connectivity& nets, NetlistReport& report);

// A component's own model, checked by the caller. A subcircuit makes the component an X element
// on its symbol's pins in order; a .model card takes the place of the default model of a diode
// or transistor of the same type. The writer's own models are named KES_... and XTAL_...: a
// component's model never takes such a name, nor one of another component's different model.
struct SpiceComponentModel {
    uint32_t componentId = 0;
    bool subcircuit = false;
    std::string name;     // the name the element line gives
    std::string type;     // .model: "D", "NPN", "PNP", "NMOS", "PMOS", "NJF"...
    size_t ports = 0;     // .subckt: its pins
    std::string text;     // the whole definition, '\n' after each line; written once per name
    std::string refused;  // not empty: the text was refused, and why; the component is left out
};

// The names a deck gives, to read a simulator's results back by: each net's node by its index
// in Connectivity::nets ("0" for ground), and the element of each voltage source.
struct SpiceDeckNames {
    std::vector<std::string> nodes;
    struct Source {
        uint32_t componentId;
        std::string element;
    };
    std::vector<Source> voltageSources;
    std::vector<Source> elements;  // every element line's name, with its component
};

// The SPICE netlist with the components' own models, for a simulation.
std::string SpiceNetlist(const Project& project, const Connectivity& nets,
                         const std::vector<SpiceComponentModel>& models, NetlistReport& report,
                         SpiceDeckNames& names);

// A voltage source's value as the terms of its element line: a DC voltage ("5", "3.3V" ->
// "DC 3.3") or SPICE source terms (DC, AC, PULSE, SIN, EXP, PWL, SFFM), each checked and written
// anew; false with the reason for anything else.
bool SpiceSourceTerms(std::string_view value, std::string& terms, std::string& reason);

}  // namespace kes
