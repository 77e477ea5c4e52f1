// The editor's clipboard format: objects of one page as a small, versioned binary record with
// every position relative to the group's top-left grid point, and (version 2) the extension
// fields of its components, such as part links, keyed by their place in the group. The clipboard
// is outside input: the decoder checks every length and count before it reads, every object as
// the document would and every field as the project file's reader would, so a foreign or broken
// blob is refused whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "document/extensions.h"
#include "document/project.h"

namespace kes {

inline constexpr char kClipboardMimeType[] = "application/x-kestrine-objects";
// Version 1 holds objects only; version 2 adds their fields. The encoder writes version 1 when
// no object has a field, so that editors that read only version 1 still paste such groups.
inline constexpr uint16_t kClipboardVersion = 2;
// Relative positions: a group spans at most the whole coordinate range.
inline constexpr int32_t kClipboardSpan = 2 * kCoordinateLimit;
// The largest object part a group can make: the header and 2048 records with their longest
// texts (the whole of a version 1 blob).
inline constexpr size_t kClipboardMaxObjectBytes =
    12 + size_t(kMaxObjects) * (4 + 16 + 1 + 2 * (kReferenceUnits - 1) + 1 + 2 * (kValueUnits - 1));
// The fields of a group take no more room than in the project's block, where each also has a
// 12-byte header; the field section adds its count.
inline constexpr size_t kClipboardMaxBytes = kClipboardMaxObjectBytes + 4 + kExtensionBytes;

// A field of an object of the group: index is the object's place in the group.
struct ClipboardField {
    uint32_t index;
    FieldTag tag;
    std::string bytes;
};

// The fields that go with the objects on the clipboard: every field of the project that
// belongs to one of them (project-wide fields stay), by index and tag.
std::vector<ClipboardField> ClipboardFieldsOf(const Project& project,
                                              const SchematicObject* objects, uint32_t count);

// Encodes count objects (1..2048, each valid) with their positions taken relative to the
// smallest x and y of their points, and their fields (ascending by index and tag, each valid
// for its tag, on a component of the group). Ids and pages are not kept. Empty on a count out
// of range or a field that does not fit.
std::vector<uint8_t> EncodeClipboard(const SchematicObject* objects, uint32_t count,
                                     const std::vector<ClipboardField>& fields = {});

// Decodes a blob of version 1 or 2 into objects whose positions are relative to the group's
// anchor (0, 0), their id and pageId 0, for the paste to give, and the fields of those objects.
// False with the reason (a sentence part such as "it is cut off inside object 3") and both
// lists left empty when the blob is not one the encoder could have written for a valid group.
bool DecodeClipboard(const uint8_t* data, size_t size, std::vector<SchematicObject>& objects,
                     std::vector<ClipboardField>& fields, std::u16string& reason);
// The same, for a caller that pastes the objects only.
bool DecodeClipboard(const uint8_t* data, size_t size, std::vector<SchematicObject>& objects,
                     std::u16string& reason);

}  // namespace kes
