#include "canvas/object_dialog.h"

#include <cstring>

namespace kes {
namespace {

void Put(char16_t* field, size_t capacity, std::u16string_view text, size_t limit) {
    std::memset(field, 0, capacity * sizeof(char16_t));
    text.substr(0, limit).copy(field, limit);
}

}  // namespace

ObjectDialogSetup ObjectDialogInit(const SchematicObject& record, bool placing) {
    if (IsKind(record, ObjectKind::Label)) {
        return {placing ? u"Place Label" : u"Edit Label", u"Label:",
                u"Click the label's attachment point on the page. Esc ends placement.", false,
                false};
    }
    if (placing) {
        return {u"Place Component", u"Value:",
                u"Blank reference = automatic numbering. Click to place; R rotates; Esc ends.",
                true, true};
    }
    return {u"Edit Component", u"Value:", u"Select a symbol and edit its reference and value.",
            true, true};
}

bool ObjectDialogConfirm(SchematicObject& copy, bool placing, int symbolIndex,
                         std::u16string_view reference, std::u16string_view value) {
    Put(copy.value, kValueUnits, value, kDialogValueLimit);
    const bool component = IsKind(copy, ObjectKind::Component);
    bool automatic = false;
    if (component) {
        // No symbol chosen in the list gives an index the object check refuses.
        copy.symbol = symbolIndex < 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(symbolIndex);
        Put(copy.reference, kReferenceUnits, reference, kDialogReferenceLimit);
        automatic = placing && copy.reference[0] == 0;
        if (automatic) {
            Put(copy.reference, kReferenceUnits, u"AUTO", kDialogReferenceLimit);
        }
    }
    if (!ValidateObject(copy)) {
        return false;
    }
    if (automatic) {
        std::memset(copy.reference, 0, sizeof copy.reference);  // numbered when placed
    }
    return true;
}

}  // namespace kes
