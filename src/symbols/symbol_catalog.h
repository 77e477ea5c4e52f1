// The numbers of the 31 built-in symbols (stored in project files), their names, reference
// prefixes and palette default values as their definitions give them, and the automatic
// numbering that gives a new component the first free reference of its prefix. What a symbol
// means is read from its definition (symbol_definition.h), never decided by its number.
#pragma once

#include <cstdint>
#include <string_view>

#include "document/project.h"

namespace kes {

enum SymbolKind : uint32_t {
    kResistor = 0,
    kCapacitor = 1,
    kCoil = 2,
    kDiode = 3,
    kVoltageSource = 4,
    kGnd = 5,
    kConnector2 = 6,
    kIc8 = 7,
    kVcc = 8,
    kVdd = 9,
    kPageIn = 10,
    kPageOut = 11,
    kBjtNpn = 12,
    kBjtPnp = 13,
    kIgbt = 14,
    kNmos = 15,
    kPmos = 16,
    kJfetN = 17,
    kScr = 18,
    kTriac = 19,
    kTransformer = 20,
    kAntenna = 21,
    kFerrite = 22,
    kLed = 23,
    kZener = 24,
    kSwitch = 25,
    kFuse = 26,
    kCrystal = 27,
    kOpAmp = 28,
    kPolarizedCapacitor = 29,
    kEarthGround = 30,
};

// kind must be below kSymbolCount.
std::u16string_view SymbolDisplayName(uint32_t kind);
std::u16string_view SymbolReferencePrefix(uint32_t kind);
std::u16string_view SymbolDefaultValue(uint32_t kind);

bool AutoNumberReference(const Project& project, SchematicObject& object);

}  // namespace kes
