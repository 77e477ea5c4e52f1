// The schematic document: one Project of fixed capacity holding the page table and the object
// table of every page. The records hold no pointers, so they are copied, compared and stored
// whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>

namespace kes {

inline constexpr uint32_t kMaxPages = 128;
inline constexpr uint32_t kMaxObjects = 2048;
inline constexpr uint32_t kPageNameUnits = 128;  // 127 units and the terminator
inline constexpr uint32_t kReferenceUnits = 16;  // 15 units and the terminator
inline constexpr uint32_t kValueUnits = 64;      // 63 units and the terminator
inline constexpr uint32_t kSymbolCount = 31;
inline constexpr int32_t kCoordinateLimit = 1'000'000;
inline constexpr int32_t kAnchorLimit = 999'996;  // a symbol reaches 4 units around its anchor
// Room for the extension fields (part links, simulation models, the simulation setup): enough
// for a part link on every component and a long model on many of them.
inline constexpr uint32_t kExtensionBytes = 2u << 20;

enum class ObjectKind : uint32_t { Wire = 0, Junction = 1, Component = 2, Label = 3, Bus = 4 };

struct PageEntry {
    uint32_t id;
    char16_t name[kPageNameUnits];
};

struct SchematicObject {
    uint32_t id;
    uint32_t pageId;
    uint32_t kind;  // ObjectKind; kept as the raw number so a foreign value can be refused
    int32_t x1, y1;
    int32_t x2, y2;
    uint32_t symbol;
    uint32_t rotation;
    char16_t reference[kReferenceUnits];
    char16_t value[kValueUnits];
};

struct Project {
    uint8_t identifier[16];
    uint32_t nextPageId;
    uint32_t pageCount;
    PageEntry pages[kMaxPages];
    uint32_t nextObjectId;
    uint32_t objectCount;
    SchematicObject objects[kMaxObjects];
    // The extension fields as entries (object id, tag, length, bytes) sorted by object id and
    // tag; see document/extensions.h. Bytes from extensionUsed on are zero.
    uint32_t extensionUsed;
    uint8_t extension[kExtensionBytes];
};

// The records are compared and copied as raw bytes, so they must hold no padding.
static_assert(std::is_trivially_copyable_v<Project>);
static_assert(std::has_unique_object_representations_v<SchematicObject>);
static_assert(std::has_unique_object_representations_v<PageEntry>);
static_assert(sizeof(SchematicObject) == 196);

// A project record whose every byte is zero, for reading a file into: it takes memory only where
// it is written, so a field block that a project hardly uses costs nothing. nullptr when memory
// is short. A record given back is made blank again and kept for the next caller; it must hold
// zero bytes after extensionUsed, as every change through FieldSet and FieldRemove leaves it.
struct BlankProjectFree {
    void operator()(Project* project) const;
};
using BlankProject = std::unique_ptr<Project, BlankProjectFree>;
BlankProject NewBlankProject();

constexpr bool IsKind(const SchematicObject& object, ObjectKind kind) {
    return object.kind == static_cast<uint32_t>(kind);
}

// Equal in every field, text units behind the terminators included.
bool ObjectsEqual(const SchematicObject& a, const SchematicObject& b);

// References compare equal when they have the same length and match after folding ASCII A-Z.
bool ReferencesEqual(const char16_t* a, const char16_t* b);

bool ProjectCreateNew(Project& project);
bool ProjectAddPage(Project& project);
bool ValidateText(const char16_t* text, int capacity, bool requireNonBlank);
bool ValidatePageName(const char16_t* name);
bool ValidateObject(const SchematicObject& object);
bool IsReferenceUnique(const Project& project, const SchematicObject& object);
bool ValidateProject(const Project& project);

}  // namespace kes
