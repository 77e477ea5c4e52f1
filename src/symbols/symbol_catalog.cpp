#include "symbols/symbol_catalog.h"

#include <cstdio>

namespace kes {
namespace {

struct CatalogEntry {
    std::u16string_view displayName;
    std::u16string_view referencePrefix;
    std::u16string_view defaultValue;
};

constexpr CatalogEntry kCatalog[kSymbolCount] = {
    {u"Resistor", u"R", u""},
    {u"Capacitor", u"C", u""},
    {u"Coil / inductor", u"L", u""},
    {u"Diode", u"D", u""},
    {u"Voltage source", u"V", u""},
    {u"GND", u"GND", u""},
    {u"2-pin connector", u"J", u""},
    {u"IC (8-pin)", u"U", u"IC"},
    {u"VCC", u"PWR", u"VCC"},
    {u"VDD", u"PWR", u"VDD"},
    {u"Page connector IN", u"IN", u"IN"},
    {u"Page connector OUT", u"OUT", u"OUT"},
    {u"BJT NPN", u"Q", u"NPN"},
    {u"BJT PNP", u"Q", u"PNP"},
    {u"IGBT", u"Q", u"IGBT"},
    {u"FET N-MOS", u"Q", u"NMOS"},
    {u"FET P-MOS", u"Q", u"PMOS"},
    {u"JFET N-channel", u"Q", u"JFET"},
    {u"SCR", u"Q", u"SCR"},
    {u"Triac", u"Q", u"TRIAC"},
    {u"Transformer", u"T", u"TRANSFORMER"},
    {u"Antenna", u"A", u"ANTENNA"},
    {u"Ferrite loop", u"L", u"FERRITE"},
    {u"LED", u"D", u"LED"},
    {u"Zener diode", u"D", u"ZENER"},
    {u"Switch", u"SW", u""},
    {u"Fuse", u"F", u""},
    {u"Crystal", u"Y", u""},
    {u"Op amp", u"U", u"OP AMP"},
    {u"Polarized capacitor", u"C", u""},
    {u"Earth ground", u"GND", u""},
};

}  // namespace

std::u16string_view SymbolDisplayName(uint32_t kind) {
    return kCatalog[kind].displayName;
}
std::u16string_view SymbolReferencePrefix(uint32_t kind) {
    return kCatalog[kind].referencePrefix;
}
std::u16string_view SymbolDefaultValue(uint32_t kind) {
    return kCatalog[kind].defaultValue;
}

bool AutoNumberReference(const Project& project, SchematicObject& object) {
    if (!IsKind(object, ObjectKind::Component)) {
        return true;
    }
    const std::u16string_view prefix = SymbolReferencePrefix(object.symbol);
    for (uint32_t n = 1; n <= kMaxObjects + 1; ++n) {
        char digits[16];
        int count = std::snprintf(digits, sizeof digits, "%u", n);
        // Only the text and its terminator are written; units behind it stay as they were.
        size_t used = 0;
        for (char16_t u : prefix) {
            if (used < kReferenceUnits - 1)
                object.reference[used++] = u;
        }
        for (int i = 0; i < count && used < kReferenceUnits - 1; ++i) {
            object.reference[used++] = static_cast<char16_t>(digits[i]);
        }
        object.reference[used] = 0;
        if (IsReferenceUnique(project, object)) {
            return true;
        }
    }
    return false;
}

}  // namespace kes
