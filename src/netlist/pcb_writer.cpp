#include "netlist/pcb_writer.h"

#include <unordered_map>

#include "netlist/names.h"

namespace kes {
namespace {

// Words are split at white space and a line ending in '\' goes on, so neither may stand in a
// name, nor a quote, which some readers take for the start of a quoted word.
bool NetNameKeeps(unsigned char c) {
    return c > 0x20 && c != 0x7F && c != '\\' && c != '"';
}

// A reference is split from its pin number at its first '-'.
bool ReferenceKeeps(unsigned char c) {
    return NetNameKeeps(c) && c != '-';
}

}  // namespace

std::string PcbNetlist(const Project& project, const Connectivity& nets, NetlistReport& report) {
    report = {};
    const netlist::ObjectIndex objects(project);
    // The parts and their references as the format can carry them.
    std::vector<uint32_t> parts;
    std::vector<std::string> references;
    for (const ComponentNets& c : nets.components) {
        const SchematicObject* o = objects.Find(c.componentId);
        if (o != nullptr && o->symbol < kSymbolCount && !netlist::IsNetNamer(o->symbol)) {
            parts.push_back(c.componentId);
            references.push_back(netlist::Reference(*o));
        }
    }
    const std::vector<std::string> safeReferences =
        netlist::SafeNames(references, {ReferenceKeeps, false, {}, "_"});
    std::unordered_map<uint32_t, size_t> partIndex;
    for (size_t i = 0; i < parts.size(); ++i) {
        partIndex.emplace(parts[i], i);
    }

    struct Line {
        size_t net;
        std::string pins;
    };
    std::vector<Line> lines;
    std::vector<std::string> names;
    for (size_t n = 0; n < nets.nets.size(); ++n) {
        std::string pins;
        for (const NetPin& pin : nets.nets[n].pins) {
            const auto part = partIndex.find(pin.componentId);
            const SchematicObject* o = objects.Find(pin.componentId);
            if (part == partIndex.end() || o == nullptr) {
                continue;
            }
            const auto symbolPins = SymbolPins(o->symbol);
            if (pin.pin < symbolPins.size()) {
                pins += " " + safeReferences[part->second] + "-" +
                        std::string(symbolPins[pin.pin].number);
            }
        }
        if (!pins.empty()) {
            lines.push_back({n, pins});
            names.push_back(nets.nets[n].name);
        }
    }
    const std::vector<std::string> safeNames =
        netlist::SafeNames(names, {NetNameKeeps, false, {}, "N"});
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        out += safeNames[i] + lines[i].pins + "\n";
    }
    report.nets = lines.size();
    report.components = parts.size();
    return out;
}

}  // namespace kes
