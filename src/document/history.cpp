#include "document/history.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace kes {
namespace {

const SchematicObject* FindById(const Project& project, uint32_t id) {
    for (uint32_t i = 0; i < project.objectCount; ++i) {
        if (project.objects[i].id == id) {
            return &project.objects[i];
        }
    }
    return nullptr;
}

SchematicObject* FindById(Project& project, uint32_t id) {
    return const_cast<SchematicObject*>(FindById(std::as_const(project), id));
}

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

bool ApplyAddRemove(Project& project, const EditTransaction& t, bool insert) {
    const SchematicObject* records = t.Records();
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
            if (project.nextObjectId <= r.id) {
                project.nextObjectId = r.id + 1;
            }
        } else {
            SchematicObject* found = FindById(project, r.id);
            SchematicObject* end = project.objects + project.objectCount;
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
    const SchematicObject* match = forward ? oldRecords : newRecords;
    const SchematicObject* write = forward ? newRecords : oldRecords;
    for (uint32_t i = 0; i < t.count; ++i) {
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

}  // namespace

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

void FreeTransaction(EditTransaction* transaction) {
    std::free(transaction);
}

bool ApplyTransaction(Project& project, const EditTransaction& transaction, uint32_t direction) {
    switch (static_cast<TransactionKind>(transaction.kind)) {
        case TransactionKind::Remove:
        case TransactionKind::Add:
            return ApplyAddRemove(project, transaction, direction != 0);
        case TransactionKind::Replace:
            return ApplyReplace(project, transaction, direction != 0);
    }
    return false;
}

bool CommitAddRemove(Project& project, EditHistory& history, uint32_t kind,
                     const SchematicObject* records, uint32_t count) {
    if (count < 1 || count > kMaxObjects || kind > 1 || records == nullptr) {
        return false;
    }
    EditTransaction* t = AllocateTransaction(kind, count, count);
    if (t == nullptr) {
        return false;
    }
    std::memcpy(t->Records(), records, size_t(count) * sizeof *records);
    if (!ApplyTransaction(project, *t, kind)) {
        FreeTransaction(t);
        return false;
    }
    HistoryPush(history, t);
    return true;
}

bool CommitReplace(Project& project, EditHistory& history, const SchematicObject* newRecords,
                   uint32_t count) {
    if (count < 1 || count > kMaxObjects || newRecords == nullptr) {
        return false;
    }
    EditTransaction* t =
        AllocateTransaction(static_cast<uint32_t>(TransactionKind::Replace), count, 2 * count);
    if (t == nullptr) {
        return false;
    }
    SchematicObject* oldRecords = t->Records();
    SchematicObject* stored = t->Records() + count;
    bool anyDiffers = false;
    for (uint32_t i = 0; i < count; ++i) {
        const SchematicObject& r = newRecords[i];
        const SchematicObject* current = nullptr;
        if (ValidateObject(r) && IsReferenceUnique(project, r) &&
            !ComponentClashesBefore(newRecords, i) && !IdRepeatsBefore(newRecords, i)) {
            current = FindById(project, r.id);
        }
        if (current == nullptr || current->pageId != r.pageId || current->kind != r.kind) {
            FreeTransaction(t);
            return false;
        }
        oldRecords[i] = *current;
        stored[i] = r;
        anyDiffers = anyDiffers || !ObjectsEqual(*current, r);
    }
    if (!anyDiffers || !ApplyTransaction(project, *t, 1)) {
        FreeTransaction(t);
        return false;
    }
    HistoryPush(history, t);
    return true;
}

void HistoryPush(EditHistory& history, EditTransaction* transaction) {
    for (uint32_t i = history.position; i < history.count; ++i) {
        FreeTransaction(history.entries[i]);
        history.entries[i] = nullptr;
    }
    history.count = history.position;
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
    const EditTransaction& t = *history.entries[history.position - 1];
    uint32_t direction = t.kind == static_cast<uint32_t>(TransactionKind::Remove) ? 1 : 0;
    if (!ApplyTransaction(project, t, direction)) {
        return false;
    }
    --history.position;
    return true;
}

bool HistoryRedo(Project& project, EditHistory& history) {
    if (history.position == history.count) {
        return false;
    }
    const EditTransaction& t = *history.entries[history.position];
    if (!ApplyTransaction(project, t, t.kind)) {
        return false;
    }
    ++history.position;
    return true;
}

void HistoryReset(EditHistory& history) {
    for (uint32_t i = 0; i < history.count; ++i) {
        FreeTransaction(history.entries[i]);
    }
    std::memset(&history, 0, sizeof history);
}

}  // namespace kes
