// The pins of the symbols as the connectivity, the design check and the netlist writers read
// them: each symbol definition's pins with the kind the circuit rules work with.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "document/project.h"
#include "symbols/symbol_definition.h"

namespace kes {

// What a pin does electrically. Power and ground pins belong to the power symbols, page links to
// the page connectors: they name nets rather than being parts of the circuit. Power outputs are
// the terminals of a source that holds a voltage between them (the voltage source), so two of
// them in parallel fight as two outputs do.
enum class PinKind : uint8_t { Passive, Input, Output, PowerOutput, Power, Ground, PageLink };

// The pin kind of a symbol's pin: net-naming roles decide it for all their pins; otherwise the
// electrical type does, and the types without rules of their own count as passive.
PinKind PinKindOf(SymbolRole role, PinType type);

struct SymbolPin {
    std::string_view number;  // "1", "2", ... in the order of the symbol's lead ends
    std::string_view name;    // "base", "anode", "+", or empty where the pin has no name
    int32_t x, y;             // symbol-local grid position, before rotation
    PinKind kind;
};

// The pins of symbol `kind` in the order of its definition; none for a number without one.
std::span<const SymbolPin> SymbolPins(uint32_t kind);

struct PinPoint {
    int32_t x, y;
    friend bool operator==(const PinPoint&, const PinPoint&) = default;
};

// Where a pin of a placed component lies on its page: the local position turned by the
// component's rotation exactly as the drawing turns it, then moved to the anchor.
PinPoint PinPosition(const SchematicObject& component, const SymbolPin& pin);

}  // namespace kes
