// The clipboard decoder on any bytes: it never crashes, leaks or reads out of bounds, and every
// group it accepts is valid, encodes again and decodes to the same objects.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "document/clipboard.h"
#include "document/project.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<kes::SchematicObject> objects;
    std::u16string reason;
    if (!kes::DecodeClipboard(data, size, objects, reason)) {
        if (reason.empty() || !objects.empty())
            std::abort();
        return 0;
    }
    if (objects.empty() || objects.size() > kes::kMaxObjects)
        std::abort();
    int32_t minX = kes::kClipboardSpan, minY = kes::kClipboardSpan;
    for (const kes::SchematicObject& o : objects) {
        if (o.id != 0 || o.pageId != 0 || o.x1 < 0 || o.y1 < 0 || o.x2 < 0 || o.y2 < 0)
            std::abort();
        minX = std::min({minX, o.x1, o.x2});
        minY = std::min({minY, o.y1, o.y2});
    }
    const std::vector<uint8_t> again =
        kes::EncodeClipboard(objects.data(), uint32_t(objects.size()));
    std::vector<kes::SchematicObject> back;
    if (!kes::DecodeClipboard(again.data(), again.size(), back, reason) ||
        back.size() != objects.size())
        std::abort();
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
