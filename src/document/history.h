// Edit transactions: every change to the object table is a batch of whole records that is checked
// completely before anything changes, applied all or nothing, and kept in a bounded history for
// undo and redo.
#pragma once

#include <cstdint>

#include "document/project.h"

namespace kes {

enum class TransactionKind : uint32_t { Remove = 0, Add = 1, Replace = 2 };

// One heap block: this header and then the records back to back (count of them for Add and
// Remove; for Replace the count old records followed by the count new ones).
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
struct EditHistory {
    EditTransaction* entries[kHistorySteps];
    uint32_t count;
    uint32_t position;
};

// Allocates a transaction block for recordCount records; null when memory is short.
EditTransaction* AllocateTransaction(uint32_t kind, uint32_t count, uint32_t recordCount);
void FreeTransaction(EditTransaction* transaction);

bool ApplyTransaction(Project& project, const EditTransaction& transaction, uint32_t direction);
bool CommitAddRemove(Project& project, EditHistory& history, uint32_t kind,
                     const SchematicObject* records, uint32_t count);
bool CommitReplace(Project& project, EditHistory& history, const SchematicObject* newRecords,
                   uint32_t count);
void HistoryPush(EditHistory& history, EditTransaction* transaction);
bool HistoryUndo(Project& project, EditHistory& history);
bool HistoryRedo(Project& project, EditHistory& history);
void HistoryReset(EditHistory& history);

}  // namespace kes
