/*
 * Keeps a project's undo history as a bounded list of transactions, each one malloc'd block: a
 * header followed by object records (Add, Remove, Replace), by a field change with its old and new
 * bytes (Field), or by pointers to owned parts (Group). Make functions build a transaction from
 * the current project; Commit functions apply it forward and, only when that works, push it, which
 * discards the redo tail and, when full, the oldest step. Each apply checks its step against the
 * project before changing anything, or for a group takes back the parts already applied, so undo
 * and redo fail without effect when the project no longer matches. Histories that edit the same
 * project are linked in a ring through nextSharing, and after each push the fields of deleted
 * components that no step in the ring names are removed.
 */
#include "document/history.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace kes {
namespace {

// Linear scan over the used slots; returns the first object with the id, or null.
const SchematicObject* FindById(const Project& project, uint32_t id) {
    for (uint32_t i = 0; i < project.objectCount; ++i) {
        if (project.objects[i].id == id) {
            return &project.objects[i];
        }
    }
    return nullptr;
}

// The const_cast is sound because the project passed in is itself non-const.
SchematicObject* FindById(Project& project, uint32_t id) {
    return const_cast<SchematicObject*>(FindById(std::as_const(project), id));
}

// Each record may be unique against the project alone, yet two components of one transaction could
// share a reference; this catches the second of such a pair.
bool ComponentClashesBefore(const SchematicObject* records, uint32_t i) {
    if (!IsKind(records[i], ObjectKind::Component)) {
        return false;
    }
    for (uint32_t j = 0; j < i; ++j) {
        if (IsKind(records[j], ObjectKind::Component) &&
            ReferencesEqual(records[j].reference, records[i].reference)) {
            return true;
        }
    }
    return false;
}

bool IdRepeatsBefore(const SchematicObject* records, uint32_t i) {
    for (uint32_t j = 0; j < i; ++j) {
        if (records[j].id == records[i].id) {
            return true;
        }
    }
    return false;
}

bool HasPage(const Project& project, uint32_t pageId) {
    for (uint32_t i = 0; i < project.pageCount; ++i) {
        if (project.pages[i].id == pageId) {
            return true;
        }
    }
    return false;
}

// insert adds the records, otherwise removes them; the first loop checks every record before the
// second changes anything, so a false return leaves the project as it was.
bool ApplyAddRemove(Project& project, const EditTransaction& t, bool insert) {
    const SchematicObject* records = t.Records();
    // Written as a subtraction so count + objectCount cannot overflow; with 8 free slots, 8
    // records pass and 9 are refused.
    if (insert && t.count > kMaxObjects - project.objectCount) {
        return false;
    }
    for (uint32_t i = 0; i < t.count; ++i) {
        const SchematicObject& r = records[i];
        if (!ValidateObject(r) || (insert && !IsReferenceUnique(project, r)) ||
            ComponentClashesBefore(records, i) || !HasPage(project, r.pageId) ||
            r.id == 0xFFFFFFFFu || IdRepeatsBefore(records, i)) {
            return false;
        }
        bool exists = false;
        for (uint32_t k = 0; k < project.objectCount; ++k) {
            if (project.objects[k].id == r.id) {
                // exists must differ from insert: an insert needs an id not in the project, a
                // removal an object present and equal to the recorded copy, so an undo never
                // removes an object that has changed since.
                if (!ObjectsEqual(project.objects[k], r)) {
                    return false;
                }
                exists = true;
            }
        }
        if (exists == insert) {
            return false;
        }
    }
    for (uint32_t i = 0; i < t.count; ++i) {
        const SchematicObject& r = records[i];
        if (insert) {
            project.objects[project.objectCount++] = r;
            // Keeps nextObjectId above every inserted id, including ids brought back by undo, so
            // new objects never take an old id.
            if (project.nextObjectId <= r.id) {
                project.nextObjectId = r.id + 1;
            }
        } else {
            SchematicObject* found = FindById(project, r.id);
            SchematicObject* end = project.objects + project.objectCount;
            // Closes the gap so the remaining objects keep their order.
            std::memmove(found, found + 1, static_cast<size_t>(end - found - 1) * sizeof *found);
            --project.objectCount;
            std::memset(end - 1, 0, sizeof *found);  // keep unused slots clean
        }
    }
    return true;
}

bool ApplyReplace(Project& project, const EditTransaction& t, bool forward) {
    const SchematicObject* oldRecords = t.Records();
    const SchematicObject* newRecords = t.Records() + t.count;
    // match is the state the project must show and write replaces it; going backward swaps the two
    // halves of the records.
    const SchematicObject* match = forward ? oldRecords : newRecords;
    const SchematicObject* write = forward ? newRecords : oldRecords;
    for (uint32_t i = 0; i < t.count; ++i) {
        // All records are checked before any is written, so a failure changes nothing.
        if (!IsReferenceUnique(project, write[i])) {
            return false;
        }
        const SchematicObject* found = FindById(project, match[i].id);
        if (found == nullptr || !ObjectsEqual(*found, match[i])) {
            return false;
        }
    }
    for (uint32_t i = 0; i < t.count; ++i) {
        *FindById(project, match[i].id) = write[i];
    }
    return true;
}

// Stored right after the transaction header and followed by oldLength old bytes, then newLength
// new bytes; the present flags tell an absent field from one of length zero.
struct FieldChange {
    uint32_t objectId;
    uint32_t tag;
    uint32_t oldPresent;
    uint32_t newPresent;
    uint32_t oldLength;
    uint32_t newLength;
};

FieldChange* ChangeOf(EditTransaction& t) {
    return reinterpret_cast<FieldChange*>(&t + 1);
}
const FieldChange* ChangeOf(const EditTransaction& t) {
    return reinterpret_cast<const FieldChange*>(&t + 1);
}
const char* OldBytes(const EditTransaction& t) {
    return reinterpret_cast<const char*>(ChangeOf(t) + 1);
}
const char* NewBytes(const EditTransaction& t) {
    return OldBytes(t) + ChangeOf(t)->oldLength;
}

// A group's header is followed by count pointers to its parts, which it owns.
EditTransaction** PartsOf(EditTransaction& t) {
    return reinterpret_cast<EditTransaction**>(&t + 1);
}
EditTransaction* const* PartsOf(const EditTransaction& t) {
    return reinterpret_cast<EditTransaction* const*>(&t + 1);
}

// Moves the field from the one state to the other, when it is in the first.
bool ApplyField(Project& project, const EditTransaction& t, bool forward) {
    // The stored field, read even for a deleted component, must be exactly in the from state, in
    // presence and bytes; undoing a change of "B" to "A" needs "A" stored and writes "B" back.
    const FieldChange& c = *ChangeOf(t);
    const auto tag = static_cast<FieldTag>(c.tag);
    const bool fromPresent = forward ? c.oldPresent != 0 : c.newPresent != 0;
    const std::string_view from = forward ? std::string_view(OldBytes(t), c.oldLength)
                                          : std::string_view(NewBytes(t), c.newLength);
    const bool toPresent = forward ? c.newPresent != 0 : c.oldPresent != 0;
    const std::string_view to = forward ? std::string_view(NewBytes(t), c.newLength)
                                        : std::string_view(OldBytes(t), c.oldLength);
    std::optional<std::string_view> current = FieldGetStored(project, c.objectId, tag);
    if (current.has_value() != fromPresent || (fromPresent && *current != from)) {
        return false;
    }
    if (!toPresent) {
        return FieldRemove(project, c.objectId, tag);
    }
    // Setting requires the tag to fit the object now, so restoring a field fails while its
    // component is deleted; removing has no such check.
    return FieldFitsObject(project, c.objectId, tag) && FieldSet(project, c.objectId, tag, to);
}

bool ApplyStep(Project& project, const EditTransaction& t, bool forward);

// The parts in order (backwards: in reverse order and each backwards); a part that fails takes
// back the ones already applied.
bool ApplyGroup(Project& project, const EditTransaction& t, bool forward) {
    EditTransaction* const* parts = PartsOf(t);
    for (uint32_t n = 0; n < t.count; ++n) {
        const uint32_t i = forward ? n : t.count - 1 - n;
        if (!ApplyStep(project, *parts[i], forward)) {
            // Takes back, most recent first, only the parts already applied. Example: forward with
            // 3 parts, part 2 fails: parts 1 then 0 go backward; backward with 3, the second step
            // (part 1) fails: part 2 goes forward again.
            for (uint32_t m = n; m-- > 0;) {
                ApplyStep(project, *parts[forward ? m : t.count - 1 - m], !forward);
            }
            return false;
        }
    }
    return true;
}

bool ApplyStep(Project& project, const EditTransaction& t, bool forward) {
    switch (static_cast<TransactionKind>(t.kind)) {
        // Remove applied forward removes and Add applied forward inserts, so undoing each does the
        // other.
        case TransactionKind::Remove:
            return ApplyAddRemove(project, t, !forward);
        case TransactionKind::Add:
            return ApplyAddRemove(project, t, forward);
        case TransactionKind::Replace:
            return ApplyReplace(project, t, forward);
        case TransactionKind::Field:
            return ApplyField(project, t, forward);
        case TransactionKind::Group:
            return ApplyGroup(project, t, forward);
    }
    return false;
}

// Collects the object ids that a transaction can bring back or change.
void CollectIds(const EditTransaction& t, std::vector<uint32_t>& ids) {
    switch (static_cast<TransactionKind>(t.kind)) {
        case TransactionKind::Remove:
        case TransactionKind::Add:
        case TransactionKind::Replace: {
            // A Replace holds count old records followed by count new ones, and both halves are
            // named.
            const uint32_t records =
                t.kind == static_cast<uint32_t>(TransactionKind::Replace) ? 2 * t.count : t.count;
            for (uint32_t i = 0; i < records; ++i) {
                ids.push_back(t.Records()[i].id);
            }
            break;
        }
        case TransactionKind::Field:
            ids.push_back(ChangeOf(t)->objectId);
            break;
        case TransactionKind::Group:
            for (uint32_t i = 0; i < t.count; ++i) {
                CollectIds(*PartsOf(t)[i], ids);
            }
            break;
    }
}

// Fields of deleted components stay for the undo that brings them back. Once no step of any
// history of the project names such a component any more, nothing can, and its fields only
// take room: they go when the block is more than half full.
void DropUnreachableFields(Project& project, const EditHistory& history) {
    // The cleanup runs only once the block is more than half full.
    if (project.extensionUsed <= kExtensionBytes / 2) {
        return;
    }
    std::vector<uint32_t> named;
    const EditHistory* h = &history;
    // Walks the ring of histories sharing the project from this one, stopping when the ring leads
    // back or, for a lone history, at null.
    do {
        for (uint32_t i = 0; i < h->count; ++i) {
            CollectIds(*h->entries[i], named);
        }
        h = h->nextSharing;
    } while (h != nullptr && h != &history);
    // Sorted for binary_search; repeated ids do no harm.
    std::sort(named.begin(), named.end());
    // FieldRemove shifts the block and so invalidates the views' bytes, but the loop uses only the
    // ids and tags, which the views hold by value.
    for (const FieldView& f : StoredFields(project)) {
        // For a non-project id, FieldGet gives nothing exactly when the stored field's object is
        // absent, that is, a deleted component.
        if (f.objectId != kProjectFieldsId && !FieldGet(project, f.objectId, f.tag) &&
            !std::binary_search(named.begin(), named.end(), f.objectId)) {
            FieldRemove(project, f.objectId, f.tag);
        }
    }
}

void PushAndTidy(Project& project, EditHistory& history, EditTransaction* t) {
    // Pushing first means the new step's ids count as named and the redo steps HistoryPush freed
    // no longer do.
    HistoryPush(history, t);
    DropUnreachableFields(project, history);
}

}  // namespace

// recordCount may differ from count (a Replace of count objects holds 2 * count records); the
// records are left unset for the caller to fill.
EditTransaction* AllocateTransaction(uint32_t kind, uint32_t count, uint32_t recordCount) {
    void* block =
        std::malloc(sizeof(EditTransaction) + size_t(recordCount) * sizeof(SchematicObject));
    if (block == nullptr) {
        return nullptr;
    }
    auto* t = static_cast<EditTransaction*>(block);
    t->kind = kind;
    t->count = count;
    return t;
}

// A group frees its parts first; a null transaction is accepted.
void FreeTransaction(EditTransaction* transaction) {
    if (transaction != nullptr &&
        transaction->kind == static_cast<uint32_t>(TransactionKind::Group)) {
        for (uint32_t i = 0; i < transaction->count; ++i) {
            FreeTransaction(PartsOf(*transaction)[i]);
        }
    }
    std::free(transaction);
}

// For Add and Remove, direction tells whether to insert; for the others, whether to go forward.
bool ApplyTransaction(Project& project, const EditTransaction& transaction, uint32_t direction) {
    // For Add and Remove, direction is the insert flag itself; CommitAddRemove passes the kind as
    // the direction.
    switch (static_cast<TransactionKind>(transaction.kind)) {
        case TransactionKind::Remove:
        case TransactionKind::Add:
            return ApplyAddRemove(project, transaction, direction != 0);
        case TransactionKind::Replace:
        case TransactionKind::Field:
        case TransactionKind::Group:
            return ApplyStep(project, transaction, direction != 0);
    }
    return false;
}

EditTransaction* MakeAddRemove(uint32_t kind, const SchematicObject* records, uint32_t count) {
    if (count < 1 || count > kMaxObjects || kind > 1 || records == nullptr) {
        return nullptr;
    }
    EditTransaction* t = AllocateTransaction(kind, count, count);
    if (t != nullptr) {
        std::memcpy(t->Records(), records, size_t(count) * sizeof *records);
    }
    return t;
}

bool CommitAddRemove(Project& project, EditHistory& history, uint32_t kind,
                     const SchematicObject* records, uint32_t count) {
    EditTransaction* t = MakeAddRemove(kind, records, count);
    if (t == nullptr) {
        return false;
    }
    // Applied before it is pushed, so a refused edit leaves no step and its block is freed.
    if (!ApplyTransaction(project, *t, kind)) {
        FreeTransaction(t);
        return false;
    }
    PushAndTidy(project, history, t);
    return true;
}

EditTransaction* MakeReplace(const Project& project, const SchematicObject* newRecords,
                             uint32_t count) {
    if (count < 1 || count > kMaxObjects || newRecords == nullptr) {
        return nullptr;
    }
    EditTransaction* t =
        AllocateTransaction(static_cast<uint32_t>(TransactionKind::Replace), count, 2 * count);
    if (t == nullptr) {
        return nullptr;
    }
    SchematicObject* oldRecords = t->Records();
    SchematicObject* stored = t->Records() + count;
    bool anyDiffers = false;
    for (uint32_t i = 0; i < count; ++i) {
        const SchematicObject& r = newRecords[i];
        const SchematicObject* current = nullptr;
        // current is looked up only when the new record is valid and unique, so any check that
        // fails ends as a not-found.
        if (ValidateObject(r) && IsReferenceUnique(project, r) &&
            !ComponentClashesBefore(newRecords, i) && !IdRepeatsBefore(newRecords, i)) {
            current = FindById(project, r.id);
        }
        // A replace may not move an object to another page or change its kind.
        if (current == nullptr || current->pageId != r.pageId || current->kind != r.kind) {
            FreeTransaction(t);
            return nullptr;
        }
        oldRecords[i] = *current;
        stored[i] = r;
        anyDiffers = anyDiffers || !ObjectsEqual(*current, r);
    }
    // An edit that changes nothing gives no transaction, so it leaves no step in the history.
    if (!anyDiffers) {
        FreeTransaction(t);
        return nullptr;
    }
    return t;
}

bool CommitReplace(Project& project, EditHistory& history, const SchematicObject* newRecords,
                   uint32_t count) {
    EditTransaction* t = MakeReplace(project, newRecords, count);
    if (t == nullptr) {
        return false;
    }
    if (!ApplyTransaction(project, *t, 1)) {
        FreeTransaction(t);
        return false;
    }
    PushAndTidy(project, history, t);
    return true;
}

EditTransaction* MakeFieldEdit(const Project& project, uint32_t objectId, FieldTag tag,
                               const std::string_view* bytes) {
    // A null bytes pointer asks for removal; only a set is validated.
    if (bytes != nullptr && !ValidateFieldBytes(tag, *bytes)) {
        return nullptr;
    }
    std::optional<std::string_view> current = FieldGetStored(project, objectId, tag);
    // Nothing to record when both states are absent, or both present with equal bytes.
    if (current.has_value() == (bytes != nullptr) && (bytes == nullptr || *current == *bytes)) {
        return nullptr;  // nothing would change
    }
    const size_t oldLength = current ? current->size() : 0;
    const size_t newLength = bytes ? bytes->size() : 0;
    // One block holds the header, the FieldChange, the old bytes and the new bytes, in that order,
    // as ChangeOf, OldBytes and NewBytes read them.
    void* block =
        std::malloc(sizeof(EditTransaction) + sizeof(FieldChange) + oldLength + newLength);
    if (block == nullptr) {
        return nullptr;
    }
    auto* t = static_cast<EditTransaction*>(block);
    t->kind = static_cast<uint32_t>(TransactionKind::Field);
    t->count = 1;
    FieldChange* c = ChangeOf(*t);
    *c = {objectId,         static_cast<uint32_t>(tag),       current.has_value(),
          bytes != nullptr, static_cast<uint32_t>(oldLength), static_cast<uint32_t>(newLength)};
    char* out = reinterpret_cast<char*>(c + 1);
    if (oldLength > 0) {
        std::memcpy(out, current->data(), oldLength);
    }
    if (newLength > 0) {
        std::memcpy(out + oldLength, bytes->data(), newLength);
    }
    return t;
}

bool CommitGroup(Project& project, EditHistory& history, EditTransaction* const* parts,
                 uint32_t count) {
    // CommitGroup takes ownership of every part: each failure path frees them, whether through the
    // loop below or with the group.
    bool complete = parts != nullptr && count >= 1;
    for (uint32_t i = 0; complete && i < count; ++i) {
        complete = parts[i] != nullptr;
    }
    void* block = complete ? std::malloc(sizeof(EditTransaction) + count * sizeof(EditTransaction*))
                           : nullptr;
    if (block == nullptr) {
        for (uint32_t i = 0; parts != nullptr && i < count; ++i) {
            FreeTransaction(parts[i]);
        }
        return false;
    }
    auto* t = static_cast<EditTransaction*>(block);
    t->kind = static_cast<uint32_t>(TransactionKind::Group);
    t->count = count;
    std::memcpy(PartsOf(*t), parts, count * sizeof(EditTransaction*));
    const uint32_t nextObjectId = project.nextObjectId;
    // A failed group takes back inserted objects but not the rise of nextObjectId their inserts
    // made, so the value is restored here.
    if (!ApplyStep(project, *t, true)) {
        project.nextObjectId = nextObjectId;  // a failed commit leaves no trace
        FreeTransaction(t);
        return false;
    }
    PushAndTidy(project, history, t);
    return true;
}

bool CommitFieldEdit(Project& project, EditHistory& history, uint32_t objectId, FieldTag tag,
                     const std::string_view* bytes) {
    EditTransaction* t = MakeFieldEdit(project, objectId, tag, bytes);
    if (t == nullptr) {
        return false;
    }
    if (!ApplyStep(project, *t, true)) {
        FreeTransaction(t);
        return false;
    }
    PushAndTidy(project, history, t);
    return true;
}

void HistoryPush(EditHistory& history, EditTransaction* transaction) {
    // A new step after undos discards the redo steps beyond position.
    for (uint32_t i = history.position; i < history.count; ++i) {
        FreeTransaction(history.entries[i]);
        history.entries[i] = nullptr;
    }
    history.count = history.position;
    // When full, the oldest step is freed and the rest move down one slot, making room at the end;
    // position then equals count again.
    if (history.count == kHistorySteps) {
        FreeTransaction(history.entries[0]);
        std::memmove(history.entries, history.entries + 1,
                     (kHistorySteps - 1) * sizeof history.entries[0]);
        --history.count;
    }
    history.entries[history.count++] = transaction;
    for (uint32_t i = history.count; i < kHistorySteps; ++i) {
        history.entries[i] = nullptr;
    }
    history.position = history.count;
}

bool HistoryUndo(Project& project, EditHistory& history) {
    if (history.position == 0) {
        return false;
    }
    // On failure the step and position stay as they were, so the step can be tried again.
    if (!ApplyStep(project, *history.entries[history.position - 1], false)) {
        return false;
    }
    --history.position;
    return true;
}

bool HistoryRedo(Project& project, EditHistory& history) {
    if (history.position == history.count) {
        return false;
    }
    if (!ApplyStep(project, *history.entries[history.position], true)) {
        return false;
    }
    ++history.position;
    return true;
}

void HistoryReset(EditHistory& history) {
    // Leaves the ring first so no other history keeps a link to this one once it is zeroed.
    HistoryLeave(history);
    for (uint32_t i = 0; i < history.count; ++i) {
        FreeTransaction(history.entries[i]);
    }
    std::memset(&history, 0, sizeof history);
}

void HistoryJoin(EditHistory& history, EditHistory& member) {
    if (&history == &member) {
        return;
    }
    // Nothing to do when history is already in member's ring.
    for (const EditHistory* h = member.nextSharing; h != nullptr && h != &member;
         h = h->nextSharing) {
        if (h == &history) {
            return;
        }
    }
    HistoryLeave(history);
    // Inserts history just after member; a member alone forms a ring of two with it.
    history.nextSharing = member.nextSharing != nullptr ? member.nextSharing : &member;
    member.nextSharing = &history;
}

void HistoryLeave(EditHistory& history) {
    EditHistory* next = history.nextSharing;
    if (next == nullptr) {
        return;
    }
    EditHistory* before = next;
    // Finds the history's predecessor, relying on the ring leading back to history.
    while (before->nextSharing != &history) {
        before = before->nextSharing;
    }
    // A ring of two leaves the other history alone.
    before->nextSharing = next == before ? nullptr : next;
    history.nextSharing = nullptr;
}

}  // namespace kes
