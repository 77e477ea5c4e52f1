/*
 * Keeps a project's extension fields in its fixed byte block as a run of entries, each a 12-byte
 * header of object id, tag and length followed by the bytes, sorted by object id then tag and
 * ending at extensionUsed. A linear walk (EntryAt, Find) finds an entry or the place where it
 * would go. FieldSet and FieldRemove shift the tail of the block with memmove to open or close
 * room, and zero what they free so the bytes past extensionUsed stay zero. Lookups either require
 * the object to be in the project (FieldGet, LiveFields) or not (FieldGetStored, StoredFields),
 * and the validators check a field's bytes by tag and a whole block as a file delivers it.
 */
#include "document/extensions.h"

#include <cstring>

#include "document/part_link.h"
#include "document/simulation_setup.h"
#include "platform/platform.h"

namespace kes {
namespace {

// Reads 32 bits in the machine's byte order through memcpy, which works at any offset in the
// block, aligned or not.
uint32_t U32(const uint8_t* b) {
    uint32_t v;
    std::memcpy(&v, b, sizeof v);
    return v;
}

void PutU32(uint8_t* b, uint32_t v) {
    std::memcpy(b, &v, sizeof v);
}

// One entry of the block, as found by a walk.
struct Entry {
    // Offsets count from the block's start; bytes() points into the block, so it is valid only
    // until the block next changes.
    size_t offset;  // of the entry's header
    uint32_t objectId;
    uint32_t tag;
    uint32_t length;
    std::string_view bytes(const Project& p) const {
        return {reinterpret_cast<const char*>(p.extension + offset + kFieldEntryHeader), length};
    }
    // Example: an entry at offset 40 with length 8 ends at 40 + 12 + 8 = 60, where the next header
    // starts.
    size_t end() const { return offset + kFieldEntryHeader + length; }
};

// The entry at offset; false when the block does not hold a whole entry there.
bool EntryAt(const Project& p, size_t offset, Entry& e) {
    // A walk stops here at offset == extensionUsed, and an extensionUsed beyond the block is
    // refused before anything is read.
    if (p.extensionUsed > kExtensionBytes || offset + kFieldEntryHeader > p.extensionUsed) {
        return false;
    }
    e.offset = offset;
    e.objectId = U32(p.extension + offset);
    e.tag = U32(p.extension + offset + 4);
    e.length = U32(p.extension + offset + 8);
    // With the length bounded by kMaxFieldBytes and the end by extensionUsed, bytes() never
    // reaches past the used part.
    return e.length <= kMaxFieldBytes && e.end() <= p.extensionUsed;
}

// Strict order by id, then by tag; an equal pair is not before itself, which lets the block check
// refuse duplicates.
bool Before(uint32_t idA, uint32_t tagA, uint32_t idB, uint32_t tagB) {
    return idA < idB || (idA == idB && tagA < tagB);
}

// The offset of the entry (id, tag), or of the first entry after it when there is none (found
// false). The block is assumed well formed: it is only ever changed through FieldSet/Remove.
size_t Find(const Project& p, uint32_t objectId, uint32_t tag, bool& found) {
    found = false;
    size_t offset = 0;
    Entry e;
    // Because entries are sorted, the walk stops at the first entry after (id, tag); when it runs
    // off the end, offset is extensionUsed, the place to append.
    while (EntryAt(p, offset, e)) {
        if (e.objectId == objectId && e.tag == tag) {
            found = true;
            return offset;
        }
        if (Before(objectId, tag, e.objectId, e.tag)) {
            return offset;
        }
        offset = e.end();
    }
    return offset;
}

const SchematicObject* FindObject(const Project& p, uint32_t id) {
    for (uint32_t i = 0; i < p.objectCount && i < kMaxObjects; ++i) {
        if (p.objects[i].id == id) {
            return &p.objects[i];
        }
    }
    return nullptr;
}

}  // namespace

bool IsProjectFieldTag(FieldTag tag) {
    return tag == FieldTag::SimulationSetup;
}

std::optional<std::string_view> FieldGetStored(const Project& project, uint32_t objectId,
                                               FieldTag tag) {
    bool found;
    size_t offset = Find(project, objectId, static_cast<uint32_t>(tag), found);
    Entry e;
    // The second EntryAt re-reads the found entry's header to get its length.
    if (!found || !EntryAt(project, offset, e)) {
        return std::nullopt;
    }
    return e.bytes(project);
}

std::optional<std::string_view> FieldGet(const Project& project, uint32_t objectId, FieldTag tag) {
    // A deleted component's id is no longer among the objects, so its kept field is hidden here
    // though still stored.
    if (objectId != kProjectFieldsId && FindObject(project, objectId) == nullptr) {
        return std::nullopt;
    }
    return FieldGetStored(project, objectId, tag);
}

bool FieldSet(Project& project, uint32_t objectId, FieldTag tag, std::string_view bytes) {
    if (bytes.size() > kMaxFieldBytes) {
        return false;
    }
    bool found;
    const size_t offset = Find(project, objectId, static_cast<uint32_t>(tag), found);
    size_t oldSize = 0;
    if (found) {
        Entry e;
        // Find has just parsed this entry, so the re-read gives its length for the size to
        // replace.
        EntryAt(project, offset, e);
        oldSize = kFieldEntryHeader + e.length;
    }
    const size_t newSize = kFieldEntryHeader + bytes.size();
    const size_t used = project.extensionUsed;
    // The found entry lies inside the used part, so used is never smaller than oldSize and the
    // subtraction cannot wrap.
    if (used - oldSize + newSize > kExtensionBytes) {
        return false;
    }
    uint8_t* at = project.extension + offset;
    // Moves everything after the old entry to just after the new one, in either direction; a new
    // entry has oldSize 0, so this only opens room. Example: used 100, entry at 40 of length 8
    // (oldSize 20), 3 new bytes (newSize 15): bytes 60..99 move to 55..94 and used becomes 95.
    std::memmove(at + newSize, at + oldSize, used - offset - oldSize);
    PutU32(at, objectId);
    PutU32(at + 4, static_cast<uint32_t>(tag));
    PutU32(at + 8, static_cast<uint32_t>(bytes.size()));
    if (!bytes.empty()) {
        std::memcpy(at + kFieldEntryHeader, bytes.data(), bytes.size());
    }
    project.extensionUsed = static_cast<uint32_t>(used - oldSize + newSize);
    if (newSize < oldSize) {
        // Zeroes the bytes a shrink frees (95..99 in the example), so the tail stays zero for
        // whole-record comparison of projects.
        std::memset(project.extension + project.extensionUsed, 0, oldSize - newSize);
    }
    return true;
}

bool FieldRemove(Project& project, uint32_t objectId, FieldTag tag) {
    bool found;
    const size_t offset = Find(project, objectId, static_cast<uint32_t>(tag), found);
    Entry e;
    if (!found || !EntryAt(project, offset, e)) {
        return false;
    }
    const size_t size = kFieldEntryHeader + e.length;
    const size_t used = project.extensionUsed;
    std::memmove(project.extension + offset, project.extension + offset + size,
                 used - offset - size);
    // After the shift, the last size bytes of the old used range are stale copies; zeroing them
    // keeps the tail zero.
    std::memset(project.extension + used - size, 0, size);
    project.extensionUsed = static_cast<uint32_t>(used - size);
    return true;
}

std::vector<FieldView> LiveFields(const Project& project) {
    std::vector<FieldView> fields;
    size_t offset = 0;
    Entry e;
    while (EntryAt(project, offset, e)) {
        // Project-wide fields are always reported, others only while their object is present.
        if (e.objectId == kProjectFieldsId || FindObject(project, e.objectId) != nullptr) {
            fields.push_back({e.objectId, static_cast<FieldTag>(e.tag), e.bytes(project)});
        }
        offset = e.end();
    }
    return fields;
}

std::vector<FieldView> StoredFields(const Project& project) {
    std::vector<FieldView> fields;
    size_t offset = 0;
    Entry e;
    while (EntryAt(project, offset, e)) {
        fields.push_back({e.objectId, static_cast<FieldTag>(e.tag), e.bytes(project)});
        offset = e.end();
    }
    return fields;
}

bool ValidateFieldBytes(FieldTag tag, std::string_view bytes) {
    switch (tag) {
        case FieldTag::PartLink: {
            PartLink link;
            return DecodePartLink(bytes, link);
        }
        case FieldTag::SpiceModel: {
            // The simulator checks the text as a model before every run; the file only has to
            // hold readable text of a bounded size.
            std::u16string wide;
            // Utf8ToUtf16 serves as the UTF-8 check; the converted text is not used.
            if (bytes.empty() || bytes.size() > kMaxSpiceModelBytes ||
                !platform::Utf8ToUtf16(bytes, wide)) {
                return false;
            }
            for (char c : bytes) {
                const auto u = static_cast<unsigned char>(c);
                // Control bytes other than newline, tab and carriage return are refused, and so is
                // DEL; bytes of multibyte UTF-8 sequences are 0x80 or above and pass.
                if ((u < 0x20 && c != '\n' && c != '\t' && c != '\r') || u == 0x7F) {
                    return false;
                }
            }
            return true;
        }
        case FieldTag::SimulationSetup: {
            SimulationSetup setup;
            return DecodeSimulationSetup(bytes, setup);
        }
    }
    // A tag value from a file that names no enumerator falls out of the switch and is refused.
    return false;
}

bool FieldFitsObject(const Project& project, uint32_t objectId, FieldTag tag) {
    // Project tags go only on id 0; component tags never on id 0, and only on a present object of
    // component kind.
    if (IsProjectFieldTag(tag)) {
        return objectId == kProjectFieldsId;
    }
    if (objectId == kProjectFieldsId) {
        return false;
    }
    const SchematicObject* o = FindObject(project, objectId);
    return o != nullptr && IsKind(*o, ObjectKind::Component);
}

bool ValidateExtensionFields(const Project& project) {
    if (project.extensionUsed > kExtensionBytes) {
        return false;
    }
    size_t offset = 0;
    bool first = true;
    uint32_t lastId = 0;
    uint32_t lastTag = 0;
    Entry e;
    while (offset < project.extensionUsed) {
        // Refuses an entry cut off by extensionUsed, a tag outside 1..kFieldTagCount, an entry not
        // strictly after the previous one (so duplicates too), an id never handed out (at or above
        // nextObjectId), and bytes that are not a valid value of the tag.
        if (!EntryAt(project, offset, e) || e.tag < 1 || e.tag > kFieldTagCount ||
            (!first && !Before(lastId, lastTag, e.objectId, e.tag)) ||
            (e.objectId != kProjectFieldsId && e.objectId >= project.nextObjectId) ||
            !ValidateFieldBytes(static_cast<FieldTag>(e.tag), e.bytes(project))) {
            return false;
        }
        const auto tag = static_cast<FieldTag>(e.tag);
        const bool present = e.objectId == kProjectFieldsId || FindObject(project, e.objectId);
        // A present id must fit its object; an absent id is a deleted component's kept field,
        // whose kind cannot be checked, so only a project tag is refused on it.
        if (present ? !FieldFitsObject(project, e.objectId, tag) : IsProjectFieldTag(tag)) {
            return false;
        }
        first = false;
        lastId = e.objectId;
        lastTag = e.tag;
        offset = e.end();
    }
    // The bytes after extensionUsed are not read: a new project, the reader, FieldSet and
    // FieldRemove keep them zero, and no other code writes the block, so the check costs what
    // the fields use, not the block's room.
    return true;
}

}  // namespace kes
