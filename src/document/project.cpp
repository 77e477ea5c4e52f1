#include "document/project.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "document/extensions.h"
#include "platform/platform.h"

namespace kes {
namespace {

bool IsHighSurrogate(char16_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
bool IsLowSurrogate(char16_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

char16_t FoldAscii(char16_t u) {
    return (u >= u'A' && u <= u'Z') ? char16_t(u + 32) : u;
}

bool InRange(int32_t v, int32_t limit) {
    return v >= -limit && v <= limit;
}

bool IsPoint(const SchematicObject& o) {
    return o.x1 == o.x2 && o.y1 == o.y2;
}

// Small open-addressed hash sets for the project-wide uniqueness rules. The reader validates every
// file it opens and the save validates twice, so the checks must stay linear in the table size;
// a search by comparison or a scan of every pair costs more than all the rest of a read.
template <uint32_t kSlots, typename Key, typename Hash, typename Equal>
class HashSet {
    static_assert((kSlots & (kSlots - 1)) == 0);

  public:
    HashSet(Hash hash, Equal equal) : hash_(hash), equal_(equal) {}
    // Adds key; false when an equal key is already there.
    bool Insert(Key key) {
        for (uint32_t i = hash_(key) & (kSlots - 1);; i = (i + 1) & (kSlots - 1)) {
            if (!used_[i]) {
                used_[i] = true;
                keys_[i] = key;
                return true;
            }
            if (equal_(keys_[i], key)) {
                return false;
            }
        }
    }
    bool Contains(Key key) const {
        for (uint32_t i = hash_(key) & (kSlots - 1); used_[i]; i = (i + 1) & (kSlots - 1)) {
            if (equal_(keys_[i], key)) {
                return true;
            }
        }
        return false;
    }

  private:
    Hash hash_;
    Equal equal_;
    bool used_[kSlots] = {};
    Key keys_[kSlots];
};

uint32_t HashId(uint32_t id) {
    return (id * 2654435761u) ^ (id >> 15);
}

uint32_t HashReference(const char16_t* reference) {
    uint32_t h = 2166136261u;
    for (uint32_t i = 0; i < kReferenceUnits && reference[i] != 0; ++i) {
        h = (h ^ FoldAscii(reference[i])) * 16777619u;
    }
    return h ^ (h >> 16);
}

}  // namespace

namespace {

// One blank record kept for the next reader: a save reads its file back into one every time, and
// a kept record needs no fresh pages from the system for the pages and objects it holds.
std::atomic<Project*> gSpareBlank{nullptr};

}  // namespace

void BlankProjectFree::operator()(Project* project) const {
    if (project == nullptr) {
        return;
    }
    // Blank again: the field block holds nothing after extensionUsed (every change of it keeps
    // that so), so only its used part is given back; everything before it is cleared.
    platform::ReleaseZeroed(project->extension, std::min(project->extensionUsed, kExtensionBytes));
    std::memset(static_cast<void*>(project), 0, offsetof(Project, extension));
    Project* none = nullptr;
    if (!gSpareBlank.compare_exchange_strong(none, project)) {
        platform::FreeZeroed(project, sizeof(Project));
    }
}

BlankProject NewBlankProject() {
    if (Project* spare = gSpareBlank.exchange(nullptr)) {
        return BlankProject(spare);
    }
    // Zero bytes are the blank record: every field of Project is a number or an array of them.
    return BlankProject(static_cast<Project*>(platform::AllocateZeroed(sizeof(Project))));
}

bool ObjectsEqual(const SchematicObject& a, const SchematicObject& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool ReferencesEqual(const char16_t* a, const char16_t* b) {
    for (uint32_t i = 0; i < kReferenceUnits; ++i) {
        if (FoldAscii(a[i]) != FoldAscii(b[i])) {
            return false;
        }
        if (a[i] == 0) {
            return true;
        }
    }
    return true;  // neither is terminated inside the field, yet every unit matched
}

bool ProjectCreateNew(Project& project) {
    std::memset(&project, 0, sizeof project);
    if (!platform::RandomIdentifier(project.identifier)) {
        return false;
    }
    project.nextPageId = 1;
    project.nextObjectId = 1;
    return ProjectAddPage(project);
}

bool ProjectAddPage(Project& project) {
    if (project.pageCount >= kMaxPages || project.nextPageId == 0 ||
        project.nextPageId == 0xFFFFFFFFu) {
        return false;
    }
    PageEntry& page = project.pages[project.pageCount];
    std::memset(&page, 0, sizeof page);
    page.id = project.nextPageId;
    char text[32];
    int n = std::snprintf(text, sizeof text, "Schematic Page %u", page.id);
    for (int i = 0; i < n && i < int(kPageNameUnits) - 1; ++i) {
        page.name[i] = static_cast<char16_t>(text[i]);
    }
    ++project.pageCount;
    ++project.nextPageId;
    return true;
}

bool ValidateText(const char16_t* text, int capacity, bool requireNonBlank) {
    if (capacity < 1) {
        return false;
    }
    bool nonBlank = false;
    for (int i = 0; i < capacity; ++i) {
        char16_t u = text[i];
        if (u == 0) {
            return !requireNonBlank || nonBlank;
        }
        if (u < 0x20 || u == 0x7F) {
            return false;
        }
        if (IsHighSurrogate(u)) {
            if (i + 1 >= capacity || !IsLowSurrogate(text[i + 1])) {
                return false;
            }
            ++i;
            nonBlank = true;
            continue;
        }
        if (IsLowSurrogate(u)) {
            return false;
        }
        if (u != u' ') {
            nonBlank = true;
        }
    }
    return false;  // no terminator inside the field
}

bool ValidatePageName(const char16_t* name) {
    bool nonBlank = false;
    for (uint32_t i = 0; i < kPageNameUnits; ++i) {
        char16_t u = name[i];
        if (u == 0) {
            return nonBlank;
        }
        if (u < 0x20) {
            return false;
        }
        if (u != u' ') {
            nonBlank = true;
        }
    }
    return false;
}

bool ValidateObject(const SchematicObject& o) {
    if (o.id == 0 || o.pageId == 0) {
        return false;
    }
    if (o.kind > static_cast<uint32_t>(ObjectKind::Bus)) {
        return false;
    }
    if (!InRange(o.x1, kCoordinateLimit) || !InRange(o.y1, kCoordinateLimit) ||
        !InRange(o.x2, kCoordinateLimit) || !InRange(o.y2, kCoordinateLimit)) {
        return false;
    }
    const bool component = IsKind(o, ObjectKind::Component);
    if (component || IsKind(o, ObjectKind::Label)) {
        if (!IsPoint(o) || o.rotation > 3) {
            return false;
        }
        if (!ValidateText(o.value, kValueUnits, !component)) {
            return false;
        }
        if (!ValidateText(o.reference, kReferenceUnits, component)) {
            return false;
        }
        if (component) {
            return o.symbol < kSymbolCount && InRange(o.x1, kAnchorLimit) &&
                   InRange(o.y1, kAnchorLimit);
        }
        return o.symbol == 0 && o.rotation == 0 && o.reference[0] == 0;
    }
    if (o.symbol != 0 || o.rotation != 0 || o.reference[0] != 0 || o.value[0] != 0) {
        return false;
    }
    if (IsKind(o, ObjectKind::Junction)) {
        return IsPoint(o);
    }
    return (o.x1 == o.x2) != (o.y1 == o.y2);  // orthogonal and of nonzero length
}

bool IsReferenceUnique(const Project& project, const SchematicObject& object) {
    if (!IsKind(object, ObjectKind::Component)) {
        return true;
    }
    for (uint32_t i = 0; i < project.objectCount && i < kMaxObjects; ++i) {
        const SchematicObject& other = project.objects[i];
        if (IsKind(other, ObjectKind::Component) && other.id != object.id &&
            ReferencesEqual(other.reference, object.reference)) {
            return false;
        }
    }
    return true;
}

bool ValidateProject(const Project& project) {
    bool identifierSet = false;
    for (uint8_t b : project.identifier) {
        identifierSet = identifierSet || b != 0;
    }
    if (!identifierSet || project.nextPageId == 0 || project.pageCount > kMaxPages) {
        return false;
    }
    for (uint32_t i = 0; i < project.pageCount; ++i) {
        const PageEntry& page = project.pages[i];
        if (page.id == 0 || page.id >= project.nextPageId || !ValidatePageName(page.name)) {
            return false;
        }
        for (uint32_t j = 0; j < i; ++j) {
            if (project.pages[j].id == page.id) {
                return false;
            }
        }
    }
    if (project.nextObjectId == 0 || project.objectCount > kMaxObjects) {
        return false;
    }
    // The rules are a conjunction, so they may be checked in any order.
    // About 40 KB of working tables, on the stack: validation allocates nothing.
    const auto sameId = [](uint32_t a, uint32_t b) { return a == b; };
    HashSet<2 * kMaxPages, uint32_t, decltype(&HashId), decltype(sameId)> pageIds(HashId, sameId);
    for (uint32_t i = 0; i < project.pageCount; ++i) {
        pageIds.Insert(project.pages[i].id);
    }
    HashSet<2 * kMaxObjects, uint32_t, decltype(&HashId), decltype(sameId)> ids(HashId, sameId);
    const auto hashRef = [&](uint32_t i) { return HashReference(project.objects[i].reference); };
    const auto sameRef = [&](uint32_t a, uint32_t b) {
        return ReferencesEqual(project.objects[a].reference, project.objects[b].reference);
    };
    HashSet<2 * kMaxObjects, uint32_t, decltype(hashRef), decltype(sameRef)> references(hashRef,
                                                                                        sameRef);
    for (uint32_t i = 0; i < project.objectCount; ++i) {
        const SchematicObject& o = project.objects[i];
        if (!ValidateObject(o) || o.id >= project.nextObjectId || !pageIds.Contains(o.pageId) ||
            !ids.Insert(o.id)) {
            return false;
        }
        // With every id unique, two components with equal references always clash.
        if (IsKind(o, ObjectKind::Component) && !references.Insert(i)) {
            return false;
        }
    }
    return ValidateExtensionFields(project);
}

}  // namespace kes
