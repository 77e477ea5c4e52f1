#include "symbols/symbol_pins.h"

#include <vector>

namespace kes {
namespace {

// The pins of every built-in symbol's first unit as connectivity sees them, made once from the
// definitions; the texts stay with the definitions, which live as long as the program.
const std::vector<std::vector<SymbolPin>>& PinTables() {
    static const std::vector<std::vector<SymbolPin>> tables = [] {
        std::vector<std::vector<SymbolPin>> t;
        for (uint32_t kind = 0; const SymbolDefinition* d = FindSymbol(kind); ++kind) {
            std::vector<SymbolPin>& pins = t.emplace_back();
            if (const SymbolUnit* unit = FirstUnit(*d)) {
                const int32_t ySign = d->yAxis == YAxis::Up ? -1 : 1;
                for (const PinDefinition& p : unit->pins) {
                    pins.push_back(
                        {p.number, p.name, p.x, ySign * p.y, PinKindOf(d->role, p.type)});
                }
            }
        }
        return t;
    }();
    return tables;
}

}  // namespace

PinKind PinKindOf(SymbolRole role, PinType type) {
    switch (role) {
        case SymbolRole::Power:
            return PinKind::Power;
        case SymbolRole::Ground:
            return PinKind::Ground;
        case SymbolRole::PageLink:
            return PinKind::PageLink;
        default:
            break;
    }
    switch (type) {
        case PinType::Input:
            return PinKind::Input;
        case PinType::Output:
            return PinKind::Output;
        case PinType::PowerOutput:
            return PinKind::PowerOutput;
        default:
            return PinKind::Passive;
    }
}

std::span<const SymbolPin> SymbolPins(uint32_t kind) {
    // A foreign symbol number has no pins rather than reading past the table.
    const auto& tables = PinTables();
    return kind < tables.size() ? std::span<const SymbolPin>(tables[kind])
                                : std::span<const SymbolPin>{};
}

PinPoint PinPosition(const SchematicObject& component, const SymbolPin& pin) {
    int32_t x = pin.x, y = pin.y;
    for (uint32_t i = 0; i < component.rotation % 4; ++i) {
        const int32_t turned = -y;  // a quarter turn clockwise on screen, as the drawing turns
        y = x;
        x = turned;
    }
    return {component.x1 + x, component.y1 + y};
}

}  // namespace kes
