// The pins of the 31 built-in symbols, as data: the one table that the renderer's lead ends,
// the connectivity and the netlist writers all read.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "document/project.h"

namespace kes {

// What a pin does electrically. Power and ground pins belong to the power symbols, page links to
// the page connectors: they name nets rather than being parts of the circuit. Power outputs are
// the terminals of a source that holds a voltage between them (the voltage source), so two of
// them in parallel fight as two outputs do.
enum class PinKind : uint8_t { Passive, Input, Output, PowerOutput, Power, Ground, PageLink };

struct SymbolPin {
    std::string_view number;  // "1", "2", ... in the order of the symbol's lead ends
    std::string_view name;    // "base", "anode", "+", or empty where the pin has no name
    int32_t x, y;             // symbol-local grid position, before rotation
    PinKind kind;
};

// The pins of symbol `kind` (below kSymbolCount), in pin-number order; none for a larger kind.
std::span<const SymbolPin> SymbolPins(uint32_t kind);

struct PinPoint {
    int32_t x, y;
    friend bool operator==(const PinPoint&, const PinPoint&) = default;
};

// Where a pin of a placed component lies on its page: the local position turned by the
// component's rotation exactly as the drawing turns it, then moved to the anchor.
PinPoint PinPosition(const SchematicObject& component, const SymbolPin& pin);

}  // namespace kes
