// Until the symbols library carries its pin table, the writers' tests bring the table's data.
#include "symbols/symbol_pins.h"

namespace kes {
namespace {

// Offsets are in schematic units from the component's anchor before any turn; two-pin parts put
// pin 1 four units left and pin 2 four units right.
constexpr SymbolPin kTwo[] = {{"1", "", -4, 0, PinKind::Passive},
                              {"2", "", 4, 0, PinKind::Passive}};
constexpr SymbolPin kDiodePins[] = {{"1", "anode", -4, 0, PinKind::Passive},
                                    {"2", "cathode", 4, 0, PinKind::Passive}};
constexpr SymbolPin kSource[] = {{"1", "+", -4, 0, PinKind::Passive},
                                 {"2", "-", 4, 0, PinKind::Passive}};
// A ground symbol's one pin sits at y -4 from its anchor, a power symbol's at y +4.
constexpr SymbolPin kGround[] = {{"1", "", 0, -4, PinKind::Ground}};
constexpr SymbolPin kPower[] = {{"1", "", 0, 4, PinKind::Power}};
constexpr SymbolPin kConn[] = {{"1", "", -4, -1, PinKind::Passive},
                               {"2", "", -4, 1, PinKind::Passive}};
// The 8-pin package numbers 1 to 4 down the left side (y -3 to 3) and 5 to 8 back up the right
// side (y 3 to -3).
constexpr SymbolPin kIc[] = {
    {"1", "", -4, -3, PinKind::Passive}, {"2", "", -4, -1, PinKind::Passive},
    {"3", "", -4, 1, PinKind::Passive},  {"4", "", -4, 3, PinKind::Passive},
    {"5", "", 4, 3, PinKind::Passive},   {"6", "", 4, 1, PinKind::Passive},
    {"7", "", 4, -1, PinKind::Passive},  {"8", "", 4, -3, PinKind::Passive}};
// Page-in and page-out links each have one pin, on opposite sides of the anchor.
constexpr SymbolPin kIn[] = {{"1", "", 4, 0, PinKind::PageLink}};
constexpr SymbolPin kOut[] = {{"1", "", -4, 0, PinKind::PageLink}};
// Transistors share one layout: the control pin on the left at index 0, the two others above and
// below, slightly right.
constexpr SymbolPin kBjt[] = {{"1", "base", -4, 0, PinKind::Input},
                              {"2", "collector", 1, -4, PinKind::Passive},
                              {"3", "emitter", 1, 4, PinKind::Passive}};
constexpr SymbolPin kFet[] = {{"1", "gate", -4, 0, PinKind::Input},
                              {"2", "drain", 1, -4, PinKind::Passive},
                              {"3", "source", 1, 4, PinKind::Passive}};
constexpr SymbolPin kScrPins[] = {{"1", "anode", 0, -4, PinKind::Passive},
                                  {"2", "cathode", 0, 4, PinKind::Passive},
                                  {"3", "gate", -4, 3, PinKind::Input}};
constexpr SymbolPin kTriacPins[] = {{"1", "", 0, -4, PinKind::Passive},
                                    {"2", "", 0, 4, PinKind::Passive},
                                    {"3", "gate", -4, 3, PinKind::Input}};
constexpr SymbolPin kTransformerPins[] = {{"1", "", -4, -2, PinKind::Passive},
                                          {"2", "", -4, 2, PinKind::Passive},
                                          {"3", "", 4, -2, PinKind::Passive},
                                          {"4", "", 4, 2, PinKind::Passive}};
constexpr SymbolPin kAntennaPins[] = {{"1", "", 0, 4, PinKind::Passive}};
constexpr SymbolPin kOpAmpPins[] = {{"1", "inverting input", -4, -1, PinKind::Input},
                                    {"2", "non-inverting input", -4, 1, PinKind::Input},
                                    {"3", "output", 4, 0, PinKind::Output}};

}  // namespace

// Indexed directly by symbol kind, so entry order must follow the kind numbers; kinds share arrays
// where their pins agree, and a kind at or past kSymbolCount gets an empty span, a part with no
// pins.
std::span<const SymbolPin> SymbolPins(uint32_t kind) {
    static const std::span<const SymbolPin> table[kSymbolCount] = {
        kTwo,         kTwo,   kTwo,       kDiodePins, kSource,  kGround,    kConn,
        kIc,          kPower, kPower,     kIn,        kOut,     kBjt,       kBjt,
        kBjt,         kFet,   kFet,       kFet,       kScrPins, kTriacPins, kTransformerPins,
        kAntennaPins, kTwo,   kDiodePins, kDiodePins, kTwo,     kTwo,       kTwo,
        kOpAmpPins,   kTwo,   kGround};
    return kind < kSymbolCount ? table[kind] : std::span<const SymbolPin>();
}

PinPoint PinPosition(const SchematicObject& component, const SymbolPin& pin) {
    int32_t x = pin.x, y = pin.y;
    // Each pass turns the offset a quarter: (x, y) becomes (-y, x). For example R2 of the writers'
    // divider, anchor (14, 4) with rotation 1: pin 1 at (-4, 0) turns to (0, -4), landing at (14,
    // 0); pin 2 at (4, 0) turns to (0, 4), landing at (14, 8).
    for (uint32_t r = 0; r < component.rotation; ++r) {
        const int32_t t = x;
        x = -y;
        y = t;
    }
    // The turned offset is added to the anchor, so the pin's page position depends on the anchor
    // and rotation only.
    return {component.x1 + x, component.y1 + y};
}

}  // namespace kes
