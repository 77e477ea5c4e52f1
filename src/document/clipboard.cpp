/*
 * Turns a group of schematic objects, and optionally their component fields, into a little-endian
 * byte stream and reads such a stream back with a check at every step. The encoder moves
 * coordinates so the group's smallest x and y become 0; version 1 holds only objects, while
 * version 2 adds a list of fields after them. The decoder refuses anything malformed with a reason
 * and leaves both output vectors empty when it does. ClipboardFieldsOf gathers the fields
 * EncodeClipboard takes, and CheckField is the single rule the encoder applies before it writes
 * and the decoder applies to what it reads.
 */
#include "document/clipboard.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace kes {
namespace {

// The header: magic, version, a reserved half-word that must be 0, the object count.
constexpr uint8_t kMagic[4] = {'K', 'S', 'C', 'B'};
// Magic 4 bytes, version 2, reserved 2, count 4.
constexpr size_t kHeaderBytes = 12;
// The smallest record: kind, symbol, rotation, reserved, four coordinates, two empty texts.
constexpr size_t kMinRecordBytes = 4 + 16 + 1 + 1;

// Low byte first, as Reader::U16 reads it back.
void PutU16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(uint8_t(v >> (8 * i)));
    }
}

// Stops at the first zero or at capacity, so a field filled to its capacity still ends.
size_t TextUnits(const char16_t* text, size_t capacity) {
    size_t n = 0;
    while (n < capacity && text[n] != 0) {
        ++n;
    }
    return n;
}

// One length byte, then the units, with no terminator.
void PutText(std::vector<uint8_t>& out, const char16_t* text, size_t capacity) {
    const size_t n = TextUnits(text, capacity);
    out.push_back(uint8_t(n));
    for (size_t i = 0; i < n; ++i) {
        PutU16(out, uint16_t(text[i]));
    }
}

// Reads little-endian fields and never past the end: after the first short read every call
// fails.
class Reader {
  public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Bytes(uint8_t* out, size_t n) {
        // Comparing the room left rather than pos_ + n keeps a large n from wrapping the sum.
        if (size_ - pos_ < n) {
            return false;
        }
        std::memcpy(out, data_ + pos_, n);
        pos_ += n;
        return true;
    }
    bool U8(uint8_t& v) { return Bytes(&v, 1); }
    bool U16(uint16_t& v) {
        uint8_t b[2];
        if (!Bytes(b, 2)) {
            return false;
        }
        v = uint16_t(b[0] | (b[1] << 8));
        return true;
    }
    bool U32(uint32_t& v) {
        uint8_t b[4];
        if (!Bytes(b, 4)) {
            return false;
        }
        v = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
        return true;
    }
    bool I32(int32_t& v) {
        uint32_t u;
        if (!U32(u)) {
            return false;
        }
        // Two's complement: 0xFFFFFFFF becomes -1, which InSpan later refuses as a coordinate.
        v = static_cast<int32_t>(u);
        return true;
    }
    size_t Left() const { return size_ - pos_; }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// The digits are ASCII, so widening each char gives the UTF-16 text.
std::u16string Number(uint32_t n) {
    const std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
}

// A text of at most capacity - 1 units; a zero unit inside would hide what follows it.
enum class TextRead { Ok, Short, Bad };
TextRead ReadText(Reader& r, char16_t* field, size_t capacity) {
    uint8_t n;
    if (!r.U8(n)) {
        return TextRead::Short;
    }
    // Refusing n >= capacity leaves at least one unit after the text; the caller's
    // zero-initialized object supplies the terminator there. Example: capacity 32 allows 31 units.
    if (n >= capacity) {
        return TextRead::Bad;
    }
    for (size_t i = 0; i < n; ++i) {
        uint16_t unit;
        if (!r.U16(unit)) {
            return TextRead::Short;
        }
        if (unit == 0) {
            return TextRead::Bad;
        }
        field[i] = char16_t(unit);
    }
    return TextRead::Ok;
}

int32_t Sign(int32_t v) {
    return v > 0 ? 1 : v < 0 ? -1 : 0;
}

// The object as the document would check it, placed where its own geometry is all that counts:
// positions are relative here, and are checked against the group's span separately.
bool ValidShape(const SchematicObject& o) {
    // Keeps kind, symbol, rotation, texts and the direction of the second end, so a slant or a
    // zero length survives: (5,5)-(5,12) becomes (0,0)-(0,1), and (3,3)-(3,3) becomes (0,0)-(0,0).
    SchematicObject probe = o;
    probe.id = 1;
    probe.pageId = 1;
    probe.x1 = probe.y1 = 0;
    probe.x2 = Sign(o.x2 - o.x1);
    probe.y2 = Sign(o.y2 - o.y1);
    return ValidateObject(probe);
}

bool InSpan(int32_t v) {
    return v >= 0 && v <= kClipboardSpan;
}

bool IsObjectTag(uint32_t tag) {
    // Tags 1 through kFieldTagCount, except those that belong to the project.
    return tag >= 1 && tag <= kFieldTagCount && !IsProjectFieldTag(static_cast<FieldTag>(tag));
}

// What the encoder may write and the decoder keeps: fields in strictly ascending order of index
// and tag, each of an object tag, on a component of the group, with a valid value, and all of
// them together no larger than the project's block.
enum class FieldCheck { Ok, Order, Object, Value, Size };
FieldCheck CheckField(const std::vector<SchematicObject>& objects, const ClipboardField* before,
                      const ClipboardField& f, size_t& total) {
    const auto tag = static_cast<uint32_t>(f.tag);
    // Example after (index 2, tag 3): (2,3) repeats and (1,5) goes back, so both are Order; (2,4)
    // and (3,1) pass.
    if (before != nullptr &&
        (f.index < before->index || (f.index == before->index && tag <= uint32_t(before->tag)))) {
        return FieldCheck::Order;
    }
    if (f.index >= objects.size() || !IsObjectTag(tag) ||
        !IsKind(objects[f.index], ObjectKind::Component)) {
        return FieldCheck::Object;
    }
    if (!ValidateFieldBytes(f.tag, f.bytes)) {
        return FieldCheck::Value;
    }
    // total carries over between calls, so the caller passes the same variable for the whole list.
    total += kFieldEntryHeader + f.bytes.size();
    return total > kExtensionBytes ? FieldCheck::Size : FieldCheck::Ok;
}

}  // namespace

std::vector<ClipboardField> ClipboardFieldsOf(const Project& project,
                                              const SchematicObject* objects, uint32_t count) {
    std::vector<ClipboardField> fields;
    for (uint32_t i = 0; i < count; ++i) {
        // The object that holds the project's own fields is left out.
        if (objects[i].id == kProjectFieldsId) {
            continue;
        }
        // With i and tag both rising, the list comes out in the strictly ascending order
        // CheckField demands.
        for (uint32_t tag = 1; tag <= kFieldTagCount; ++tag) {
            if (!IsObjectTag(tag)) {
                continue;
            }
            const std::optional<std::string_view> bytes =
                FieldGet(project, objects[i].id, static_cast<FieldTag>(tag));
            if (bytes) {
                fields.push_back({i, static_cast<FieldTag>(tag), std::string(*bytes)});
            }
        }
    }
    return fields;
}

std::vector<uint8_t> EncodeClipboard(const SchematicObject* objects, uint32_t count,
                                     const std::vector<ClipboardField>& fields) {
    std::vector<uint8_t> out;
    // An empty result is the refusal; the decoder refuses it too, since it holds no magic.
    if (count == 0 || count > kMaxObjects) {
        return out;
    }
    // The fields are checked before anything is written, so a bad list yields empty output rather
    // than a partial stream.
    if (!fields.empty()) {
        const std::vector<SchematicObject> group(objects, objects + count);
        size_t total = 0;
        for (size_t i = 0; i < fields.size(); ++i) {
            if (CheckField(group, i ? &fields[i - 1] : nullptr, fields[i], total) !=
                FieldCheck::Ok) {
                return out;
            }
        }
    }
    // Example: (10,20)-(30,20) and (5,40)-(5,50) give minX 5 and minY 20, so the first is written
    // as (5,0)-(25,0).
    int32_t minX = objects[0].x1, minY = objects[0].y1;
    for (uint32_t i = 0; i < count; ++i) {
        minX = std::min({minX, objects[i].x1, objects[i].x2});
        minY = std::min({minY, objects[i].y1, objects[i].y2});
    }
    for (const uint8_t b : kMagic) {
        out.push_back(b);
    }
    // Version 2 is written only when fields exist, matching the decoder's refusal of a field count
    // of 0.
    PutU16(out, fields.empty() ? 1 : 2);
    PutU16(out, 0);
    PutU32(out, count);
    for (uint32_t i = 0; i < count; ++i) {
        const SchematicObject& o = objects[i];
        out.push_back(uint8_t(o.kind));
        out.push_back(uint8_t(o.symbol));
        out.push_back(uint8_t(o.rotation));
        out.push_back(0);
        // Valid coordinates lie within +-1,000,000, so the differences fit.
        PutU32(out, uint32_t(o.x1 - minX));
        PutU32(out, uint32_t(o.y1 - minY));
        PutU32(out, uint32_t(o.x2 - minX));
        PutU32(out, uint32_t(o.y2 - minY));
        PutText(out, o.reference, kReferenceUnits);
        PutText(out, o.value, kValueUnits);
    }
    if (!fields.empty()) {
        PutU32(out, uint32_t(fields.size()));
        for (const ClipboardField& f : fields) {
            PutU32(out, f.index);
            PutU32(out, static_cast<uint32_t>(f.tag));
            PutU32(out, uint32_t(f.bytes.size()));
            // Raw bytes follow their length, with no padding.
            out.insert(out.end(), f.bytes.begin(), f.bytes.end());
        }
    }
    return out;
}

bool DecodeClipboard(const uint8_t* data, size_t size, std::vector<SchematicObject>& objects,
                     std::u16string& reason) {
    std::vector<ClipboardField> fields;
    // The fields are still read and checked, then dropped.
    return DecodeClipboard(data, size, objects, fields, reason);
}

bool DecodeClipboard(const uint8_t* data, size_t size, std::vector<SchematicObject>& objects,
                     std::vector<ClipboardField>& fields, std::u16string& reason) {
    // Cleared at the start as well as by refuse, so a refusal at any step leaves both vectors
    // empty.
    objects.clear();
    fields.clear();
    const auto refuse = [&](std::u16string why) {
        objects.clear();
        fields.clear();
        reason = std::move(why);
        return false;
    };
    // The size is capped before any parsing.
    if (size > kClipboardMaxBytes) {
        return refuse(u"it is larger than any group of objects");
    }
    Reader r(data, size);
    uint8_t magic[4];
    uint16_t version, reserved;
    uint32_t count;
    if (!r.Bytes(magic, 4) || std::memcmp(magic, kMagic, 4) != 0) {
        return refuse(u"it does not hold Kestrine objects");
    }
    if (!r.U16(version) || !r.U16(reserved) || !r.U32(count)) {
        return refuse(u"it is cut off in its header");
    }
    static_assert(kClipboardVersion == 2, "name the versions read in the message below");
    if (version < 1 || version > kClipboardVersion) {
        return refuse(u"it was written in format version " + Number(version) +
                      u", which this editor does not read (it reads versions 1 and 2)");
    }
    if (reserved != 0) {
        return refuse(u"its header is damaged");
    }
    if (count == 0 || count > kMaxObjects) {
        return refuse(u"it names " + Number(count) + u" objects (1 to 2048 are possible)");
    }
    // Each record takes at least its fixed part, so a count the data cannot hold is refused
    // before anything is kept for it.
    if (r.Left() / kMinRecordBytes < count) {
        return refuse(u"it names " + Number(count) + u" objects but holds fewer");
    }
    objects.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const std::u16string which = u"object " + Number(i + 1);
        SchematicObject o{};
        uint8_t head[4];
        if (!r.Bytes(head, 4) || !r.I32(o.x1) || !r.I32(o.y1) || !r.I32(o.x2) || !r.I32(o.y2)) {
            return refuse(u"it is cut off inside " + which);
        }
        // Any kind byte above Bus's value is unknown.
        if (head[0] > static_cast<uint8_t>(ObjectKind::Bus)) {
            return refuse(which + u" is of an unknown kind (" + Number(head[0]) + u")");
        }
        if (head[3] != 0) {
            return refuse(which + u" is damaged");
        }
        o.kind = head[0];
        o.symbol = head[1];
        o.rotation = head[2];
        // A braced list is evaluated left to right, so the reference is read before the value, and
        // both are read before either result is looked at.
        for (const TextRead t :
             {ReadText(r, o.reference, kReferenceUnits), ReadText(r, o.value, kValueUnits)}) {
            if (t == TextRead::Short) {
                return refuse(u"it is cut off inside " + which);
            }
            if (t == TextRead::Bad) {
                return refuse(which + u" has a text that is too long or holds a zero");
            }
        }
        // The encoder writes offsets from the group's minimum, so every coordinate of a
        // well-formed stream is at least 0.
        if (!InSpan(o.x1) || !InSpan(o.y1) || !InSpan(o.x2) || !InSpan(o.y2)) {
            return refuse(which + u" lies outside the coordinate range");
        }
        if (!ValidShape(o)) {
            return refuse(which + u" is not a valid object");
        }
        // Compares each component with every earlier one, so a repeated reference is refused
        // wherever it falls.
        for (const SchematicObject& earlier : objects) {
            if (IsKind(o, ObjectKind::Component) && IsKind(earlier, ObjectKind::Component) &&
                ReferencesEqual(o.reference, earlier.reference)) {
                return refuse(which + u" repeats the reference of an earlier component");
            }
        }
        objects.push_back(o);
    }
    if (version >= 2) {
        // The fields: a count, then index, tag, length and bytes of each. Version 2 is written
        // only for a group with fields, so it holds at least one, and each object at most one
        // of each tag.
        uint32_t fieldCount;
        if (!r.U32(fieldCount)) {
            return refuse(u"it is cut off before its fields");
        }
        if (fieldCount == 0) {
            return refuse(u"it names no fields");
        }
        // Each object holds at most one field of each tag, which bounds the count.
        if (fieldCount > count * kFieldTagCount) {
            return refuse(u"it names " + Number(fieldCount) + u" fields, more than " +
                          Number(count) + u" objects can have");
        }
        // Each field needs at least its header, so a count the data cannot hold is refused before
        // reserve.
        if (r.Left() / kFieldEntryHeader < fieldCount) {
            return refuse(u"it names " + Number(fieldCount) + u" fields but holds fewer");
        }
        fields.reserve(fieldCount);
        size_t total = 0;
        for (uint32_t i = 0; i < fieldCount; ++i) {
            const std::u16string which = u"field " + Number(i + 1);
            uint32_t index, tag, length;
            if (!r.U32(index) || !r.U32(tag) || !r.U32(length)) {
                return refuse(u"it is cut off inside " + which);
            }
            if (tag < 1 || tag > kFieldTagCount) {
                return refuse(which + u" is of an unknown kind (" + Number(tag) + u")");
            }
            // The length is checked before the string is allocated.
            if (length > kMaxFieldBytes || length > r.Left()) {
                return refuse(length > kMaxFieldBytes ? which + u" is too long"
                                                      : u"it is cut off inside " + which);
            }
            ClipboardField f{index, static_cast<FieldTag>(tag), std::string(length, '\0')};
            // This read cannot fall short, because length was checked against Left() above.
            r.Bytes(reinterpret_cast<uint8_t*>(f.bytes.data()), length);
            switch (CheckField(objects, fields.empty() ? nullptr : &fields.back(), f, total)) {
                case FieldCheck::Ok:
                    break;
                case FieldCheck::Order:
                    return refuse(which + u" is out of order or repeats an earlier one");
                case FieldCheck::Object:
                    return refuse(which + u" does not belong to a component of the group");
                case FieldCheck::Value:
                    return refuse(which + u" holds a value that is not valid");
                case FieldCheck::Size:
                    return refuse(u"its fields take more room than a project has");
            }
            fields.push_back(std::move(f));
        }
    }
    // Bytes after the last record or field are refused.
    if (r.Left() != 0) {
        return refuse(version >= 2 ? u"it holds data after its last field"
                                   : u"it holds data after its last object");
    }
    reason.clear();
    return true;
}

}  // namespace kes
