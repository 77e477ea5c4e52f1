// Extension fields: data that belongs to a component, or under object id 0 to the whole project,
// beyond the fixed records: a component's part link, its simulation model, the project's
// simulation setup. A field is a tag and a byte string. The project keeps its fields in one
// fixed block sorted by object id and tag, so a Project stays one plain record that is copied
// and compared whole, and the project file stores them in its extension section (version 4).
//
// A field stays in the block when its component is deleted, so that undoing the deletion brings
// the component back with its link; object ids are never reused, and such a field is neither
// written to a file nor reported by FieldGet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document/project.h"

namespace kes {

inline constexpr uint32_t kProjectFieldsId = 0;  // the object id of the project's own fields

enum class FieldTag : uint32_t {
    PartLink = 1,         // a component's part: see document/part_link.h
    SpiceModel = 2,       // a component's own .model or .subckt text, UTF-8
    SimulationSetup = 3,  // the project's analysis: see document/simulation_setup.h
};
inline constexpr uint32_t kFieldTagCount = 3;  // tags are 1..kFieldTagCount
inline constexpr size_t kMaxFieldBytes = 65536;
inline constexpr size_t kMaxSpiceModelBytes = 32768;
inline constexpr size_t kFieldEntryHeader = 12;  // object id, tag, length

// The field of a component that is in the project (or of the project, for id 0); nothing when
// it has none, or when the component has been deleted.
std::optional<std::string_view> FieldGet(const Project& project, uint32_t objectId, FieldTag tag);

// Sets or replaces a field as stored bytes; the caller has checked them (ValidateFieldBytes).
// False when they are longer than kMaxFieldBytes or the block has no room; nothing changes then.
bool FieldSet(Project& project, uint32_t objectId, FieldTag tag, std::string_view bytes);
// Removes a field; false when there is none.
bool FieldRemove(Project& project, uint32_t objectId, FieldTag tag);

// A field's bytes as stored, whether or not its object is still in the project.
std::optional<std::string_view> FieldGetStored(const Project& project, uint32_t objectId,
                                               FieldTag tag);

struct FieldView {
    uint32_t objectId;
    FieldTag tag;
    std::string_view bytes;
};
// The fields of components in the project and of the project itself, by object id and tag.
std::vector<FieldView> LiveFields(const Project& project);
// Every stored field, those of deleted components too (copies of the bytes' places: changing
// the block invalidates the views' bytes, not their ids and tags).
std::vector<FieldView> StoredFields(const Project& project);

// True when the bytes are a well-formed value of the tag (a part link that decodes, model text
// that is strict UTF-8 within its limit, a setup that decodes).
bool ValidateFieldBytes(FieldTag tag, std::string_view bytes);
// True for a tag of the project itself (kept under id 0), false for a tag of a component.
bool IsProjectFieldTag(FieldTag tag);
// True when the tag may be set on the object: project tags on id 0, component tags on a
// component of the project.
bool FieldFitsObject(const Project& project, uint32_t objectId, FieldTag tag);
// The block is well formed: entries that parse exactly to extensionUsed, strictly ascending,
// each with valid bytes for a known tag, on an id below nextObjectId, fitting its object when
// the object is in the project. The zero bytes after extensionUsed are kept so by every change
// of the block and are not read here.
bool ValidateExtensionFields(const Project& project);

}  // namespace kes
