#include "connectivity/connectivity.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <set>
#include <string_view>
#include <tuple>
#include <utility>

#include "connectivity/page_index.h"
#include "platform/platform.h"
#include "platform/utf8.h"
#include "symbols/symbol_catalog.h"
#include "symbols/symbol_definition.h"

namespace kes {

// ---- the join rule ---------------------------------------------------------------------------

bool PointOnWire(const SchematicObject& o, int32_t x, int32_t y) {
    if (!IsKind(o, ObjectKind::Wire)) {
        return false;
    }
    if (o.x1 == o.x2) {
        return x == o.x1 && y >= std::min(o.y1, o.y2) && y <= std::max(o.y1, o.y2);
    }
    if (o.y1 == o.y2) {
        return y == o.y1 && x >= std::min(o.x1, o.x2) && x <= std::max(o.x1, o.x2);
    }
    return false;
}

namespace {

// The directions in which wire o leaves (x, y), a point that lies on it.
uint32_t LeavingDirections(const SchematicObject& o, int32_t x, int32_t y) {
    uint32_t mask = 0;
    if (std::min(o.x1, o.x2) < x)
        mask |= 1;
    if (std::max(o.x1, o.x2) > x)
        mask |= 2;
    if (std::min(o.y1, o.y2) < y)
        mask |= 4;
    if (std::max(o.y1, o.y2) > y)
        mask |= 8;
    return mask;
}

}  // namespace

uint32_t WireDirectionMask(const Project& project, uint32_t pageId, int32_t x, int32_t y) {
    uint32_t mask = 0;
    for (uint32_t i = 0; i < project.objectCount; ++i) {
        const SchematicObject& o = project.objects[i];
        if (o.pageId == pageId && PointOnWire(o, x, y)) {
            mask |= LeavingDirections(o, x, y);
        }
    }
    return mask;
}

// ---- nets ------------------------------------------------------------------------------------

namespace {

class UnionFind {
  public:
    explicit UnionFind(size_t n) : parent_(n) { std::iota(parent_.begin(), parent_.end(), 0u); }
    uint32_t Find(uint32_t a) {
        while (parent_[a] != a) {
            parent_[a] = parent_[parent_[a]];
            a = parent_[a];
        }
        return a;
    }
    void Join(uint32_t a, uint32_t b) {
        a = Find(a);
        b = Find(b);
        if (a != b) {
            parent_[std::max(a, b)] = std::min(a, b);
        }
    }

  private:
    std::vector<uint32_t> parent_;
};

// The global net a power symbol names: its value, or what the symbol stands for when the value
// is blank.
std::string PowerName(const SchematicObject& o) {
    std::string name = NetNameText(o.value, kValueUnits);
    if (!name.empty()) {
        return name;
    }
    const SymbolDefinition* d = FindSymbol(o.symbol);
    return d != nullptr && !d->blankValueNet.empty() ? d->blankValueNet
                                                     : std::string(kGroundNetName);
}

// Pin numbers are digits: shorter is smaller, then byte order.
bool PinNumberLess(std::string_view a, std::string_view b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

struct PinRef {
    std::string_view reference;  // UTF-8, kept by the caller
    uint32_t objectIndex;
    uint32_t pin;
    bool circuitPart;  // not a power symbol or page connector
};

struct Class {
    std::vector<PinRef> pins;
    std::vector<NetName> names;
    std::vector<uint32_t> objects;
    std::vector<uint32_t> pageIds;
    uint32_t lowestWireId = 0;
    bool hasWire = false;
    uint32_t index = 0;  // of the net in the result, once sorted
};

}  // namespace

// Names are compared as the user sees them: spaces around a value do not make another net.
std::string NetNameText(const char16_t* field, size_t capacity) {
    std::string s = platform::FieldUtf8(field, capacity);
    const size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos) {
        return {};
    }
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

bool IsPowerSymbol(uint32_t symbol) {
    const SymbolRole role = RoleOf(symbol);
    return role == SymbolRole::Power || role == SymbolRole::Ground;
}

bool IsPageConnector(uint32_t symbol) {
    return RoleOf(symbol) == SymbolRole::PageLink;
}

Connectivity ComputeConnectivity(const Project& project) {
    const uint32_t count = std::min(project.objectCount, kMaxObjects);
    const SchematicObject* objects = project.objects;

    // Nodes: one per object-table entry (wires, junctions, labels), then one per pin.
    std::vector<uint32_t> pinBase(count + 1, 0);
    uint32_t nodes = count;
    for (uint32_t i = 0; i < count; ++i) {
        pinBase[i] = nodes;
        if (IsKind(objects[i], ObjectKind::Component)) {
            nodes += static_cast<uint32_t>(SymbolPins(objects[i].symbol).size());
        }
    }
    UnionFind sets(nodes);

    // Wire ends, junctions and pins join whatever stands at their point and every wire through
    // it; labels only attach. A label attaches to the first wire in table order that runs
    // through its point, so a label on a plain crossing names one of the two wires and does not
    // join them.
    std::vector<uint32_t> labelWire(count, UINT32_MAX);
    for (const PageIndex& page : IndexPages(project)) {
        const std::span<const PageSpot> spots = page.spots();
        uint32_t placeNode = UINT32_MAX;  // the first joining node at the current place
        for (size_t k = 0; k < spots.size(); ++k) {
            const PageSpot& s = spots[k];
            if (k > 0 && (s.x != spots[k - 1].x || s.y != spots[k - 1].y)) {
                placeNode = UINT32_MAX;
            }
            if (s.kind == SpotKind::Label) {
                page.ForEachWireAt(s.x, s.y, [&](uint32_t row) {
                    labelWire[s.row] = std::min(labelWire[s.row], row);
                });
                continue;
            }
            const uint32_t node = s.kind == SpotKind::Pin ? pinBase[s.row] + s.pin : s.row;
            if (placeNode != UINT32_MAX) {
                sets.Join(placeNode, node);  // the wires through the place are joined already
                continue;
            }
            placeNode = node;
            page.ForEachWireAt(s.x, s.y, [&](uint32_t row) { sets.Join(row, node); });
        }
    }

    // Names that join: power names across the project, page connectors by value across the
    // project, labels by text within their page.
    std::map<std::string, uint32_t> powerNets, connectorNets;
    std::map<std::pair<uint32_t, std::string>, uint32_t> labelNets;
    std::vector<std::string> nameOf(count);
    Connectivity result;
    for (uint32_t i = 0; i < count; ++i) {
        const SchematicObject& o = objects[i];
        if (IsKind(o, ObjectKind::Component) && !SymbolPins(o.symbol).empty()) {
            std::string name;
            std::map<std::string, uint32_t>* table = nullptr;
            if (IsPowerSymbol(o.symbol)) {
                name = PowerName(o);
                table = &powerNets;
            } else if (IsPageConnector(o.symbol)) {
                name = NetNameText(o.value, kValueUnits);
                table = &connectorNets;
            }
            if (table != nullptr && !name.empty()) {
                const auto [it, added] = table->emplace(name, pinBase[i]);
                sets.Join(it->second, pinBase[i]);
                nameOf[i] = std::move(name);
            }
        } else if (IsKind(o, ObjectKind::Label)) {
            std::string text = NetNameText(o.value, kValueUnits);
            if (labelWire[i] == UINT32_MAX || text.empty()) {
                result.unattachedLabels.push_back(o.id);
                continue;
            }
            sets.Join(i, labelWire[i]);
            const auto [it, added] = labelNets.emplace(std::pair{o.pageId, text}, i);
            sets.Join(it->second, i);
            nameOf[i] = std::move(text);
        }
    }
    std::sort(result.unattachedLabels.begin(), result.unattachedLabels.end());

    // Gather each set; a set becomes a net when it holds a wire or a pin.
    std::vector<Class> classes;
    classes.reserve(nodes);  // never moves, so references into it stay good
    std::vector<int32_t> classOf(nodes, -1);
    const auto classFor = [&](uint32_t node) -> Class& {
        const uint32_t root = sets.Find(node);
        if (classOf[root] < 0) {
            classOf[root] = static_cast<int32_t>(classes.size());
            classes.emplace_back();
        }
        return classes[size_t(classOf[root])];
    };
    std::vector<std::string> references(count);
    for (uint32_t i = 0; i < count; ++i) {
        const SchematicObject& o = objects[i];
        const auto kind = static_cast<ObjectKind>(o.kind);
        if (kind == ObjectKind::Component) {
            const auto pins = SymbolPins(o.symbol);
            references[i] = platform::FieldUtf8(o.reference, kReferenceUnits);
            const std::string_view reference = references[i];
            const bool circuitPart = !IsPowerSymbol(o.symbol) && !IsPageConnector(o.symbol);
            for (uint32_t p = 0; p < pins.size(); ++p) {
                Class& c = classFor(pinBase[i] + p);
                c.pins.push_back({reference, i, p, circuitPart});
                c.pageIds.push_back(o.pageId);
            }
            if (!nameOf[i].empty()) {
                Class& c = classFor(pinBase[i]);
                c.names.push_back(
                    {nameOf[i],
                     IsPowerSymbol(o.symbol) ? NetNameSource::Power : NetNameSource::PageConnector,
                     o.id});
            }
        } else if (kind == ObjectKind::Wire || kind == ObjectKind::Junction ||
                   (kind == ObjectKind::Label && labelWire[i] != UINT32_MAX &&
                    !nameOf[i].empty())) {
            Class& c = classFor(i);
            c.objects.push_back(o.id);
            c.pageIds.push_back(o.pageId);
            if (kind == ObjectKind::Wire) {
                c.lowestWireId = c.hasWire ? std::min(c.lowestWireId, o.id) : o.id;
                c.hasWire = true;
            } else if (kind == ObjectKind::Label) {
                c.names.push_back({nameOf[i], NetNameSource::Label, o.id});
            }
        }
    }

    std::vector<Class*> nets;
    for (Class& c : classes) {
        if (!c.hasWire && c.pins.empty()) {
            continue;  // a junction or a label standing on nothing
        }
        std::sort(c.pins.begin(), c.pins.end(), [](const PinRef& a, const PinRef& b) {
            return std::tie(a.reference, a.pin, a.objectIndex) <
                   std::tie(b.reference, b.pin, b.objectIndex);
        });
        // Among power names the ground's wins: a net that holds GND stays the ground (node 0 of
        // a simulation) whatever other supply is shorted or bonded to it, rather than the
        // circuit losing its reference to a name that merely sorts first; the design check
        // reports the short.
        std::sort(c.names.begin(), c.names.end(), [](const NetName& a, const NetName& b) {
            const bool aGround = a.source == NetNameSource::Power && a.text == kGroundNetName;
            const bool bGround = b.source == NetNameSource::Power && b.text == kGroundNetName;
            return std::tie(a.source, bGround, a.text, a.objectId) <
                   std::tie(b.source, aGround, b.text, b.objectId);
        });
        std::sort(c.objects.begin(), c.objects.end());
        std::sort(c.pageIds.begin(), c.pageIds.end());
        c.pageIds.erase(std::unique(c.pageIds.begin(), c.pageIds.end()), c.pageIds.end());
        nets.push_back(&c);
    }

    // Names: the winner of the names that meet, else one built from the first pin of a real part
    // (by reference, then pin number), else from the lowest wire id, else from any pin.
    struct Draft {
        std::string name;
        NetNameSource source;
        Class* c;
    };
    std::vector<Draft> drafts;
    drafts.reserve(nets.size());
    for (Class* c : nets) {
        Draft d{{}, NetNameSource::Generated, c};
        if (!c->names.empty()) {
            d.name = c->names.front().text;
            d.source = c->names.front().source;
        } else {
            const PinRef* first = nullptr;
            for (const PinRef& p : c->pins) {
                const auto number = SymbolPins(objects[p.objectIndex].symbol)[p.pin].number;
                if (p.circuitPart &&
                    (first == nullptr || p.reference < first->reference ||
                     (p.reference == first->reference &&
                      PinNumberLess(
                          number,
                          SymbolPins(objects[first->objectIndex].symbol)[first->pin].number)))) {
                    first = &p;
                }
            }
            if (first == nullptr && !c->hasWire) {
                first = &c->pins.front();
            }
            if (first != nullptr) {
                d.name =
                    "N-" + std::string(first->reference) + "-" +
                    std::string(SymbolPins(objects[first->objectIndex].symbol)[first->pin].number);
            } else {
                d.name = "N-W" + std::to_string(c->lowestWireId);
            }
        }
        drafts.push_back(std::move(d));
    }

    // Every net's name is unique in the project, since a netlist joins whatever shares a name.
    // Where two nets would share one (labels of one text on two pages, a label that spells a
    // power name), the higher-ranking source keeps it, then the net on the lower page; the others
    // are qualified with their first page.
    std::sort(drafts.begin(), drafts.end(), [](const Draft& a, const Draft& b) {
        return std::tie(a.name, a.source, a.c->pageIds.front()) <
               std::tie(b.name, b.source, b.c->pageIds.front());
    });
    std::vector<std::string> drafted;
    drafted.reserve(drafts.size());
    for (const Draft& d : drafts) {
        drafted.push_back(d.name);
    }
    std::set<std::string> taken(drafted.begin(), drafted.end());
    for (size_t k = 1; k < drafts.size(); ++k) {
        if (drafted[k] != drafted[k - 1]) {
            continue;
        }
        const std::string base = drafted[k] + "-P" + std::to_string(drafts[k].c->pageIds.front());
        std::string candidate = base;
        for (uint32_t n = 2; taken.count(candidate) != 0; ++n) {
            candidate = base + "-" + std::to_string(n);
        }
        taken.insert(candidate);
        drafts[k].name = std::move(candidate);
    }

    std::sort(drafts.begin(), drafts.end(),
              [](const Draft& a, const Draft& b) { return a.name < b.name; });
    result.nets.reserve(drafts.size());
    for (uint32_t n = 0; n < drafts.size(); ++n) {
        Draft& d = drafts[n];
        d.c->index = n;
        Net net;
        net.name = std::move(d.name);
        net.source = d.source;
        net.ground = net.name == kGroundNetName;
        for (const PinRef& p : d.c->pins) {
            net.pins.push_back({objects[p.objectIndex].id, p.pin});
        }
        net.names = std::move(d.c->names);
        net.objects = std::move(d.c->objects);
        net.pageIds = std::move(d.c->pageIds);
        result.nets.push_back(std::move(net));
    }

    for (uint32_t i = 0; i < count; ++i) {
        const SchematicObject& o = objects[i];
        if (!IsKind(o, ObjectKind::Component)) {
            continue;
        }
        ComponentNets cn{o.id, {}};
        const auto pins = SymbolPins(o.symbol);
        for (uint32_t p = 0; p < pins.size(); ++p) {
            cn.pinNets.push_back(
                static_cast<int32_t>(classes[size_t(classOf[sets.Find(pinBase[i] + p)])].index));
        }
        result.components.push_back(std::move(cn));
    }
    return result;
}

}  // namespace kes
