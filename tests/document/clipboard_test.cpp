/*
 * These tests cover the clipboard format. EncodeClipboard turns a group of schematic objects, and
 * optionally the component fields that go with them, into a byte blob. DecodeClipboard rebuilds
 * the group, or refuses the whole blob with a readable reason and empties its outputs. The round
 * trips show that positions are stored relative to the group's top-left point and that ids are not
 * carried. Table-driven cases patch single bytes of a valid blob to reach each refusal. The Linked
 * fixture supplies a project whose fields ClipboardFieldsOf filters down to those of the copied
 * components.
 */
#include "document/clipboard.h"

#include <gtest/gtest.h>

#include <cstring>

#include "document/part_link.h"
#include "document/simulation_setup.h"
#include "support/fixtures.h"

namespace kes {
namespace {

using namespace kes::test;

// One object of every kind, at places whose top-left point is (-5, 3).
std::vector<SchematicObject> EveryKind() {
    SchematicObject power = Component(5, 1, 10, 3, 8, u"PWR1");
    SetText(power.value, kValueUnits, u"VCC");
    power.rotation = 3;
    return {Wire(1, 1, -5, 4, 5, 4),         Junction(2, 1, 0, 4),
            Component(3, 1, 2, 8, 0, u"R1"), Label(4, 1, -5, 9, u"N\u00e9t \U0001F600"),
            Bus(6, 1, 7, 20, 7, 6),          power};
}

// The size is narrowed to uint32_t to match the pointer-and-count form of EncodeClipboard.
std::vector<uint8_t> Encoded(const std::vector<SchematicObject>& objects) {
    return EncodeClipboard(objects.data(), uint32_t(objects.size()));
}

// This form decodes only the objects and ignores any field section.
bool Decode(const std::vector<uint8_t>& blob, std::vector<SchematicObject>& out,
            std::u16string& reason) {
    return DecodeClipboard(blob.data(), blob.size(), out, reason);
}

TEST(Clipboard, RoundTripOfEveryKindRelativeToTheTopLeftPoint) {
    const std::vector<SchematicObject> objects = EveryKind();
    const std::vector<uint8_t> blob = Encoded(objects);
    ASSERT_FALSE(blob.empty());
    std::vector<SchematicObject> back;
    std::u16string reason;
    ASSERT_TRUE(Decode(blob, back, reason)) << Narrow(reason);
    ASSERT_EQ(back.size(), objects.size());
    for (size_t i = 0; i < objects.size(); ++i) {
        SchematicObject expected = objects[i];
        // The blob carries neither ids nor pages, so decoded objects come back with both set to 0.
        expected.id = expected.pageId = 0;
        // With the top-left point at (-5, 3), each x is shifted by +5 and each y by -3. For
        // example, the wire's (-5, 4) becomes (0, 1) and the label's y of 9 becomes 6.
        expected.x1 += 5;
        expected.x2 += 5;
        expected.y1 -= 3;
        expected.y2 -= 3;
        EXPECT_TRUE(ObjectsEqual(back[i], expected)) << i;
    }
    // The format is fixed: magic, version 1, reserved, count, then the records.
    EXPECT_EQ(std::vector<uint8_t>(blob.begin(), blob.begin() + 12),
              (std::vector<uint8_t>{'K', 'S', 'C', 'B', 1, 0, 0, 0, 6, 0, 0, 0}));
    // A group at the far corners of the page spans the whole range and still decodes.
    const std::vector<SchematicObject> wide = {Junction(1, 1, -1'000'000, -1'000'000),
                                               Junction(2, 1, 1'000'000, 1'000'000)};
    // The top-left point here is (-1,000,000, -1,000,000), so the second junction at 1,000,000 is
    // stored as 2,000,000, which is the widest span the format accepts.
    ASSERT_TRUE(Decode(Encoded(wide), back, reason));
    EXPECT_EQ(back[1].x1, 2'000'000);
    // An empty group yields an empty blob rather than a header with a count of 0, which the
    // decoder would refuse.
    EXPECT_TRUE(EncodeClipboard(nullptr, 0).empty());
}

// Hostile and broken blobs: each is refused whole with its reason, and nothing is kept.
TEST(Clipboard, RefusesBrokenAndHostileBlobs) {
    const std::vector<uint8_t> good = Encoded(EveryKind());
    // The lambda copies the valid blob and overwrites bytes starting at the given offset. The
    // patch must fit inside the blob, because std::copy does not grow it.
    const auto with = [&](size_t at, std::vector<uint8_t> bytes) {
        std::vector<uint8_t> b = good;
        std::copy(bytes.begin(), bytes.end(), b.begin() + long(at));
        return b;
    };
    // Offsets into the first record (a wire): 12 kind, 13 symbol, 14 rotation, 15 reserved,
    // 16.. x1 y1 x2 y2, 32 reference length, 33 value length.
    std::vector<uint8_t> trailing = good;
    trailing.push_back(0);
    std::vector<uint8_t> longReference = good;
    // This claims a 16-unit reference on the wire record, and the decoder reports it as a bad
    // text.
    longReference[32] = 16;
    // A label's record header ends at byte 33, so its text starts at 34 with two bytes per unit.
    // Zeroing bytes 36 and 37 turns the unit 'B' into a zero whatever the byte order.
    std::vector<uint8_t> zeroInText = Encoded({Label(1, 1, 0, 0, u"AB")});
    zeroInText[34 + 2] = 0;  // the second unit of the label's text
    zeroInText[34 + 3] = 0;
    std::vector<uint8_t> labelRef = Encoded({Label(1, 1, 0, 0, u"N")});
    labelRef[32] = 1;  // a reference on a label
    // Inserting one unit at 33 makes the reference text match its new length of 1 and moves the
    // value length byte to 35. The blob stays consistent, so only the label-with-reference rule
    // can fire.
    labelRef.insert(labelRef.begin() + 33, {'X', 0});
    std::vector<uint8_t> symbol31 = Encoded({Component(1, 1, 0, 0, 0, u"R1")});
    // Byte 13 of the first record is the symbol byte.
    symbol31[13] = 31;
    const SchematicObject r1 = Component(1, 1, 0, 0, 0, u"R1");
    // The two references differ only in letter case, yet the second is refused as a repeat, so the
    // comparison ignores case.
    const SchematicObject r1b = Component(2, 1, 4, 0, 0, u"r1");
    const struct {
        const char* name;
        std::vector<uint8_t> blob;
        std::u16string reason;
    } cases[] = {
        {"empty", {}, u"it does not hold Kestrine objects"},
        {"oversized", std::vector<uint8_t>(kClipboardMaxBytes + 1, 0),
         u"it is larger than any group of objects"},
        {"foreign text", {'h', 'e', 'l', 'l', 'o'}, u"it does not hold Kestrine objects"},
        {"short header", std::vector<uint8_t>(good.begin(), good.begin() + 9),
         u"it is cut off in its header"},
        {"version 0", with(4, {0, 0}),
         u"it was written in format version 0, which this editor does not read (it reads "
         u"versions 1 and 2)"},
        {"a later version", with(4, {3, 0}),
         u"it was written in format version 3, which this editor does not read (it reads "
         u"versions 1 and 2)"},
        {"version 2 without its fields", with(4, {2, 0}), u"it is cut off before its fields"},
        {"reserved", with(6, {1, 0}), u"its header is damaged"},
        {"no objects", with(8, {0, 0, 0, 0}), u"it names 0 objects (1 to 2048 are possible)"},
        {"huge count", with(8, {0xFF, 0xFF, 0xFF, 0xFF}),
         u"it names 4294967295 objects (1 to 2048 are possible)"},
        {"count beyond the data", with(8, {0, 8, 0, 0}), u"it names 2048 objects but holds fewer"},
        {"truncated", std::vector<uint8_t>(good.begin(), good.end() - 1),
         u"it is cut off inside object 6"},
        {"trailing data", trailing, u"it holds data after its last object"},
        {"bad kind", with(12, {5}), u"object 1 is of an unknown kind (5)"},
        {"reserved byte", with(15, {1}), u"object 1 is damaged"},
        {"diagonal wire", with(20, {0, 0, 0, 0}), u"object 1 is not a valid object"},
        {"wire with a symbol", with(13, {3}), u"object 1 is not a valid object"},
        {"negative position", with(16, {0xFF, 0xFF, 0xFF, 0xFF}),
         u"object 1 lies outside the coordinate range"},
        {"beyond the span", with(16, {0x81, 0x84, 0x1E, 0x00}),
         u"object 1 lies outside the coordinate range"},
        {"reference too long", longReference,
         u"object 1 has a text that is too long or holds a zero"},
        {"zero inside a text", zeroInText, u"object 1 has a text that is too long or holds a zero"},
        {"label with a reference", labelRef, u"object 1 is not a valid object"},
        {"component symbol 31", symbol31, u"object 1 is not a valid object"},
        {"repeated reference", Encoded({r1, r1b}),
         u"object 2 repeats the reference of an earlier component"},
    };
    // Each case starts with a non-empty output and a reason of "unset". This proves the decoder
    // clears the output and writes its own reason on every refusal. The expected numbers follow
    // from little-endian fields. {0, 8, 0, 0} is a count of 2048. 0xFFFFFFFF is -1 as a position
    // and 4294967295 as a count. {0x81, 0x84, 0x1E, 0x00} is 2,000,001, one past the 2,000,000
    // span. Zeroing bytes 20..23 sets the wire's y1 to 0 while its y2 stays 1, which makes the
    // wire diagonal.
    for (const auto& c : cases) {
        std::u16string reason = u"unset";
        std::vector<SchematicObject> out = {Junction(9, 1, 0, 0)};
        EXPECT_FALSE(Decode(c.blob, out, reason)) << c.name;
        EXPECT_EQ(reason, c.reason) << c.name << ": " << Narrow(reason);
        EXPECT_TRUE(out.empty()) << c.name;
    }
}

TEST(Clipboard, FullGroupOfTheLimitDecodes) {
    std::vector<SchematicObject> many;
    for (uint32_t i = 0; i < kMaxObjects; ++i) {
        // The junctions are laid out on a grid 64 wide, so all kMaxObjects positions differ.
        many.push_back(Junction(i + 1, 1, int32_t(i % 64), int32_t(i / 64)));
    }
    std::vector<SchematicObject> back;
    std::u16string reason;
    ASSERT_TRUE(Decode(Encoded(many), back, reason));
    EXPECT_EQ(back.size(), size_t(kMaxObjects));
    // The longest texts make the largest blob there can be, and it still decodes.
    std::vector<SchematicObject> largest;
    for (uint32_t i = 0; i < kMaxObjects; ++i) {
        // 100,000,000,000,000 + i has 15 digits. Replacing the leading '1' with 'R' gives a
        // distinct 15-unit reference for each i. Together with 63-unit values, these are the
        // longest texts used to reach the largest blob.
        std::u16string reference = Wide(std::to_string(100'000'000'000'000ull + i));
        reference[0] = u'R';
        largest.push_back(Component(i + 1, 1, int32_t(i % 64) * 8, int32_t(i / 64) * 8, 0,
                                    reference, std::u16string(63, u'v')));
    }
    const std::vector<uint8_t> blob = Encoded(largest);
    // The blob size equals kClipboardMaxObjectBytes exactly, so that constant is an exact bound
    // and not just a rough one.
    EXPECT_EQ(blob.size(), kClipboardMaxObjectBytes);
    ASSERT_TRUE(Decode(blob, back, reason)) << Narrow(reason);
    // This adds one junction past kMaxObjects, and the encoder then returns an empty blob.
    many.push_back(Junction(5000, 1, 0, 0));
    EXPECT_TRUE(Encoded(many).empty()) << "more than a project holds is not encoded";
}

// A linked resistor with a model and a linked diode beside a wire, in a project that also has a
// simulation setup and a link of a deleted component.
struct Linked {
    std::unique_ptr<Project> project = NewProject();
    std::string link = EncodePartLink({"Yageo", "RC0603FR-0710KL"});
    std::string model = ".model R1 R(r=1k)\n";
    std::string diode = EncodePartLink({"", "1N4148"});
    Linked() {
        Append(*project, Component(1, 1, 0, 0, 0, u"R1", u"10k"));
        Append(*project, Wire(2, 1, 0, 0, 5, 0));
        Append(*project, Component(3, 1, 8, 0, 7, u"D1"));
        // Later ids start at 10, so ids 7 and up belong to no object on the page.
        project->nextObjectId = 10;
        EXPECT_TRUE(FieldSet(*project, kProjectFieldsId, FieldTag::SimulationSetup,
                             EncodeSimulationSetup({})));
        EXPECT_TRUE(FieldSet(*project, 1, FieldTag::PartLink, link));
        EXPECT_TRUE(FieldSet(*project, 1, FieldTag::SpiceModel, model));
        EXPECT_TRUE(FieldSet(*project, 3, FieldTag::PartLink, diode));
        // Id 7 matches no object in the project, so this link stands for a deleted component's
        // field kept only for undo.
        EXPECT_TRUE(FieldSet(*project, 7, FieldTag::PartLink, link));  // deleted, kept for undo
    }
};

TEST(Clipboard, FieldsTravelWithTheirObjectsInVersion2) {
    Linked l;
    // The field index is the object's position within the copied group, not its id. D1 has id 3
    // but index 2. Fields are ordered by index, and within one index the PartLink comes before the
    // SpiceModel.
    const std::vector<ClipboardField> fields = ClipboardFieldsOf(*l.project, l.project->objects, 3);
    // The project's setup and the deleted component's link stay behind.
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[0].index, 0u);
    EXPECT_EQ(fields[0].tag, FieldTag::PartLink);
    EXPECT_EQ(fields[1].tag, FieldTag::SpiceModel);
    EXPECT_EQ(fields[1].bytes, l.model);
    EXPECT_EQ(fields[2].index, 2u);
    EXPECT_EQ(fields[2].bytes, l.diode);

    const std::vector<uint8_t> blob = EncodeClipboard(l.project->objects, 3, fields);
    ASSERT_GT(blob.size(), 12u);
    // Passing fields switches the version bytes at 4..5 to 2.
    EXPECT_EQ(blob[4], 2);
    std::vector<SchematicObject> objects;
    std::vector<ClipboardField> back;
    std::u16string reason;
    ASSERT_TRUE(DecodeClipboard(blob.data(), blob.size(), objects, back, reason)) << Narrow(reason);
    ASSERT_EQ(objects.size(), 3u);
    ASSERT_EQ(back.size(), fields.size());
    for (size_t i = 0; i < back.size(); ++i) {
        EXPECT_EQ(back[i].index, fields[i].index);
        EXPECT_EQ(back[i].tag, fields[i].tag);
        EXPECT_EQ(back[i].bytes, fields[i].bytes);
    }
    // The field section follows the objects exactly as documented: count, then index, tag,
    // length and bytes.
    const std::vector<uint8_t> plain = EncodeClipboard(l.project->objects, 3);
    EXPECT_EQ(plain[4], 1) << "no fields: version 1, which every editor reads";
    // Each field adds its header and its bytes, and the section adds one 4-byte count.
    ASSERT_EQ(blob.size(), plain.size() + 4 + 3 * kFieldEntryHeader + l.link.size() +
                               l.model.size() + l.diode.size());
    // From byte 6 onward, the version 2 blob repeats the version 1 blob byte for byte, with the
    // field section appended. Only the version at bytes 4..5 differs.
    EXPECT_TRUE(std::equal(plain.begin() + 6, plain.end(), blob.begin() + 6));
    // These 16 bytes are four little-endian 32-bit words: a count of 3, index 0, tag 1 for the
    // part link, and the link's length. The expected bytes assume the link is shorter than 256
    // bytes.
    EXPECT_EQ(std::vector<uint8_t>(blob.begin() + long(plain.size()),
                                   blob.begin() + long(plain.size()) + 16),
              (std::vector<uint8_t>{3, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, uint8_t(l.link.size()), 0,
                                    0, 0}));
    // Decoding without fields still takes the objects of a version 2 record.
    ASSERT_TRUE(DecodeClipboard(blob.data(), blob.size(), objects, reason));
    EXPECT_EQ(objects.size(), 3u);

    // The encoder writes only what the decoder takes.
    const std::vector<std::vector<ClipboardField>> wrong = {
        {{1, FieldTag::PartLink, l.link}},  // on the wire
        {{3, FieldTag::PartLink, l.link}},  // past the group
        {{0, FieldTag::SimulationSetup, EncodeSimulationSetup({})}},
        {{0, FieldTag::PartLink, "x"}},                                         // not a link
        {{0, FieldTag::SpiceModel, l.model}, {0, FieldTag::PartLink, l.link}},  // out of order
        {{0, FieldTag::PartLink, l.link}, {0, FieldTag::PartLink, l.link}},     // repeated
    };
    for (size_t i = 0; i < wrong.size(); ++i) {
        // The encoder returns an empty blob for each list in wrong. The lists place a link on the
        // wire, use index 3 in a group of 3, carry a project-only tag, hold bytes that are not a
        // link, put the model before the link, or repeat a field.
        EXPECT_TRUE(EncodeClipboard(l.project->objects, 3, wrong[i]).empty()) << i;
    }
}

TEST(Clipboard, RefusesBrokenFields) {
    Linked l;
    const std::vector<ClipboardField> fields = ClipboardFieldsOf(*l.project, l.project->objects, 3);
    const std::vector<uint8_t> good = EncodeClipboard(l.project->objects, 3, fields);
    // The size of the version 1 blob is the offset where the field count begins in the version 2
    // blob.
    const size_t section = EncodeClipboard(l.project->objects, 3).size();
    const size_t first = section + 4;  // the first field: index, tag, length, bytes
    // The field header is followed by 4 bytes of the encoded link before its manufacturer text.
    const size_t linkText = first + kFieldEntryHeader + 4;  // the link's manufacturer text
    // This builds the little-endian byte form of a 32-bit word, matching the layout checked in the
    // previous test.
    const auto u32 = [](uint32_t v) {
        return std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16),
                                    uint8_t(v >> 24)};
    };
    const auto with = [&](size_t at, std::vector<uint8_t> bytes) {
        std::vector<uint8_t> b = good;
        std::copy(bytes.begin(), bytes.end(), b.begin() + long(at));
        return b;
    };
    std::vector<uint8_t> trailing = good;
    trailing.push_back(0);
    // One field whose length reaches past the end, and one above the limit with its bytes.
    std::vector<uint8_t> beyond(good.begin(), good.begin() + long(first));
    for (uint32_t v : {0u, 2u, 100u}) {
        const std::vector<uint8_t> b = u32(v);
        beyond.insert(beyond.end(), b.begin(), b.end());
    }
    beyond[section] = 1;
    std::vector<uint8_t> huge(good.begin(), good.begin() + long(first));
    // Here the length is one above kMaxFieldBytes and all of those bytes are present. The refusal
    // therefore comes from the length limit, not from truncation.
    for (uint32_t v : {0u, 2u, uint32_t(kMaxFieldBytes + 1)}) {
        const std::vector<uint8_t> b = u32(v);
        huge.insert(huge.end(), b.begin(), b.end());
    }
    huge.resize(huge.size() + kMaxFieldBytes + 1, 'a');
    huge[section] = 1;
    // Fields that together need more room than a project's block has.
    std::vector<SchematicObject> many;
    std::vector<ClipboardField> big;
    const std::string longModel(kMaxSpiceModelBytes, 'm');
    for (uint32_t i = 0; i < 70; ++i) {
        many.push_back(
            Component(i + 1, 1, int32_t(i) * 8, 0, 0, Wide("R" + std::to_string(i + 1))));
        big.push_back({i, FieldTag::SpiceModel, longModel});
    }
    EXPECT_TRUE(EncodeClipboard(many.data(), 70, big).empty()) << "the encoder refuses them";
    std::vector<uint8_t> tooBig = EncodeClipboard(many.data(), 70);
    {
        // 70 fields of 32 KiB each, built by hand.
        tooBig[4] = 2;
        const std::vector<uint8_t> n = u32(70);
        tooBig.insert(tooBig.end(), n.begin(), n.end());
        for (uint32_t i = 0; i < 70; ++i) {
            // Each entry is index i, tag 2 and the model's length, followed by the model text.
            for (uint32_t v : {i, 2u, uint32_t(longModel.size())}) {
                const std::vector<uint8_t> b = u32(v);
                tooBig.insert(tooBig.end(), b.begin(), b.end());
            }
            tooBig.insert(tooBig.end(), longModel.begin(), longModel.end());
        }
    }
    // With 3 objects, a count of 9 passes the count bound and fails only for lack of data, while
    // 10 is refused by the bound. So the bound for 3 objects is 9 fields. In the UTF-8 cases, E2
    // 82 starts a three-byte sequence that 'o' cuts off, and C0 AF is an overlong form.
    const struct {
        const char* name;
        std::vector<uint8_t> blob;
        std::u16string reason;
    } cases[] = {
        {"cut before the fields",
         std::vector<uint8_t>(good.begin(), good.begin() + long(section) + 2),
         u"it is cut off before its fields"},
        {"no fields", with(section, u32(0)), u"it names no fields"},
        {"more fields than the objects have", with(section, u32(10)),
         u"it names 10 fields, more than 3 objects can have"},
        {"a count beyond the data", with(section, u32(9)), u"it names 9 fields but holds fewer"},
        {"cut inside a field", std::vector<uint8_t>(good.begin(), good.end() - 1),
         u"it is cut off inside field 3"},
        {"a length past the end", beyond, u"it is cut off inside field 1"},
        {"a length above the limit", huge, u"field 1 is too long"},
        {"tag 0", with(first + 4, u32(0)), u"field 1 is of an unknown kind (0)"},
        {"an unknown tag", with(first + 4, u32(4)), u"field 1 is of an unknown kind (4)"},
        {"a link on the wire", with(first, u32(1)),
         u"field 1 does not belong to a component of the group"},
        {"a link past the group", with(first, u32(3)),
         u"field 1 does not belong to a component of the group"},
        {"a project tag", with(first + 4, u32(3)),
         u"field 1 does not belong to a component of the group"},
        {"out of order", with(first, u32(2)), u"field 2 is out of order or repeats an earlier one"},
        {"a repeated tag", with(first + kFieldEntryHeader + l.link.size() + 4, u32(1)),
         u"field 2 is out of order or repeats an earlier one"},
        {"a cut-off UTF-8 sequence", with(linkText, {'Y', 0xE2, 0x82, 'o', 'o'}),
         u"field 1 holds a value that is not valid"},
        {"an overlong form", with(linkText, {0xC0, 0xAF, 'g', 'e', 'o'}),
         u"field 1 holds a value that is not valid"},
        {"a control character", with(linkText, {'Y', '\n', 'g', 'e', 'o'}),
         u"field 1 holds a value that is not valid"},
        {"fields beyond a project's room", tooBig, u"its fields take more room than a project has"},
        {"trailing data", trailing, u"it holds data after its last field"},
    };
    // Both outputs start non-empty, so each refusal must leave the objects and the fields empty
    // together.
    for (const auto& c : cases) {
        std::u16string reason;
        std::vector<SchematicObject> out = {Junction(9, 1, 0, 0)};
        std::vector<ClipboardField> outFields = {{0, FieldTag::PartLink, "x"}};
        EXPECT_FALSE(DecodeClipboard(c.blob.data(), c.blob.size(), out, outFields, reason))
            << c.name;
        EXPECT_EQ(reason, c.reason) << c.name << ": " << Narrow(reason);
        EXPECT_TRUE(out.empty() && outFields.empty()) << c.name;
    }
}

}  // namespace
}  // namespace kes
