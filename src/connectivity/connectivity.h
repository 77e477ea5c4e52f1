// What is connected to what in a project: the nets, computed from a Project alone. The rule that
// joins wires here is also the one that decides where the canvas draws junction dots, so the
// dots on screen and the nets in a netlist can never disagree.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "document/project.h"
#include "symbols/symbol_pins.h"

namespace kes {

// ---- the join rule (also used by the canvas for its junction dots) --------------------------

// Whether grid point (x, y) lies on the wire `object` (a Wire; buses never count).
bool PointOnWire(const SchematicObject& object, int32_t x, int32_t y);

// The directions in which wires of page `pageId` leave (x, y): bit 1 left, 2 right, 4 up,
// 8 down. A junction dot belongs where three or more meet.
uint32_t WireDirectionMask(const Project& project, uint32_t pageId, int32_t x, int32_t y);
inline bool MaskNeedsDot(uint32_t mask) {
    return __builtin_popcount(mask & 15u) >= 3;
}

// ---- nets ----------------------------------------------------------------------------------

// A name field (a label's, a power symbol's or page connector's value) as nets compare names:
// UTF-8, with the spaces around it taken off, so "VCC " names the net "VCC".
std::string NetNameText(const char16_t* field, size_t capacity);

// Symbols that name the net they stand on by their value: power and ground symbols (global
// across pages) and page connectors (which join same-named nets of other pages).
bool IsPowerSymbol(uint32_t symbol);
bool IsPageConnector(uint32_t symbol);

// The name of the ground net (node 0 of a SPICE netlist), which a GND or Earth ground symbol
// without a value gives.
inline constexpr std::string_view kGroundNetName = "GND";

// Where a net's name came from, in the order in which names win when several meet on one net.
enum class NetNameSource : uint8_t { Power, PageConnector, Label, Generated };

struct NetName {
    std::string text;  // UTF-8
    NetNameSource source;
    uint32_t objectId;  // the power symbol, page connector or label that gives it
};

struct NetPin {
    uint32_t componentId;  // the component's object id
    uint32_t pin;          // index into SymbolPins(symbol)
};

struct Net {
    std::string name;  // UTF-8, unique in the project; a given name, or one such as "N-R1-2"
    NetNameSource source = NetNameSource::Generated;
    bool ground = false;            // the net named GND (SPICE node 0)
    std::vector<NetPin> pins;       // every pin on the net, power symbols' and connectors' too,
                                    // by reference (UTF-8 byte order), then pin number
    std::vector<NetName> names;     // every name that meets on the net, the winner first
    std::vector<uint32_t> objects;  // wires, junctions and labels of the net, by object id
    std::vector<uint32_t> pageIds;  // the pages the net reaches, ascending
};

struct ComponentNets {
    uint32_t componentId;
    std::vector<int32_t> pinNets;  // by pin index: the index of the pin's net in Connectivity::nets
};

struct Connectivity {
    std::vector<Net> nets;                  // in a stable order: by name
    std::vector<ComponentNets> components;  // every component, in object-table order
    // Labels whose attachment point touches no wire (they name nothing), by object id.
    std::vector<uint32_t> unattachedLabels;
};

// The nets of a valid project. Every pin of every component is on exactly one net; a pin joined
// to nothing is alone on a net of its own.
Connectivity ComputeConnectivity(const Project& project);

}  // namespace kes
