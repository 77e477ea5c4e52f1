/*
 * Holds the object dialog's choices apart from its window: ObjectDialogInit picks the caption,
 * labels and which controls are enabled, ObjectDialogConfirm writes the typed texts into a copy of
 * the record and checks it, and the link helpers show and replace the part link the dialog holds.
 * CommitObjectEdit then compares the copy and the link with the project's current state and
 * commits only what differs, as one history step.
 */
#include "canvas/object_dialog.h"

#include <cstring>

#include "partsdb/part_placement.h"
#include "platform/platform.h"

namespace kes {
namespace {

// Zeroes the whole field first, then copies at most limit units, so a shorter text leaves zeros
// after it: "R12" with limit 15 fills three units and the rest stay 0.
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
    // A label and a component both keep their text in value; only a component gets a symbol and a
    // reference.
    Put(copy.value, kValueUnits, value, kDialogValueLimit);
    const bool component = IsKind(copy, ObjectKind::Component);
    bool automatic = false;
    if (component) {
        // No symbol chosen in the list gives an index the object check refuses.
        copy.symbol = symbolIndex < 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(symbolIndex);
        Put(copy.reference, kReferenceUnits, reference, kDialogReferenceLimit);
        // The reference is blank when its first unit is 0 after Put, which is the case for an
        // empty typed text.
        automatic = placing && copy.reference[0] == 0;
        if (automatic) {
            // A blank reference on placement stands in as "AUTO" only for the check, so the check
            // sees a nonempty reference.
            Put(copy.reference, kReferenceUnits, u"AUTO", kDialogReferenceLimit);
        }
    }
    if (!ValidateObject(copy)) {
        return false;
    }
    if (automatic) {
        // Cleared again after a passed check, so the placed component arrives with a blank
        // reference.
        std::memset(copy.reference, 0, sizeof copy.reference);  // numbered when placed
    }
    return true;
}

std::u16string ObjectDialogLinkLine(const std::optional<PartLink>& link) {
    std::u16string text;
    // Falls back to "Part: none" both when there is no link and when the link's UTF-8 text fails
    // to convert.
    if (!link || !platform::Utf8ToUtf16(PartLinkText(*link), text)) {
        return u"Part: none";
    }
    return u"Part: " + text;
}

bool ObjectDialogChoose(ObjectDialogLink& link, const PartRow& row, std::u16string& refusal) {
    PartLink chosen;
    if (!PartLinkFromRow(row, chosen, refusal)) {
        return false;
    }
    link.link = std::move(chosen);
    return true;
}

namespace {

// Two absent links are equal; two present links are compared on manufacturer and part number only.
bool SameLink(const std::optional<PartLink>& a, const std::optional<PartLink>& b) {
    if (a.has_value() != b.has_value()) {
        return false;
    }
    return !a || (a->manufacturer == b->manufacturer && a->partNumber == b->partNumber);
}

}  // namespace

ObjectEditResult CommitObjectEdit(Project& project, EditHistory& history,
                                  const SchematicObject& edited,
                                  const std::optional<PartLink>* link) {
    const SchematicObject* current = nullptr;
    // Looks the object up by id, so edited must carry the id of an object still in the project.
    for (uint32_t i = 0; i < project.objectCount && current == nullptr; ++i) {
        if (project.objects[i].id == edited.id) {
            current = &project.objects[i];
        }
    }
    if (current == nullptr) {
        return ObjectEditResult::Failed;
    }
    const bool recordChanged = !ObjectsEqual(*current, edited);
    // link is tested for nullptr before it is dereferenced; a null link means the link is not
    // compared or edited.
    const bool linkChanged = link != nullptr && !SameLink(*link, GetPartLink(project, edited.id));
    if (!recordChanged && !linkChanged) {
        return ObjectEditResult::Unchanged;
    }
    // Holds at most two parts: the record replacement and the link edit.
    EditTransaction* parts[2];
    uint32_t count = 0;
    if (recordChanged) {
        parts[count++] = MakeReplace(project, &edited, 1);
    }
    if (linkChanged) {
        std::string bytes;
        std::string_view view;
        if (link->has_value()) {
            bytes = EncodePartLink(**link);
            view = bytes;
        }
        // A null view removes the link; bytes stays alive while MakeFieldEdit reads it through
        // view.
        parts[count++] = MakeFieldEdit(project, edited.id, FieldTag::PartLink,
                                       link->has_value() ? &view : nullptr);
    }
    return CommitGroup(project, history, parts, count) ? ObjectEditResult::Applied
                                                       : ObjectEditResult::Failed;
}

}  // namespace kes
