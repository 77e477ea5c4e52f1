#include "erc/erc.h"

#include <algorithm>
#include <map>
#include <set>
#include <span>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "connectivity/page_index.h"
#include "document/extensions.h"
#include "netlist/names.h"
#include "netlist/netlist.h"
#include "netlist/spice_writer.h"
#include "platform/platform.h"
#include "platform/utf8.h"
#include "symbols/symbol_catalog.h"
#include "symbols/symbol_definition.h"
#include "symbols/symbol_pins.h"

namespace kes {
namespace {

// ---- where things stand ------------------------------------------------------------------------

struct Spot {
    uint32_t pageId;
    int32_t x, y;
    uint32_t row;  // of the object table
    uint32_t pin;  // for pins
};

bool SpotLess(const Spot& a, const Spot& b) {
    return std::tie(a.pageId, a.y, a.x, a.row, a.pin) < std::tie(b.pageId, b.y, b.x, b.row, b.pin);
}

// ---- texts -------------------------------------------------------------------------------------

std::string Quoted(std::string_view text) {
    std::string out = "\"";
    out.append(text);
    out += '"';
    return out;
}

// Symbols that a SPICE netlist has no element for: their value is no number it reads.
bool HasNoSpiceElement(uint32_t symbol) {
    const SymbolDefinition* d = FindSymbol(symbol);
    return d == nullptr || !d->spice || d->spice->letter == 0;
}

// Resistors, capacitors and inductors (their value is the quantity): without a value they are
// only unfinished.
bool IsPlainPassive(uint32_t symbol) {
    const SymbolDefinition* d = FindSymbol(symbol);
    if (d == nullptr || !d->spice) {
        return false;
    }
    const SpiceValueRule rule = d->spice->valueRule;
    return rule == SpiceValueRule::Ohms || rule == SpiceValueRule::Farads ||
           rule == SpiceValueRule::Henries;
}

// ---- the context every rule reads
// ----------------------------------------------------------------

struct Context {
    const Project& project;
    const Connectivity& nets;
    uint32_t count;
    std::unordered_map<uint32_t, uint32_t> rowOf;  // object id -> row of the object table
    std::unordered_map<uint32_t, size_t> netOf;    // wire, junction or label id -> its net
    std::vector<std::string> references;           // by row, UTF-8
    std::vector<PageIndex> pages;                  // by page id
    std::vector<Finding>& out;

    Context(const Project& p, const Connectivity& n, std::vector<Finding>& findings)
        : project(p),
          nets(n),
          count(std::min(p.objectCount, kMaxObjects)),
          pages(IndexPages(p)),
          out(findings) {
        rowOf.reserve(count);
        references.resize(count);
        for (uint32_t i = 0; i < count; ++i) {
            const SchematicObject& o = p.objects[i];
            rowOf.emplace(o.id, i);
            if (IsKind(o, ObjectKind::Component)) {
                references[i] = netlist::Reference(o);
            }
        }
        for (size_t n = 0; n < nets.nets.size(); ++n) {
            for (uint32_t id : nets.nets[n].objects) {
                netOf.emplace(id, n);
            }
        }
    }

    // The index of page `pageId`, which holds every object of the page.
    const PageIndex& Page(uint32_t pageId) const {
        return *std::lower_bound(
            pages.begin(), pages.end(), pageId,
            [](const PageIndex& page, uint32_t id) { return page.pageId() < id; });
    }

    const SchematicObject* Find(uint32_t id) const {
        const auto it = rowOf.find(id);
        return it == rowOf.end() ? nullptr : &project.objects[it->second];
    }
    // Whether the net of wire `id` is named by a label.
    bool CarriesLabel(uint32_t id) const {
        const auto it = netOf.find(id);
        if (it == netOf.end()) {
            return false;
        }
        const auto& names = nets.nets[it->second].names;
        return std::any_of(names.begin(), names.end(),
                           [](const NetName& name) { return name.source == NetNameSource::Label; });
    }
    bool IsWire(uint32_t id) const {
        const SchematicObject* o = Find(id);
        return o != nullptr && IsKind(*o, ObjectKind::Wire);
    }

    // "R3 pin 2", or "Q1 pin 1 (base)" where the pin has a name.
    std::string PinText(uint32_t row, uint32_t pin) const {
        const auto symbolPins = SymbolPins(project.objects[row].symbol);
        std::string text = references[row] + " pin ";
        if (pin < symbolPins.size()) {
            text += std::string(symbolPins[pin].number);
            if (!symbolPins[pin].name.empty()) {
                text += " (" + std::string(symbolPins[pin].name) + ")";
            }
        }
        return text;
    }

    void Report(std::string_view code, Severity severity, std::string message, uint32_t pageId,
                int32_t x, int32_t y, std::vector<uint32_t> objects) {
        std::sort(objects.begin(), objects.end());
        objects.erase(std::unique(objects.begin(), objects.end()), objects.end());
        out.push_back(
            {std::string(code), severity, std::move(message), pageId, x, y, std::move(objects)});
    }
};

size_t PinsAt(const PageIndex& page, int32_t x, int32_t y) {
    return page.CountAt(x, y, SpotKind::Pin);
}

// ---- the rules
// -----------------------------------------------------------------------------------

// A pin that no wire touches and no other pin meets.
void UnconnectedPins(Context& c) {
    for (const PageIndex& page : c.pages) {
        for (const PageSpot& p : page.spots()) {
            if (p.kind != SpotKind::Pin || PinsAt(page, p.x, p.y) > 1 ||
                page.WiresAt(p.x, p.y) > 0) {
                continue;
            }
            c.Report("unconnected-pin", Severity::Error,
                     c.PinText(p.row, p.pin) + " is not connected", page.pageId(), p.x, p.y,
                     {c.project.objects[p.row].id});
        }
    }
}

// A wire end that meets nothing, and a wire end that lies on a bus (which joins nothing).
void WireEnds(Context& c) {
    for (uint32_t i = 0; i < c.count; ++i) {
        const SchematicObject& o = c.project.objects[i];
        if (!IsKind(o, ObjectKind::Wire)) {
            continue;
        }
        const PageIndex& page = c.Page(o.pageId);
        const PinPoint ends[2] = {{o.x1, o.y1}, {o.x2, o.y2}};
        for (int e = 0; e < 2; ++e) {
            const PinPoint at = ends[e];
            if (e == 1 && at == ends[0]) {
                break;
            }
            if (page.BusesAt(at.x, at.y) > 0) {
                // A labelled stub is how a bus is tapped: the label joins it, not the bus.
                if (c.CarriesLabel(o.id)) {
                    continue;
                }
                c.Report("wire-on-bus", Severity::Warning,
                         "a wire ends on a bus, and buses carry no connections: join the wire to "
                         "a pin, a wire or a label instead",
                         o.pageId, at.x, at.y, {o.id});
                continue;
            }
            if (PinsAt(page, at.x, at.y) == 0 &&
                page.CountAt(at.x, at.y, SpotKind::Junction) == 0 &&
                page.CountAt(at.x, at.y, SpotKind::Label) == 0 &&
                page.WiresAt(at.x, at.y, i) == 0) {
                c.Report("dangling-wire", Severity::Warning,
                         "a wire end meets no pin, wire, junction or label", o.pageId, at.x, at.y,
                         {o.id});
            }
        }
    }
}

// A Junction object that joins nothing: it needs two wires, or a wire and a pin.
void JunctionsWithoutWires(Context& c) {
    for (const PageIndex& page : c.pages) {
        for (const PageSpot& j : page.spots()) {
            if (j.kind != SpotKind::Junction) {
                continue;
            }
            const size_t wires = page.WiresAt(j.x, j.y);
            const size_t pins = PinsAt(page, j.x, j.y);
            if (wires >= 2 || (wires == 1 && pins >= 1)) {
                continue;
            }
            c.Report("junction-without-wires", Severity::Warning,
                     wires == 0 ? "a junction stands on no wire"
                                : "a junction stands on one wire only and joins nothing",
                     page.pageId(), j.x, j.y, {c.project.objects[j.row].id});
        }
    }
}

// Labels that name nothing, or that stand alone on their page over a net of at most one pin
// (labels join only on their own page). Gives the nets such a label names, so that the
// single-pin rule does not report them twice.
std::set<size_t> SingleLabels(Context& c) {
    for (uint32_t id : c.nets.unattachedLabels) {
        const SchematicObject* o = c.Find(id);
        if (o == nullptr) {
            continue;
        }
        c.Report("single-label", Severity::Warning,
                 "label " + Quoted(NetNameText(o->value, kValueUnits)) +
                     " touches no wire, so it names nothing",
                 o->pageId, o->x1, o->y1, {id});
    }
    std::map<std::pair<uint32_t, std::string>, size_t> onPage;
    for (const Net& net : c.nets.nets) {
        for (const NetName& name : net.names) {
            if (const SchematicObject* o = c.Find(name.objectId);
                o != nullptr && name.source == NetNameSource::Label) {
                ++onPage[{o->pageId, name.text}];
            }
        }
    }
    std::set<size_t> reported;
    for (size_t n = 0; n < c.nets.nets.size(); ++n) {
        const Net& net = c.nets.nets[n];
        if (net.pins.size() > 1) {
            continue;
        }
        for (const NetName& name : net.names) {
            const SchematicObject* o = c.Find(name.objectId);
            if (o == nullptr || name.source != NetNameSource::Label ||
                onPage[{o->pageId, name.text}] != 1) {
                continue;
            }
            std::string reach = "no pin";
            if (net.pins.size() == 1) {
                const SchematicObject* part = c.Find(net.pins[0].componentId);
                reach = part ? "only " + c.PinText(c.rowOf.at(part->id), net.pins[0].pin) : reach;
            }
            c.Report("single-label", Severity::Warning,
                     "label " + Quoted(name.text) +
                         " appears only once on its page and its net reaches " + reach +
                         " (labels join nets on their own page only)",
                     o->pageId, o->x1, o->y1, {name.objectId});
            reported.insert(n);
        }
    }
    return reported;
}

// A net of wires that reaches a single pin: a stub that leads nowhere.
void SinglePinNets(Context& c, const std::set<size_t>& labelled) {
    for (size_t n = 0; n < c.nets.nets.size(); ++n) {
        const Net& net = c.nets.nets[n];
        if (net.pins.size() != 1 || labelled.count(n) != 0) {
            continue;
        }
        std::vector<uint32_t> objects;
        for (uint32_t id : net.objects) {
            if (c.IsWire(id)) {
                objects.push_back(id);
            }
        }
        if (objects.empty()) {
            continue;  // a pin alone is the unconnected-pin rule's
        }
        const SchematicObject* part = c.Find(net.pins[0].componentId);
        if (part == nullptr) {
            continue;
        }
        const uint32_t row = c.rowOf.at(part->id);
        const auto symbolPins = SymbolPins(part->symbol);
        if (net.pins[0].pin >= symbolPins.size()) {
            continue;
        }
        const PinPoint at = PinPosition(*part, symbolPins[net.pins[0].pin]);
        objects.push_back(part->id);
        c.Report("single-pin-net", Severity::Warning,
                 "the net " + net.name + " reaches only " + c.PinText(row, net.pins[0].pin),
                 part->pageId, at.x, at.y, std::move(objects));
    }
}

const char* SourceWord(NetNameSource source) {
    switch (source) {
        case NetNameSource::Power:
            return "power symbol";
        case NetNameSource::PageConnector:
            return "page connector";
        default:
            return "label";
    }
}

// Two power nets joined, and a net that carries two different names.
void NetNames(Context& c) {
    for (const Net& net : c.nets.nets) {
        if (net.names.size() < 2) {
            continue;
        }
        std::vector<std::string> power;
        std::vector<uint32_t> powerObjects, nameObjects;
        const NetName* other = nullptr;  // the first name that lost to the net's own
        const NetName* otherPower = nullptr;
        std::vector<std::string> described;
        std::set<std::string> texts;
        for (const NetName& name : net.names) {
            nameObjects.push_back(name.objectId);
            if (texts.insert(name.text).second) {
                described.push_back(Quoted(name.text) + " (" + SourceWord(name.source) + ")");
            }
            if (name.text != net.names.front().text && other == nullptr) {
                other = &name;
            }
            if (name.source == NetNameSource::Power) {
                powerObjects.push_back(name.objectId);
                if (std::find(power.begin(), power.end(), name.text) == power.end()) {
                    power.push_back(name.text);
                    if (power.size() == 2) {
                        otherPower = &name;
                    }
                }
            }
        }
        if (power.size() >= 2) {
            std::string list;
            for (size_t k = 0; k < power.size(); ++k) {
                list += (k == 0 ? "" : k + 1 == power.size() ? " and " : ", ") + power[k];
            }
            const SchematicObject* o = c.Find(otherPower->objectId);
            c.Report("power-short", Severity::Error, "the power nets " + list + " are joined",
                     o ? o->pageId : 0, o ? o->x1 : 0, o ? o->y1 : 0, std::move(powerObjects));
            continue;
        }
        if (other == nullptr) {
            continue;
        }
        std::string list;
        for (size_t k = 0; k < described.size(); ++k) {
            list += (k == 0 ? "" : ", ") + described[k];
        }
        const SchematicObject* o = c.Find(other->objectId);
        c.Report("net-names", Severity::Warning,
                 "one net carries the names " + list + "; the netlist calls it " + net.name,
                 o ? o->pageId : 0, o ? o->x1 : 0, o ? o->y1 : 0, std::move(nameObjects));
    }
}

// A label spelled like a power net (a label "GND" beside GND symbols) names a net of its own
// page only: the netlists keep it apart from the power net, under another name (GND-P1). Nets
// that also carry other names are the net-names rule's.
void LabelsSpelledLikePower(Context& c) {
    std::map<std::string, std::string> power;  // folded -> the power name as written
    power.emplace(platform::AsciiLower(kGroundNetName), std::string(kGroundNetName));
    for (const Net& net : c.nets.nets) {
        for (const NetName& name : net.names) {
            if (name.source == NetNameSource::Power) {
                power.emplace(platform::AsciiLower(name.text), name.text);
            }
        }
    }
    for (const Net& net : c.nets.nets) {
        const bool onlyLabels =
            !net.names.empty() &&
            std::all_of(net.names.begin(), net.names.end(), [&](const NetName& name) {
                return name.source == NetNameSource::Label && name.text == net.names[0].text;
            });
        if (!onlyLabels) {
            continue;
        }
        const NetName& name = net.names.front();
        const auto it = power.find(platform::AsciiLower(name.text));
        const SchematicObject* o = c.Find(name.objectId);
        if (it == power.end() || net.name == it->second || o == nullptr) {
            continue;
        }
        c.Report("label-power-name", Severity::Warning,
                 "label " + Quoted(name.text) + " is spelled like the power net " + it->second +
                     " but does not join it (a label names a net of its own page only): the "
                     "netlist calls this net " +
                     net.name + "; use a power symbol to join the power net",
                 o->pageId, o->x1, o->y1, {name.objectId});
    }
}

// An IN or OUT page connector whose value no other connector of the project shares.
void SinglePageConnectors(Context& c) {
    std::map<std::string, size_t> values;
    for (uint32_t i = 0; i < c.count; ++i) {
        const SchematicObject& o = c.project.objects[i];
        if (IsKind(o, ObjectKind::Component) && IsPageConnector(o.symbol)) {
            ++values[NetNameText(o.value, kValueUnits)];
        }
    }
    for (uint32_t i = 0; i < c.count; ++i) {
        const SchematicObject& o = c.project.objects[i];
        if (!IsKind(o, ObjectKind::Component) || !IsPageConnector(o.symbol)) {
            continue;
        }
        const std::string value = NetNameText(o.value, kValueUnits);
        // The connector's direction as its symbol's own value shows it: IN or OUT.
        std::string direction;
        platform::Utf16ToUtf8(FindSymbol(o.symbol)->defaultValue, direction);
        const std::string what = "page connector " + direction + " " + c.references[i];
        if (value.empty()) {
            c.Report("single-page-connector", Severity::Error,
                     what + " has no value, so it joins nothing", o.pageId, o.x1, o.y1, {o.id});
        } else if (values[value] == 1) {
            c.Report("single-page-connector", Severity::Error,
                     what + " " + Quoted(value) +
                         " has no partner: no other IN or OUT connector of the project has "
                         "that value",
                     o.pageId, o.x1, o.y1, {o.id});
        }
    }
}

// ---- pins by their electrical kind -------------------------------------------------------------

// A source holds a voltage between its pins: every pin of it is a power output.
bool IsSource(uint32_t symbol) {
    const auto pins = SymbolPins(symbol);
    return pins.size() >= 2 && std::all_of(pins.begin(), pins.end(), [](const SymbolPin& p) {
               return p.kind == PinKind::PowerOutput;
           });
}

// The net every pin of a component is on, or -1 when its pins are on two nets or more (or it
// has fewer than two pins).
int32_t OneNetOfAllPins(const ComponentNets& cn) {
    if (cn.pinNets.size() < 2) {
        return -1;
    }
    for (int32_t net : cn.pinNets) {
        if (net != cn.pinNets[0]) {
            return -1;
        }
    }
    return cn.pinNets[0];
}

// "A", "A and B", "A, B and C".
std::string JoinedList(const std::vector<std::string>& items) {
    std::string list;
    for (size_t k = 0; k < items.size(); ++k) {
        list += (k == 0 ? "" : k + 1 == items.size() ? " and " : ", ") + items[k];
    }
    return list;
}

std::string NameOfNet(const Context& c, int32_t net) {
    return net >= 0 && size_t(net) < c.nets.nets.size() ? c.nets.nets[size_t(net)].name : "?";
}

// Whether a net joins two different power names: the power-short rule's, which already says
// what every part across those rails suffers.
bool JoinsPowerNets(const Net& net) {
    const NetName* first = nullptr;
    for (const NetName& name : net.names) {
        if (name.source != NetNameSource::Power) {
            continue;
        }
        if (first != nullptr && first->text != name.text) {
            return true;
        }
        first = first ? first : &name;
    }
    return false;
}

// A component whose pins are all on one net does nothing: most often it was dropped onto a
// wire. For a source that is a short circuit, which no simulation survives; for any other part
// it is a warning, since a part may be bridged on purpose.
void ShortedComponents(Context& c) {
    for (const ComponentNets& cn : c.nets.components) {
        const SchematicObject* o = c.Find(cn.componentId);
        const int32_t net = OneNetOfAllPins(cn);
        if (o == nullptr || net < 0 || size_t(net) >= c.nets.nets.size() ||
            netlist::IsNetNamer(o->symbol) || JoinsPowerNets(c.nets.nets[size_t(net)])) {
            continue;
        }
        const std::string& reference = c.references[c.rowOf.at(o->id)];
        const std::string pins = cn.pinNets.size() == 2
                                     ? std::string("both its pins")
                                     : "all " + std::to_string(cn.pinNets.size()) + " of its pins";
        if (IsSource(o->symbol)) {
            c.Report("shorted-source", Severity::Error,
                     reference + " has " + pins + " on the net " + NameOfNet(c, net) +
                         ": the source is shorted",
                     o->pageId, o->x1, o->y1, {o->id});
        } else {
            c.Report("shorted-component", Severity::Warning,
                     reference + " has " + pins + " on the net " + NameOfNet(c, net) +
                         ", so it is bridged (was it dropped onto a wire?)",
                     o->pageId, o->x1, o->y1, {o->id});
        }
    }
}

// Sources joined pin to pin on the same nets are in parallel: each holds its own voltage across
// the same two nets. Sources that only share one net (a common ground) are fine.
void ParallelSources(Context& c) {
    std::map<std::vector<int32_t>, std::vector<uint32_t>> byNets;  // -> component ids
    for (const ComponentNets& cn : c.nets.components) {
        const SchematicObject* o = c.Find(cn.componentId);
        if (o == nullptr || !IsSource(o->symbol) || OneNetOfAllPins(cn) >= 0) {
            continue;
        }
        std::vector<int32_t> nets = cn.pinNets;
        std::sort(nets.begin(), nets.end());
        byNets[nets].push_back(o->id);
    }
    for (const auto& [nets, ids] : byNets) {
        if (ids.size() < 2) {
            continue;
        }
        std::vector<std::string> references, netNames;
        for (uint32_t id : ids) {
            references.push_back(c.references[c.rowOf.at(id)]);
        }
        for (int32_t net : nets) {
            netNames.push_back(NameOfNet(c, net));
        }
        const SchematicObject* second = c.Find(ids[1]);
        c.Report("parallel-sources", Severity::Error,
                 "the sources " + JoinedList(references) +
                     " are in parallel: each holds its voltage across the nets " +
                     JoinedList(netNames),
                 second->pageId, second->x1, second->y1, ids);
    }
}

// Two outputs on one net drive it against each other (two op-amp outputs joined).
void OutputsOnOneNet(Context& c) {
    for (const Net& net : c.nets.nets) {
        std::vector<const NetPin*> outputs;
        for (const NetPin& pin : net.pins) {
            const SchematicObject* o = c.Find(pin.componentId);
            const auto pins = o ? SymbolPins(o->symbol) : std::span<const SymbolPin>{};
            if (pin.pin < pins.size() && pins[pin.pin].kind == PinKind::Output) {
                outputs.push_back(&pin);
            }
        }
        if (outputs.size() < 2) {
            continue;
        }
        std::vector<std::string> pinTexts;
        std::vector<uint32_t> ids;
        for (const NetPin* pin : outputs) {
            pinTexts.push_back(c.PinText(c.rowOf.at(pin->componentId), pin->pin));
            ids.push_back(pin->componentId);
        }
        const SchematicObject& second = *c.Find(outputs[1]->componentId);
        const PinPoint at = PinPosition(second, SymbolPins(second.symbol)[outputs[1]->pin]);
        c.Report("output-conflict", Severity::Error,
                 "the outputs " + JoinedList(pinTexts) + " drive the net " + net.name +
                     " against each other",
                 second.pageId, at.x, at.y, std::move(ids));
    }
}

// The box a component's body covers: its pins and its anchor.
struct Box {
    int32_t minX, minY, maxX, maxY;
};

Box BodyBox(const SchematicObject& o) {
    Box b{o.x1, o.y1, o.x1, o.y1};
    for (const SymbolPin& pin : SymbolPins(o.symbol)) {
        const PinPoint at = PinPosition(o, pin);
        b = {std::min(b.minX, at.x), std::min(b.minY, at.y), std::max(b.maxX, at.x),
             std::max(b.maxY, at.y)};
    }
    return b;
}

// Two components at one anchor, or a pin of one on the body of another where it meets none of
// that one's pins (pins that meet are a join, drawn on purpose).
void OverlappingComponents(Context& c) {
    std::set<std::pair<uint32_t, uint32_t>> seen;
    const auto report = [&](uint32_t rowA, uint32_t rowB, std::string message, uint32_t pageId,
                            int32_t x, int32_t y) {
        const uint32_t a = c.project.objects[rowA].id, b = c.project.objects[rowB].id;
        if (seen.insert({std::min(a, b), std::max(a, b)}).second) {
            c.Report("overlapping-components", Severity::Warning, std::move(message), pageId, x, y,
                     {a, b});
        }
    };
    std::vector<Spot> anchors;
    for (uint32_t i = 0; i < c.count; ++i) {
        const SchematicObject& o = c.project.objects[i];
        if (IsKind(o, ObjectKind::Component)) {
            anchors.push_back({o.pageId, o.x1, o.y1, i, 0});
        }
    }
    std::sort(anchors.begin(), anchors.end(), SpotLess);
    for (size_t k = 1; k < anchors.size(); ++k) {
        const Spot& a = anchors[k - 1];
        const Spot& b = anchors[k];
        if (a.pageId == b.pageId && a.x == b.x && a.y == b.y) {
            report(a.row, b.row,
                   c.references[a.row] + " and " + c.references[b.row] +
                       " are placed at the same point",
                   a.pageId, a.x, a.y);
        }
    }
    for (const Spot& anchor : anchors) {
        const SchematicObject& o = c.project.objects[anchor.row];
        const Box box = BodyBox(o);
        const PageIndex& page = c.Page(o.pageId);
        for (int32_t y = box.minY; y <= box.maxY; ++y) {
            const std::span<const PageSpot> row = page.InRow(y, box.minX, box.maxX);
            for (const PageSpot& p : row) {
                if (p.kind != SpotKind::Pin || p.row == anchor.row) {
                    continue;
                }
                bool meetsPin = false;
                for (const PageSpot& q : row) {
                    meetsPin =
                        meetsPin || (q.kind == SpotKind::Pin && q.row == anchor.row && q.x == p.x);
                }
                if (!meetsPin) {
                    report(anchor.row, p.row,
                           c.references[anchor.row] + " and " + c.references[p.row] +
                               " overlap: " + c.PinText(p.row, p.pin) + " lies on the body of " +
                               c.references[anchor.row],
                           o.pageId, p.x, p.y);
                }
            }
        }
    }
}

// A project with parts of a circuit but no ground net: a simulation has no reference.
void NoGround(Context& c) {
    for (const Net& net : c.nets.nets) {
        if (net.ground) {
            return;
        }
    }
    for (uint32_t i = 0; i < c.count; ++i) {
        const SchematicObject& o = c.project.objects[i];
        if (IsKind(o, ObjectKind::Component) && !IsPowerSymbol(o.symbol) &&
            !IsPageConnector(o.symbol)) {
            c.Report("no-ground", Severity::Warning,
                     "the project has no ground net (GND), which a simulation needs", o.pageId,
                     o.x1, o.y1, {});
            return;
        }
    }
}

// Values the SPICE writer cannot read, as it says itself; a resistor, capacitor or inductor
// without any value is only unfinished. A component with a model of its own is that model (a
// Zener's .model says its voltage), whatever its value.
void ValueUnreadable(Context& c) {
    NetlistReport report;
    SpiceNetlist(c.project, c.nets, report);
    std::unordered_map<std::string, const LeftOutComponent*> leftOut;
    for (const LeftOutComponent& l : report.leftOut) {
        leftOut.emplace(l.reference, &l);
    }
    for (uint32_t i = 0; i < c.count; ++i) {
        const SchematicObject& o = c.project.objects[i];
        if (!IsKind(o, ObjectKind::Component) || HasNoSpiceElement(o.symbol) ||
            FieldGet(c.project, o.id, FieldTag::SpiceModel)) {
            continue;
        }
        if (IsPlainPassive(o.symbol) && NetNameText(o.value, kValueUnits).empty()) {
            c.Report("value-unreadable", Severity::Info, c.references[i] + " has no value",
                     o.pageId, o.x1, o.y1, {o.id});
            continue;
        }
        const auto it = leftOut.find(c.references[i]);
        if (it != leftOut.end()) {
            c.Report("value-unreadable", Severity::Warning,
                     c.references[i] + ": " + it->second->reason, o.pageId, o.x1, o.y1, {o.id});
        }
    }
}

}  // namespace

const char* SeverityName(Severity severity) {
    switch (severity) {
        case Severity::Error:
            return "error";
        case Severity::Warning:
            return "warning";
        default:
            return "info";
    }
}

std::vector<Finding> CheckDesign(const Project& project) {
    return CheckDesign(project, ComputeConnectivity(project));
}

std::vector<Finding> CheckDesign(const Project& project, const Connectivity& nets) {
    std::vector<Finding> findings;
    Context c(project, nets, findings);
    UnconnectedPins(c);
    const std::set<size_t> labelled = SingleLabels(c);
    SinglePinNets(c, labelled);
    WireEnds(c);
    NetNames(c);
    LabelsSpelledLikePower(c);
    SinglePageConnectors(c);
    OverlappingComponents(c);
    ShortedComponents(c);
    ParallelSources(c);
    OutputsOnOneNet(c);
    JunctionsWithoutWires(c);
    NoGround(c);
    ValueUnreadable(c);

    std::unordered_map<uint32_t, uint32_t> pageOrder;
    for (uint32_t i = 0; i < std::min(project.pageCount, kMaxPages); ++i) {
        pageOrder.emplace(project.pages[i].id, i);
    }
    const auto order = [&](uint32_t pageId) {
        const auto it = pageOrder.find(pageId);
        return it == pageOrder.end() ? UINT32_MAX : it->second;
    };
    std::stable_sort(findings.begin(), findings.end(), [&](const Finding& a, const Finding& b) {
        return std::make_tuple(order(a.pageId), a.y, a.x, std::string_view(a.code)) <
               std::make_tuple(order(b.pageId), b.y, b.x, std::string_view(b.code));
    });
    return findings;
}

size_t CountFindings(const std::vector<Finding>& findings, Severity severity) {
    return size_t(std::count_if(findings.begin(), findings.end(),
                                [&](const Finding& f) { return f.severity == severity; }));
}

std::string FindingPageName(const Project& project, uint32_t pageId) {
    return netlist::PageName(project, pageId);
}

}  // namespace kes
