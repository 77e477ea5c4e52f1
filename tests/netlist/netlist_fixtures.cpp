/*
 * Builds a Connectivity straight from lists of nets, without tracing wires, so each writer can be
 * checked against exact nets. Every component pin that no spec names is first given a net of its
 * own, then all nets are sorted by name and turned into Nets whose ground flag and name source
 * come from the name alone. A last pass fills, for each component in object order, a table from
 * pin index to the index of its net in the sorted list.
 */
#include "netlist_fixtures.h"

#include <algorithm>

#include "netlist/names.h"

namespace kes::test {

// The specs are taken by value because nets for unnamed pins are appended to this copy before
// sorting.
Connectivity HandMadeNets(const Project& project, std::vector<NetSpec> nets) {
    for (uint32_t i = 0; i < project.objectCount; ++i) {
        const SchematicObject& o = project.objects[i];
        if (!IsKind(o, ObjectKind::Component)) {
            continue;
        }
        const auto pins = SymbolPins(o.symbol);
        // For each pin, every pin of every spec is scanned; pin indices are 0-based, while the
        // generated name uses the pin's number, so R1's index 1 (number "2") gives "N-R1-2".
        for (uint32_t p = 0; p < pins.size(); ++p) {
            bool named = false;
            for (const NetSpec& n : nets) {
                for (const auto& pin : n.pins) {
                    named = named || (pin.first == o.id && pin.second == p);
                }
            }
            if (!named) {
                nets.push_back({"N-" + netlist::Reference(o) + "-" + std::string(pins[p].number),
                                {{o.id, p}}});
            }
        }
    }
    // Sorting comes before any index is handed out, so the indices stored in pinNets below match
    // the final order of c.nets.
    std::sort(nets.begin(), nets.end(),
              [](const NetSpec& a, const NetSpec& b) { return a.name < b.name; });
    Connectivity c;
    for (const NetSpec& n : nets) {
        Net net;
        net.name = n.name;
        // Only a net named exactly "GND" is ground; any other power name counts as a label unless
        // it starts with "N-".
        net.ground = n.name == "GND";
        net.source = net.ground                 ? NetNameSource::Power
                     : n.name.starts_with("N-") ? NetNameSource::Generated
                                                : NetNameSource::Label;
        for (const auto& pin : n.pins) {
            net.pins.push_back({pin.first, pin.second});
        }
        c.nets.push_back(net);
    }
    for (uint32_t i = 0; i < project.objectCount; ++i) {
        const SchematicObject& o = project.objects[i];
        if (!IsKind(o, ObjectKind::Component)) {
            continue;
        }
        // Each slot starts at -1, meaning no net; every pin of a component was given a net above,
        // so all slots are filled unless a spec names a pin index the symbol lacks.
        ComponentNets cn{o.id, std::vector<int32_t>(SymbolPins(o.symbol).size(), -1)};
        for (size_t n = 0; n < c.nets.size(); ++n) {
            for (const NetPin& pin : c.nets[n].pins) {
                if (pin.componentId == o.id) {
                    // If two specs name the same pin, the net that sorts later overwrites the
                    // earlier one.
                    cn.pinNets[pin.pin] = int32_t(n);
                }
            }
        }
        c.components.push_back(cn);
    }
    return c;
}

}  // namespace kes::test
