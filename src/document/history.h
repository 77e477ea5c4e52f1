// Edit transactions: every change to the object table is a batch of whole records that is checked
// completely before anything changes, applied all or nothing, and kept in a bounded history for
// undo and redo.
#pragma once

#include <cstdint>
#include <string_view>

#include "document/extensions.h"
#include "document/project.h"

namespace kes {

enum class TransactionKind : uint32_t { Remove = 0, Add = 1, Replace = 2, Field = 3, Group = 4 };

// One heap block: this header and then the records back to back (count of them for Add and
// Remove; for Replace the count old records followed by the count new ones). A Field block holds
// one field's change (its old and new bytes) instead, and a Group block count pointers to the
// transactions it applies as one step.
struct EditTransaction {
    uint32_t kind;
    uint32_t count;

    SchematicObject* Records() { return reinterpret_cast<SchematicObject*>(this + 1); }
    const SchematicObject* Records() const {
        return reinterpret_cast<const SchematicObject*>(this + 1);
    }
};
static_assert(sizeof(EditTransaction) % alignof(SchematicObject) == 0);

inline constexpr uint32_t kHistorySteps = 64;

// An all-zero history is empty and valid. Entries below position can be undone, entries from
// position up to count can be redone.
//
// Every page window keeps a history of its own, and each of them edits the same project: the
// histories of one project are linked in a ring (HistoryJoin), so that a commit in one never
// drops the fields of a deleted component that a step of another can still bring back.
struct EditHistory {
    EditTransaction* entries[kHistorySteps];
    uint32_t count;
    uint32_t position;
    EditHistory* nextSharing;  // the next history of the ring; null when the history is alone
};

// Allocates a transaction block for recordCount records; null when memory is short.
EditTransaction* AllocateTransaction(uint32_t kind, uint32_t count, uint32_t recordCount);
void FreeTransaction(EditTransaction* transaction);

bool ApplyTransaction(Project& project, const EditTransaction& transaction, uint32_t direction);

// Transactions built against the project as it is, not yet applied: for CommitGroup. Null when
// memory is short or the change is not one the commit functions below would make.
EditTransaction* MakeAddRemove(uint32_t kind, const SchematicObject* records, uint32_t count);
EditTransaction* MakeReplace(const Project& project, const SchematicObject* newRecords,
                             uint32_t count);
// Sets the field to bytes, or removes it when bytes is null. Null also when the bytes are not a
// valid value of the tag or nothing would change; whether the field fits its object is checked
// when it is applied, so a group may add a component and set its field.
EditTransaction* MakeFieldEdit(const Project& project, uint32_t objectId, FieldTag tag,
                               const std::string_view* bytes);

// Applies the parts in order as one step of the history, all or nothing. Takes ownership of
// every part (null parts make the commit fail), on failure too.
bool CommitGroup(Project& project, EditHistory& history, EditTransaction* const* parts,
                 uint32_t count);
bool CommitFieldEdit(Project& project, EditHistory& history, uint32_t objectId, FieldTag tag,
                     const std::string_view* bytes);
bool CommitAddRemove(Project& project, EditHistory& history, uint32_t kind,
                     const SchematicObject* records, uint32_t count);
bool CommitReplace(Project& project, EditHistory& history, const SchematicObject* newRecords,
                   uint32_t count);
void HistoryPush(EditHistory& history, EditTransaction* transaction);
bool HistoryUndo(Project& project, EditHistory& history);
bool HistoryRedo(Project& project, EditHistory& history);
// Frees every step and takes the history out of its ring: all zero again.
void HistoryReset(EditHistory& history);
// Puts history into member's ring (taking it out of any other first); nothing when it is there.
void HistoryJoin(EditHistory& history, EditHistory& member);
// Takes the history out of its ring; its steps stay.
void HistoryLeave(EditHistory& history);

}  // namespace kes
