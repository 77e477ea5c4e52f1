#include "document/clipboard.h"

#include <gtest/gtest.h>

#include <cstring>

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

std::vector<uint8_t> Encoded(const std::vector<SchematicObject>& objects) {
    return EncodeClipboard(objects.data(), uint32_t(objects.size()));
}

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
        expected.id = expected.pageId = 0;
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
    ASSERT_TRUE(Decode(Encoded(wide), back, reason));
    EXPECT_EQ(back[1].x1, 2'000'000);
    EXPECT_TRUE(EncodeClipboard(nullptr, 0).empty());
}

// Hostile and broken blobs: each is refused whole with its reason, and nothing is kept.
TEST(Clipboard, RefusesBrokenAndHostileBlobs) {
    const std::vector<uint8_t> good = Encoded(EveryKind());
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
    longReference[32] = 16;
    std::vector<uint8_t> zeroInText = Encoded({Label(1, 1, 0, 0, u"AB")});
    zeroInText[34 + 2] = 0;  // the second unit of the label's text
    zeroInText[34 + 3] = 0;
    std::vector<uint8_t> labelRef = Encoded({Label(1, 1, 0, 0, u"N")});
    labelRef[32] = 1;  // a reference on a label
    labelRef.insert(labelRef.begin() + 33, {'X', 0});
    std::vector<uint8_t> symbol31 = Encoded({Component(1, 1, 0, 0, 0, u"R1")});
    symbol31[13] = 31;
    const SchematicObject r1 = Component(1, 1, 0, 0, 0, u"R1");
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
        {"wrong version", with(4, {2, 0}),
         u"it was written in format version 2, which this editor does not read (it reads "
         u"version 1)"},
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
        many.push_back(Junction(i + 1, 1, int32_t(i % 64), int32_t(i / 64)));
    }
    std::vector<SchematicObject> back;
    std::u16string reason;
    ASSERT_TRUE(Decode(Encoded(many), back, reason));
    EXPECT_EQ(back.size(), size_t(kMaxObjects));
    // The longest texts make the largest blob there can be, and it still decodes.
    std::vector<SchematicObject> largest;
    for (uint32_t i = 0; i < kMaxObjects; ++i) {
        std::u16string reference = Wide(std::to_string(100'000'000'000'000ull + i));
        reference[0] = u'R';
        largest.push_back(Component(i + 1, 1, int32_t(i % 64) * 8, int32_t(i / 64) * 8, 0,
                                    reference, std::u16string(63, u'v')));
    }
    const std::vector<uint8_t> blob = Encoded(largest);
    EXPECT_EQ(blob.size(), kClipboardMaxBytes);
    ASSERT_TRUE(Decode(blob, back, reason)) << Narrow(reason);
    many.push_back(Junction(5000, 1, 0, 0));
    EXPECT_TRUE(Encoded(many).empty()) << "more than a project holds is not encoded";
}

}  // namespace
}  // namespace kes
