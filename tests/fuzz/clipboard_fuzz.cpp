// The clipboard decoder on any bytes: it never crashes, leaks or reads out of bounds, and every
// group it accepts is valid, encodes again and decodes to the same objects and fields; a group
// with fields takes version 2 and one without version 1.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "document/clipboard.h"
#include "document/project.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<kes::SchematicObject> objects;
    std::vector<kes::ClipboardField> fields;
    std::u16string reason;
    // A refused input must give a reason and leave both outputs empty, so a partial decode never
    // hands objects or fields back.
    if (!kes::DecodeClipboard(data, size, objects, fields, reason)) {
        if (reason.empty() || !objects.empty() || !fields.empty())
            std::abort();
        return 0;
    }
    for (const kes::ClipboardField& f : fields) {
        // Each field must point at a decoded object that is a component, and its bytes must pass
        // the check for its tag.
        if (f.index >= objects.size() || !IsKind(objects[f.index], kes::ObjectKind::Component) ||
            !kes::ValidateFieldBytes(f.tag, f.bytes))
            std::abort();
    }
    if (objects.empty() || objects.size() > kes::kMaxObjects)
        std::abort();
    // Both minimums start at kClipboardSpan and each object's corners lower them. The smallest x
    // and y found become the offset that the second decode is expected to remove.
    int32_t minX = kes::kClipboardSpan, minY = kes::kClipboardSpan;
    for (const kes::SchematicObject& o : objects) {
        // Decoded objects carry no id or page, and all their coordinates are non-negative.
        if (o.id != 0 || o.pageId != 0 || o.x1 < 0 || o.y1 < 0 || o.x2 < 0 || o.y2 < 0)
            std::abort();
        minX = std::min({minX, o.x1, o.x2});
        minY = std::min({minY, o.y1, o.y2});
    }
    const std::vector<uint8_t> again =
        kes::EncodeClipboard(objects.data(), uint32_t(objects.size()), fields);
    std::vector<kes::SchematicObject> back;
    std::vector<kes::ClipboardField> backFields;
    // Byte 4 of the new encoding is checked as its version: 2 with fields, 1 without. At least 12
    // bytes must exist first.
    if (again.size() < 12 || again[4] != (fields.empty() ? 1 : 2) ||
        !kes::DecodeClipboard(again.data(), again.size(), back, backFields, reason) ||
        back.size() != objects.size() || backFields.size() != fields.size())
        std::abort();
    for (size_t i = 0; i < fields.size(); ++i) {
        if (backFields[i].index != fields[i].index || backFields[i].tag != fields[i].tag ||
            backFields[i].bytes != fields[i].bytes)
            std::abort();
    }
    // Objects come back shifted so the smallest corner sits at 0. With minX=5, x1=5 and x2=9 are
    // expected as 0 and 4.
    for (size_t i = 0; i < back.size(); ++i) {
        kes::SchematicObject expected = objects[i];
        expected.x1 -= minX;
        expected.x2 -= minX;
        expected.y1 -= minY;
        expected.y2 -= minY;
        if (!kes::ObjectsEqual(back[i], expected))
            std::abort();
    }
    return 0;
}
