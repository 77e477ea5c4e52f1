#include "netlist/json_writer.h"

#include <cstdio>

#include "netlist/names.h"
#include "platform/platform.h"
#include "symbols/symbol_catalog.h"

namespace kes {
namespace {

// The length of the UTF-8 sequence at s[i], or 0 when it is not one.
size_t SequenceLength(std::string_view s, size_t i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n = 0;
    uint32_t code = 0;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2, code = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3, code = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4, code = c & 0x07;
    } else {
        return 0;
    }
    if (i + n > s.size()) {
        return 0;
    }
    for (size_t k = 1; k < n; ++k) {
        const unsigned char d = static_cast<unsigned char>(s[i + k]);
        if ((d & 0xC0) != 0x80) {
            return 0;
        }
        code = (code << 6) | (d & 0x3F);
    }
    const bool overlong = (n == 3 && code < 0x800) || (n == 4 && code < 0x10000);
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    return overlong || surrogate || code > 0x10FFFF ? 0 : n;
}

}  // namespace

std::string JsonText(std::string_view s) {
    std::string out = "\"";
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
            ++i;
        } else if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
            ++i;
        } else if (c < 0x80) {
            out += char(c);
            ++i;
        } else if (const size_t n = SequenceLength(s, i)) {
            out.append(s.substr(i, n));
            i += n;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out + "\"";
}

std::string JsonNetlist(const Project& project, const Connectivity& nets, NetlistReport& report) {
    report = {};
    const netlist::ObjectIndex objects(project);
    std::string out = "{\"nets\": [";
    for (size_t n = 0; n < nets.nets.size(); ++n) {
        const Net& net = nets.nets[n];
        out += std::string(n ? "," : "") + "\n  {\"name\": " + JsonText(net.name) +
               ", \"ground\": " + (net.ground ? "true" : "false") + ", \"pins\": [";
        bool first = true;
        for (const NetPin& pin : net.pins) {
            const SchematicObject* o = objects.Find(pin.componentId);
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
            const int32_t net = p < c.pinNets.size() ? c.pinNets[p] : -1;
            out +=
                std::string(p ? ", " : "") + JsonText(pins[p].number) + ": " +
                (net >= 0 && size_t(net) < nets.nets.size() ? JsonText(nets.nets[size_t(net)].name)
                                                            : std::string("null"));
        }
        out += "}}";
        firstComponent = false;
        ++report.components;
    }
    out += "]}\n";
    report.nets = nets.nets.size();
    return out;
}

}  // namespace kes
