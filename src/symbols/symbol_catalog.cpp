/*
 * Reads a symbol's name, reference prefix and default value from its definition. It also gives a
 * component the first reference of its prefix that IsReferenceUnique accepts for the project.
 */
#include "symbols/symbol_catalog.h"

#include <cstdio>

#include "symbols/symbol_definition.h"

namespace kes {
// Each accessor dereferences FindSymbol's result directly, so kind must be a number that has a
// definition.
std::u16string_view SymbolDisplayName(uint32_t kind) {
    return FindSymbol(kind)->name;
}
std::u16string_view SymbolReferencePrefix(uint32_t kind) {
    return FindSymbol(kind)->referencePrefix;
}
std::u16string_view SymbolDefaultValue(uint32_t kind) {
    return FindSymbol(kind)->defaultValue;
}

// Objects other than components keep their reference and count as numbered.
bool AutoNumberReference(const Project& project, SchematicObject& object) {
    if (!IsKind(object, ObjectKind::Component)) {
        return true;
    }
    const std::u16string_view prefix = SymbolReferencePrefix(object.symbol);
    // Tries 1, 2, ... in order and keeps the first reference the project accepts: with R1 and R2
    // taken, prefix R gives R3. It returns false only after kMaxObjects + 1 tries; text past the
    // buffer's last unit is cut off.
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
