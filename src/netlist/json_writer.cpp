/*
 * Builds the JSON netlist for scripts as hand-assembled text from the connectivity's nets and
 * components, finding each component's object through an ObjectIndex of the project. Nets are
 * written first, each with its name, its ground flag and the reference and pin number of each pin.
 * Components follow, each with its reference, symbol name, value, page name and id, and an object
 * mapping each pin number to a net name. Pins or components whose object is missing, or whose
 * symbol or pin index is out of range, are dropped from the output.
 */
#include "netlist/json_writer.h"

#include "netlist/names.h"
#include "platform/json_text.h"
#include "platform/platform.h"
#include "symbols/symbol_catalog.h"

namespace kes {
namespace {

// A JSON string of the netlist, which scripts read.
std::string JsonText(std::string_view s) {
    return platform::JsonString(s, platform::JsonReader::Script);
}

}  // namespace

std::string JsonNetlist(const Project& project, const Connectivity& nets, NetlistReport& report) {
    // Resets the report so the counts start from zero even when the caller reuses one.
    report = {};
    const netlist::ObjectIndex objects(project);
    std::string out = "{\"nets\": [";
    for (size_t n = 0; n < nets.nets.size(); ++n) {
        const Net& net = nets.nets[n];
        // Every net except the first is preceded by a comma, and each net starts on its own
        // indented line.
        out += std::string(n ? "," : "") + "\n  {\"name\": " + JsonText(net.name) +
               ", \"ground\": " + (net.ground ? "true" : "false") + ", \"pins\": [";
        bool first = true;
        for (const NetPin& pin : net.pins) {
            const SchematicObject* o = objects.Find(pin.componentId);
            // A dropped pin leaves `first` unchanged, so the next pin that is written still gets
            // no leading comma.
            if (o == nullptr || o->symbol >= kSymbolCount ||
                pin.pin >= SymbolPins(o->symbol).size()) {
                continue;
            }
            out += std::string(first ? "" : ", ") +
                   "{\"ref\": " + JsonText(netlist::Reference(*o)) +
                   ", \"pin\": " + JsonText(SymbolPins(o->symbol)[pin.pin].number) + "}";
            first = false;
        }
        out += "]}";
    }
    out += "],\n \"components\": [";
    bool firstComponent = true;
    for (const ComponentNets& c : nets.components) {
        const SchematicObject* o = objects.Find(c.componentId);
        if (o == nullptr || o->symbol >= kSymbolCount) {
            continue;
        }
        std::string symbol;
        platform::Utf16ToUtf8(SymbolDisplayName(o->symbol), symbol);
        out += std::string(firstComponent ? "" : ",") +
               "\n  {\"ref\": " + JsonText(netlist::Reference(*o)) +
               ", \"symbol\": " + JsonText(symbol) +
               ", \"value\": " + JsonText(netlist::Value(*o)) +
               ", \"page\": " + JsonText(netlist::PageName(project, o->pageId)) +
               ", \"pageId\": " + std::to_string(o->pageId) + ", \"pins\": {";
        const auto pins = SymbolPins(o->symbol);
        for (size_t p = 0; p < pins.size(); ++p) {
            // A pin past the end of pinNets, or with a negative or out-of-range net index, is
            // written as null. For example, pinNets {0} on a three-pin symbol gives null for its
            // second and third pins.
            const int32_t net = p < c.pinNets.size() ? c.pinNets[p] : -1;
            out +=
                std::string(p ? ", " : "") + JsonText(pins[p].number) + ": " +
                (net >= 0 && size_t(net) < nets.nets.size() ? JsonText(nets.nets[size_t(net)].name)
                                                            : std::string("null"));
        }
        out += "}}";
        firstComponent = false;
        // Counts only the components actually written; skipped ones are not counted.
        ++report.components;
    }
    out += "]}\n";
    report.nets = nets.nets.size();
    return out;
}

}  // namespace kes
