// The editor's clipboard format: objects of one page as a small, versioned binary record with
// every position relative to the group's top-left grid point. The clipboard is outside input:
// the decoder checks every length and count before it reads, and every object as the document
// would, so a foreign or broken blob is refused whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "document/project.h"

namespace kes {

inline constexpr char kClipboardMimeType[] = "application/x-kestrine-objects";
inline constexpr uint16_t kClipboardVersion = 1;
// Relative positions: a group spans at most the whole coordinate range.
inline constexpr int32_t kClipboardSpan = 2 * kCoordinateLimit;
// The largest blob a group can make: the header and 2048 records with their longest texts.
inline constexpr size_t kClipboardMaxBytes =
    12 + size_t(kMaxObjects) * (4 + 16 + 1 + 2 * (kReferenceUnits - 1) + 1 + 2 * (kValueUnits - 1));

// Encodes count objects (1..2048, each valid) with their positions taken relative to the
// smallest x and y of their points. Ids and pages are not kept. Empty on a count out of range.
std::vector<uint8_t> EncodeClipboard(const SchematicObject* objects, uint32_t count);

// Decodes a blob into objects whose positions are relative to the group's anchor (0, 0); their
// id and pageId are 0, for the paste to give. False with the reason (a sentence part such as
// "it is cut off inside object 3") and objects left empty when the blob is not one the encoder
// could have written for a valid group.
bool DecodeClipboard(const uint8_t* data, size_t size, std::vector<SchematicObject>& objects,
                     std::u16string& reason);

}  // namespace kes
