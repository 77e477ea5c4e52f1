#include "symbols/symbol_pins.h"

#include <array>

namespace kes {
namespace {

using K = PinKind;

// Two leads on the horizontal axis, pin 1 on the left: the orientation every two-lead symbol is
// drawn in, so the anode, the plus side and the like sit on pin 1.
constexpr SymbolPin kTwoLead[] = {{"1", "", -4, 0, K::Passive}, {"2", "", 4, 0, K::Passive}};
constexpr SymbolPin kDiode[] = {{"1", "anode", -4, 0, K::Passive},
                                {"2", "cathode", 4, 0, K::Passive}};
constexpr SymbolPin kPlusMinus[] = {{"1", "+", -4, 0, K::Passive}, {"2", "-", 4, 0, K::Passive}};
constexpr SymbolPin kSource[] = {{"1", "+", -4, 0, K::PowerOutput},
                                 {"2", "-", 4, 0, K::PowerOutput}};
constexpr SymbolPin kGround[] = {{"1", "", 0, -4, K::Ground}};
constexpr SymbolPin kConnector2[] = {{"1", "", -4, -1, K::Passive}, {"2", "", -4, 1, K::Passive}};
// Numbered as the package is seen from above: down the left side, then up the right side.
constexpr SymbolPin kIc8[] = {{"1", "", -4, -3, K::Passive}, {"2", "", -4, -1, K::Passive},
                              {"3", "", -4, 1, K::Passive},  {"4", "", -4, 3, K::Passive},
                              {"5", "", 4, 3, K::Passive},   {"6", "", 4, 1, K::Passive},
                              {"7", "", 4, -1, K::Passive},  {"8", "", 4, -3, K::Passive}};
constexpr SymbolPin kSupply[] = {{"1", "", 0, 4, K::Power}};
constexpr SymbolPin kPageIn[] = {{"1", "", 4, 0, K::PageLink}};
constexpr SymbolPin kPageOut[] = {{"1", "", -4, 0, K::PageLink}};
constexpr SymbolPin kBipolar[] = {{"1", "base", -4, 0, K::Passive},
                                  {"2", "collector", 1, -4, K::Passive},
                                  {"3", "emitter", 1, 4, K::Passive}};
constexpr SymbolPin kGateOnly[] = {
    {"1", "gate", -4, 0, K::Passive}, {"2", "", 1, -4, K::Passive}, {"3", "", 1, 4, K::Passive}};
constexpr SymbolPin kMosfet[] = {{"1", "gate", -4, 0, K::Passive},
                                 {"2", "drain", 1, -4, K::Passive},
                                 {"3", "source", 1, 4, K::Passive}};
constexpr SymbolPin kScr[] = {{"1", "anode", 0, -4, K::Passive},
                              {"2", "cathode", 0, 4, K::Passive},
                              {"3", "gate", -4, 3, K::Passive}};
constexpr SymbolPin kTriac[] = {
    {"1", "", 0, -4, K::Passive}, {"2", "", 0, 4, K::Passive}, {"3", "gate", -4, 3, K::Passive}};
constexpr SymbolPin kTransformer[] = {{"1", "", -4, -2, K::Passive},
                                      {"2", "", -4, 2, K::Passive},
                                      {"3", "", 4, -2, K::Passive},
                                      {"4", "", 4, 2, K::Passive}};
constexpr SymbolPin kAntenna[] = {{"1", "", 0, 4, K::Passive}};
constexpr SymbolPin kOpAmp[] = {{"1", "inverting input", -4, -1, K::Input},
                                {"2", "non-inverting input", -4, 1, K::Input},
                                {"3", "output", 4, 0, K::Output}};

// Indexed by SymbolKind.
constexpr std::array<std::span<const SymbolPin>, kSymbolCount> kPins = {
    kTwoLead,      // resistor
    kTwoLead,      // capacitor
    kTwoLead,      // coil
    kDiode,        // diode
    kSource,       // voltage source
    kGround,       // GND
    kConnector2,   // 2-pin connector
    kIc8,          // IC
    kSupply,       // VCC
    kSupply,       // VDD
    kPageIn,       // page connector IN
    kPageOut,      // page connector OUT
    kBipolar,      // NPN
    kBipolar,      // PNP
    kGateOnly,     // IGBT
    kMosfet,       // N-MOS
    kMosfet,       // P-MOS
    kGateOnly,     // JFET
    kScr,          // SCR
    kTriac,        // triac
    kTransformer,  // transformer
    kAntenna,      // antenna
    kTwoLead,      // ferrite
    kDiode,        // LED
    kDiode,        // Zener
    kTwoLead,      // switch
    kTwoLead,      // fuse
    kTwoLead,      // crystal
    kOpAmp,        // op amp
    kPlusMinus,    // polarized capacitor
    kGround,       // earth ground
};

static_assert(kSymbolCount == 31);

}  // namespace

std::span<const SymbolPin> SymbolPins(uint32_t kind) {
    // A foreign symbol number has no pins rather than reading past the table.
    return kind < kPins.size() ? kPins[kind] : std::span<const SymbolPin>{};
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
