/*
 * Exercises the project file reader and writer through hand-built byte images and round trips.
 * Bytes assembles little-endian files field by field, Write captures what WriteProjectData emits,
 * and Read wraps ReadProjectFile with a 512-unit message buffer. The tests pin several behaviours:
 * the version the writer picks from the content, the exact byte layout, and each refusal of a
 * malformed file, which gives kInvalidFileMessage and leaves the caller's project byte-identical.
 * They also cover system-error messages for what cannot be opened and the version 4 section of
 * tagged fields. The last test uses mincore to check that reading into a blank record touches only
 * the memory its data needs.
 */
#include "document/project_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "document/extensions.h"
#include "document/part_link.h"
#include "document/simulation_setup.h"
#include "support/fixtures.h"

namespace kes {
namespace {

using namespace kes::test;

// Little-endian bytes of a hand-made file.
struct Bytes {
    // The bytes built so far; each helper appends and returns *this so calls chain.
    std::vector<uint8_t> b;
    Bytes& U8(uint8_t v) { return b.push_back(v), *this; }
    // Low byte first: 0x01020304 appends 04 03 02 01.
    Bytes& U32(uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    Bytes& Raw(std::string_view s) { return b.insert(b.end(), s.begin(), s.end()), *this; }
    // Exactly units UTF-16 units, each low byte first, zero-padded after s; a longer s is cut to
    // units.
    Bytes& Units(std::u16string_view s, size_t units) {
        for (size_t i = 0; i < units; ++i) {
            char16_t u = i < s.size() ? s[i] : 0;
            U8(uint8_t(u)).U8(uint8_t(u >> 8));
        }
        return *this;
    }
    // The six-byte magic including its zero, then the version byte at offset 6 and a reserved
    // byte; a reserved byte of 1 is refused.
    Bytes& Header(uint8_t version) { return Raw(std::string_view("KSCHM\0", 6)).U8(version).U8(0); }
    // Sixteen bytes counting 1 to 16.
    Bytes& Identifier() {
        for (int i = 0; i < 16; ++i)
            U8(uint8_t(i + 1));
        return *this;
    }
    // A page record: id, byte length, then the UTF-8 name with no terminator.
    Bytes& Page(uint32_t id, std::string_view utf8) {
        return U32(id).U32(uint32_t(utf8.size())).Raw(utf8);
    }
    // The 28-byte part every object has: id, page, kind and two points. The kinds used here are 0
    // wire, 1 junction, 2 component, 3 label and 4 bus.
    Bytes& Base(uint32_t id, uint32_t page, uint32_t kind, int32_t x1, int32_t y1, int32_t x2,
                int32_t y2) {
        return U32(id)
            .U32(page)
            .U32(kind)
            .U32(uint32_t(x1))
            .U32(uint32_t(y1))
            .U32(uint32_t(x2))
            .U32(uint32_t(y2));
    }
    // The 168-byte tail of components, labels and buses: symbol, rotation, 16 units of reference
    // and 64 units of value.
    Bytes& Extension(uint32_t symbol, uint32_t rotation, std::u16string_view ref,
                     std::u16string_view value) {
        return U32(symbol).U32(rotation).Units(ref, 16).Units(value, 64);
    }
};

// The start of a valid version 3 file with one page; the object section follows.
Bytes V3Start() {
    // Header, identifier, nextPageId 2, a page count of 1 and page 1 named P: 8 + 16 + 8 + 9
    // bytes.
    return Bytes().Header(3).Identifier().U32(2).U32(1).Page(1, "P");
}

// A file of the given version up to its extension section: one page with a component of every
// other kind around two resistors, ids 1 to 6 with 7 and 8 unused (nextObjectId 9).
Bytes WithObjects(uint8_t version) {
    // nextObjectId 9 and a count of 6 open the object section. Ids 7 and 8 stay free so the
    // version 4 tests can aim a field at an id with no object.
    return Bytes()
        .Header(version)
        .Identifier()
        .U32(2)
        .U32(1)
        .Page(1, "P")
        .U32(9)
        .U32(6)
        .Base(1, 1, 2, 0, 0, 0, 0)
        .Extension(0, 0, u"R1", u"10k")
        .Base(2, 1, 0, 0, 5, 5, 5)  // wire
        .Base(3, 1, 3, 0, 9, 0, 9)  // label
        .Extension(0, 0, u"", u"N")
        .Base(4, 1, 1, 5, 5, 5, 5)    // junction
        .Base(5, 1, 4, 0, 10, 9, 10)  // bus
        .Extension(0, 0, u"", u"")
        .Base(6, 1, 2, 20, 0, 20, 0)
        .Extension(1, 0, u"C1", u"");
}

// A stored text of a part link: its length and its bytes, whatever they are.
std::string LinkText(std::string_view text) {
    Bytes b;
    // Lengths are byte counts, so a text may hold any bytes, including invalid UTF-8, for the
    // refusal cases.
    b.U32(uint32_t(text.size())).Raw(text);
    return std::string(b.b.begin(), b.b.end());
}

std::string Link(std::string_view manufacturer, std::string_view partNumber) {
    return LinkText(manufacturer) + LinkText(partNumber);
}

// One field of a record: tag, length, bytes.
Bytes& Field(Bytes& b, uint32_t tag, std::string_view bytes) {
    return b.U32(tag).U32(uint32_t(bytes.size())).Raw(bytes);
}

struct Dir : TempDir {
    std::string Put(const std::vector<uint8_t>& bytes) {
        // Every Put overwrites the same file, so a path is only good until the next Put.
        std::string path = this->File("f.kschm");
        WriteBytes(path, bytes);
        return path;
    }
};

// Copies up to the first zero unit, which is how the message buffer is compared.
std::u16string Message(const char16_t* m) {
    return m;
}

bool Read(const std::string& path, Project& out, std::u16string* message = nullptr) {
    char16_t m[512];
    // The message is copied up to its terminator, and only when the caller asks for it.
    bool ok = ReadProjectFile(Wide(path).c_str(), out, m, 512);
    if (message)
        *message = m;
    return ok;
}

std::vector<uint8_t> Write(const Project& project) {
    TempDir dir;
    std::string path = dir.File("w.kschm");
    // WriteProjectData writes to an open descriptor, so the bytes are read back from the file it
    // wrote; the TempDir holding it goes away when Write returns.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_GE(fd, 0);
    EXPECT_TRUE(WriteProjectData(fd, project));
    ::close(fd);
    return ReadBytes(path);
}

// What the reader must give back for a project the writer wrote: wire and junction texts and
// the units behind page-name terminators come back zero; nothing else changes.
std::unique_ptr<Project> Normalised(const Project& p) {
    // Page names are zero-filled after their terminator. Kinds 0 and 1, wires and junctions, lose
    // symbol, rotation, reference and value, because the file has no tail for them.
    auto n = std::make_unique<Project>(p);
    for (uint32_t i = 0; i < n->pageCount; ++i) {
        size_t len = platform::TextLength(n->pages[i].name, kPageNameUnits);
        std::fill(n->pages[i].name + len, n->pages[i].name + kPageNameUnits, 0);
    }
    for (uint32_t i = 0; i < n->objectCount; ++i) {
        SchematicObject& o = n->objects[i];
        if (o.kind <= 1) {
            o.symbol = o.rotation = 0;
            std::memset(o.reference, 0, sizeof o.reference);
            std::memset(o.value, 0, sizeof o.value);
        }
    }
    return n;
}

void ExpectRoundTrip(const Project& p, uint8_t version) {
    Dir f;
    std::vector<uint8_t> bytes = Write(p);
    ASSERT_GT(bytes.size(), 8u);
    // Offset 6 is the version byte, which the writer picks from the content.
    EXPECT_EQ(bytes[6], version);
    auto back = std::make_unique<Project>();
    std::u16string m;
    ASSERT_TRUE(Read(f.Put(bytes), *back, &m)) << Narrow(m);
    // A successful read leaves an empty message.
    EXPECT_TRUE(m.empty());
    EXPECT_TRUE(SameBytes(*back, *Normalised(p)));
}

TEST(ProjectFile, RoundTripWiresAndJunctionsAsVersion2) {
    auto p = NewProject(2);
    Append(*p, Wire(1, 1, -5, 0, 5, 0));
    Append(*p, Junction(2, 2, 3, 4));
    p->objects[0].value[3] = u'x';  // behind the empty text: dropped by the format
    // A unit inside a junction's reference is dropped the same way, since junctions carry no tail.
    p->objects[1].reference[9] = 1;
    ExpectRoundTrip(*p, 2);
}

TEST(ProjectFile, OneBusMakesVersion3) {
    auto p = NewProject();
    Append(*p, Wire(1, 1, 0, 0, 5, 0));
    // Without buses the file is written as version 2; one bus raises it to 3.
    ExpectRoundTrip(*p, 2);
    Append(*p, Bus(2, 1, 0, 0, 0, 9));
    ExpectRoundTrip(*p, 3);
    std::vector<uint8_t> bytes = Write(*p);
    // header 8 + project 24 + page 8 + "Schematic Page 1" 16 + section 8 + wire 28 + bus 28+168
    EXPECT_EQ(bytes.size(), 8u + 24 + 8 + 16 + 8 + 28 + 196);
}

TEST(ProjectFile, RoundTripFullProject) {
    auto p = FullProject();
    ExpectRoundTrip(*p, 3);
}

TEST(ProjectFile, ExactBytes) {
    auto p = NewProject();
    // é becomes the two bytes C3 A9, so the 8-unit name takes 9 bytes and its length field is 9.
    SetText(p->pages[0].name, kPageNameUnits, u"Sch\u00e9ma 1");
    SchematicObject c = Component(5, 1, -3, 7, 2, u"R1", u"4k7", 1);
    // A unit after the value's terminator. For components the writer keeps all 64 value units as
    // they are.
    c.value[63] = u'Z';
    Append(*p, c);
    Bytes expected;
    expected.Header(3);
    expected.b.insert(expected.b.end(), p->identifier, p->identifier + 16);
    expected.U32(2).U32(1).U32(1).U32(9).Raw("Sch\xc3\xa9ma 1");
    // nextObjectId 6 and one object; the component's base holds its position as both points.
    expected.U32(6).U32(1).Base(5, 1, 2, -3, 7, -3, 7);
    std::u16string value = u"4k7" + std::u16string(60, 0) + u"Z";
    expected.Extension(2, 1, u"R1", value);
    EXPECT_EQ(Write(*p), expected.b);
}

TEST(ProjectFile, SmallestFileIsVersion1WithoutPages) {
    Dir f;
    // Header, identifier, nextPageId 1 and zero pages: 8 + 16 + 4 + 4 = 32 bytes. Version 1 has no
    // object section, and the reader sets nextObjectId to 1.
    Bytes b = Bytes().Header(1).Identifier().U32(1).U32(0);
    ASSERT_EQ(b.b.size(), 32u);
    auto p = std::make_unique<Project>();
    ASSERT_TRUE(Read(f.Put(b.b), *p));
    EXPECT_EQ(p->pageCount, 0u);
    EXPECT_EQ(p->objectCount, 0u);
    EXPECT_EQ(p->nextObjectId, 1u);
    EXPECT_EQ(p->nextPageId, 1u);
}

TEST(ProjectFile, Version3ComponentReadWithExtension) {
    Dir f;
    // Symbol 4 and rotation 3 come straight from the first two words of the tail.
    Bytes b = V3Start().U32(2).U32(1).Base(1, 1, 2, 0, 0, 0, 0).Extension(4, 3, u"C1", u"100n");
    auto p = std::make_unique<Project>();
    ASSERT_TRUE(Read(f.Put(b.b), *p));
    EXPECT_EQ(p->objects[0].symbol, 4u);
    EXPECT_EQ(p->objects[0].rotation, 3u);
    EXPECT_EQ(std::u16string(p->objects[0].value), u"100n");
}

TEST(ProjectFile, Refusals) {
    struct Case {
        const char* name;
        Bytes bytes;
    };
    const std::string name128(128, 'a');
    const std::string name127(127, 'a');
    const Case cases[] = {
        {"empty file", Bytes()},
        {"magic followed by a nonzero byte",
         Bytes().Raw("KSCHMX").U8(1).U8(0).Identifier().U32(1).U32(0)},
        {"wrong magic",
         Bytes().Raw(std::string_view("KSCHN\0", 6)).U8(1).U8(0).Identifier().U32(1).U32(0)},
        {"version 0", Bytes().Header(0).Identifier().U32(1).U32(0)},
        {"version 4 without object and extension sections",
         Bytes().Header(4).Identifier().U32(1).U32(0)},
        {"reserved byte 1",
         Bytes().Raw(std::string_view("KSCHM\0", 6)).U8(1).U8(1).Identifier().U32(1).U32(0)},
        {"129 pages", Bytes().Header(1).Identifier().U32(200).U32(129)},
        {"name length 0", Bytes().Header(1).Identifier().U32(2).U32(1).U32(1).U32(0)},
        {"name length 512",
         Bytes().Header(1).Identifier().U32(2).U32(1).U32(1).U32(512).Raw(std::string(512, 'a'))},
        {"zero byte in a name",
         Bytes().Header(1).Identifier().U32(2).U32(1).Page(1, std::string_view("a\0b", 3))},
        {"invalid UTF-8", Bytes().Header(1).Identifier().U32(2).U32(1).Page(1, "a\xc3")},
        {"overlong UTF-8", Bytes().Header(1).Identifier().U32(2).U32(1).Page(1, "\xc0\xaf")},
        {"encoded surrogate", Bytes().Header(1).Identifier().U32(2).U32(1).Page(1, "\xed\xa0\x80")},
        {"name of 128 units", Bytes().Header(1).Identifier().U32(2).U32(1).Page(1, name128)},
        {"name of spaces", Bytes().Header(1).Identifier().U32(2).U32(1).Page(1, "   ")},
        {"zero identifier", Bytes().Header(1).Raw(std::string(16, '\0')).U32(1).U32(0)},
        {"repeated page ids",
         Bytes().Header(1).Identifier().U32(3).U32(2).Page(1, "A").Page(1, "B")},
        {"2049 objects", V3Start().U32(9999).U32(2049)},
        {"component in version 2", Bytes()
                                       .Header(2)
                                       .Identifier()
                                       .U32(2)
                                       .U32(1)
                                       .Page(1, "P")
                                       .U32(2)
                                       .U32(1)
                                       .Base(1, 1, 2, 0, 0, 0, 0)
                                       .Extension(0, 0, u"R1", u"")},
        {"object id not below nextObjectId", V3Start().U32(1).U32(1).Base(1, 1, 1, 0, 0, 0, 0)},
        {"references equal ignoring case", V3Start()
                                               .U32(3)
                                               .U32(2)
                                               .Base(1, 1, 2, 0, 0, 0, 0)
                                               .Extension(0, 0, u"R1", u"")
                                               .Base(2, 1, 2, 9, 0, 9, 0)
                                               .Extension(0, 0, u"r1", u"")},
        {"object on a missing page", V3Start().U32(2).U32(1).Base(1, 7, 1, 0, 0, 0, 0)},
        {"diagonal wire", V3Start().U32(2).U32(1).Base(1, 1, 0, 0, 0, 5, 5)},
        {"trailing byte", V3Start().U32(1).U32(0).U8(0)},
        {"version 1 with an object section",
         Bytes().Header(1).Identifier().U32(2).U32(1).Page(1, "P").U32(1).U32(0)},
    };
    // The fixtures must fail for the reason they name, so their good neighbours must pass.
    Dir f;
    // The good neighbours: a 127-unit name and an empty version 3 object section are accepted, so
    // the 128-unit name and the section cases fail for the reason they name.
    auto good = std::make_unique<Project>();
    ASSERT_TRUE(
        Read(f.Put(Bytes().Header(1).Identifier().U32(2).U32(1).Page(1, name127).b), *good));
    ASSERT_TRUE(Read(f.Put(V3Start().U32(1).U32(0).b), *good));

    auto keep = FullProject();
    for (const auto& c : cases) {
        // Each refusal is read into a copy of a full project, which must come back byte-identical
        // and with the fixed invalid-file message.
        auto p = std::make_unique<Project>(*keep);
        std::u16string m;
        EXPECT_FALSE(Read(f.Put(c.bytes.b), *p, &m)) << c.name;
        EXPECT_EQ(m, kInvalidFileMessage) << c.name;
        EXPECT_TRUE(SameBytes(*p, *keep)) << c.name;
    }
}

TEST(ProjectFile, EveryTruncationIsRefused) {
    auto p = NewProject(3);
    Append(*p, Wire(1, 1, 0, 0, 5, 0));
    Append(*p, Component(2, 2, 0, 0, 3, u"D1", u"1N4148"));
    Append(*p, Label(3, 3, 0, 0, u"VCC"));
    std::vector<uint8_t> bytes = Write(*p);
    ASSERT_EQ(bytes[6], 3);
    Dir f;
    auto target = FullProject();
    auto keep = std::make_unique<Project>(*target);
    // Every prefix, from empty to one byte short, is refused. The same target is used throughout
    // and must still equal its copy afterwards, and then the whole file reads.
    for (size_t n = 0; n < bytes.size(); ++n) {
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + long(n));
        ASSERT_FALSE(Read(f.Put(cut), *target)) << "length " << n;
    }
    EXPECT_TRUE(SameBytes(*target, *keep));
    ASSERT_TRUE(Read(f.Put(bytes), *target));
}

// Anything but a readable regular file names the system's reason, and nothing waits: a named
// pipe with no writer is refused at once.
TEST(ProjectFile, WhatCannotBeOpenedNamesTheSystemError) {
    TempDir dir;
    ASSERT_EQ(::mkdir(dir.File("folder.kschm").c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo(dir.File("pipe.kschm").c_str(), 0644), 0);
    // Each message holds errno and its text. A pipe and /dev/null both give system error 22
    // instead of being read.
    const std::pair<std::string, std::string> cases[] = {
        {dir.File("absent.kschm"),
         "Cannot open project (system error 2: No such file or directory)."},
        {dir.File("folder.kschm"), "Cannot open project (system error 21: Is a directory)."},
        {dir.File("pipe.kschm"), "Cannot open project (system error 22: Invalid argument)."},
        {"/dev/null", "Cannot open project (system error 22: Invalid argument)."},
    };
    for (const auto& [path, message] : cases) {
        auto p = NewProject();
        auto keep = std::make_unique<Project>(*p);
        std::u16string m;
        EXPECT_FALSE(Read(path, *p, &m)) << path;
        EXPECT_EQ(Narrow(m), message) << path;
        EXPECT_TRUE(SameBytes(*p, *keep));
    }
}

TEST(ProjectFile, MessageIsCutToCapacityAndOptional) {
    Dir f;
    // Version 9 with nothing after it: refused with the invalid-file message.
    std::string path = f.Put(Bytes().Header(9).b);
    auto p = NewProject();
    char16_t m[8];
    EXPECT_FALSE(ReadProjectFile(Wide(path).c_str(), *p, m, 8));
    // An 8-unit buffer keeps seven units of the message and a terminator.
    EXPECT_EQ(Message(m), u"Invalid");
    // A null buffer is allowed, and capacity 0 leaves the buffer unwritten.
    EXPECT_FALSE(ReadProjectFile(Wide(path).c_str(), *p, nullptr, 512));
    m[0] = u'x';
    EXPECT_FALSE(ReadProjectFile(Wide(path).c_str(), *p, m, 0));
    EXPECT_EQ(m[0], u'x');
}

TEST(ProjectFile, ReadFailureMidFileIsRefused) {
    SystemCallsGuard guard;
    std::vector<uint8_t> bytes = Write(*FullProject());
    Dir f;
    std::string path = f.Put(bytes);
    // Static so the captureless lambda can count calls; it is reset for each run of the test.
    static int reads;
    reads = 0;
    platform::Sys().read = [](int fd, void* buffer, size_t size) -> ssize_t {
        // The third read call fails with EIO. The reader reports this as an invalid file rather
        // than as a system error, and leaves the project as it was.
        if (++reads == 3) {
            errno = EIO;
            return -1;
        }
        return ::read(fd, buffer, size);
    };
    auto p = NewProject();
    auto keep = std::make_unique<Project>(*p);
    std::u16string m;
    EXPECT_FALSE(Read(path, *p, &m));
    EXPECT_EQ(m, kInvalidFileMessage);
    EXPECT_TRUE(SameBytes(*p, *keep));
}

TEST(ProjectFile, WriterRefusesUnpairedSurrogateInPageName) {
    auto p = NewProject();
    SetText(p->pages[0].name, kPageNameUnits, u"A\xD800");
    TempDir dir;
    int fd = ::open(dir.File("x").c_str(), O_WRONLY | O_CREAT, 0644);
    // Cleared first, so the check shows that the writer itself set EILSEQ for the lone surrogate.
    errno = 0;
    EXPECT_FALSE(WriteProjectData(fd, *p));
    EXPECT_EQ(errno, EILSEQ);
    ::close(fd);
}

}  // namespace
}  // namespace kes

namespace kes {
namespace {

// Every way a version 4 file can break its extension section, each appended to the same valid
// objects, and what is accepted at the limits. A refusal leaves the caller's project as it was.
TEST(ProjectFile, Version4Refusals) {
    // A section is a record count; each record then holds an object id, a field count and fields
    // of tag, length and bytes. Tags 1, 2 and 3 hold a part link, a SPICE model and the simulation
    // setup.
    const std::string link = Link("Yageo", "RC0603FR-0710KL");
    const std::string model = ".model D1 D\n";
    const std::string setup = EncodeSimulationSetup({});
    const std::string long128(128, 'a');
    // One record of one field.
    const auto one = [](uint32_t id, uint32_t tag, std::string_view bytes) {
        Bytes b;
        b.U32(1).U32(id).U32(1);
        return Field(b, tag, bytes);
    };
    const auto linkOn = [&](uint32_t id) { return one(id, 1, link); };
    // Record 1 with a model, tag 2, before a link, tag 1.
    Bytes twoFieldsDown = Bytes().U32(1).U32(1).U32(2);
    Field(Field(twoFieldsDown, 2, model), 1, link);
    Bytes twoFieldsSame = Bytes().U32(1).U32(1).U32(2);
    Field(Field(twoFieldsSame, 1, link), 1, link);
    // Records for ids 6 and then 1.
    Bytes recordsDown = Bytes().U32(2).U32(6).U32(1);
    Field(Field(recordsDown, 1, link).U32(1).U32(1), 1, link);
    // Two records, both for id 1.
    Bytes recordsSame = Bytes().U32(2).U32(1).U32(1);
    Field(Field(recordsSame, 1, link).U32(1).U32(1), 2, model);
    // A length one past the bytes that follow.
    Bytes pastTheEnd = Bytes().U32(1).U32(1).U32(1).U32(1).U32(uint32_t(link.size() + 1)).Raw(link);
    Bytes aboveLimit = Bytes().U32(1).U32(1).U32(1).U32(2).U32(uint32_t(kMaxFieldBytes + 1));
    aboveLimit.Raw(std::string(kMaxFieldBytes + 1, 'a'));
    // Eight records, ids 0 to 7, while only the project and six objects can carry fields.
    Bytes tooManyRecords = Bytes().U32(8);  // more than the six objects and the project
    for (uint32_t id = 0; id < 8; ++id) {
        Field(tooManyRecords.U32(id).U32(1), 1, link);
    }
    Bytes trailing = linkOn(1);
    trailing.U8(0);

    struct Case {
        const char* name;
        Bytes bytes;  // the extension section, after WithObjects(4)
    };
    // The accepted shape, taken together: at least one record, ids rising with no repeats, one to
    // three fields per record with tags rising, links and models only on components, and the setup
    // only on id 0. Link texts must be well-formed UTF-8 with no control or delete characters,
    // within kPartLinkTextBytes, and the part number must not be empty.
    const Case cases[] = {
        {"zero records", Bytes().U32(0)},
        {"no section at all", Bytes()},
        {"a record with zero fields", Bytes().U32(1).U32(1).U32(0)},
        {"a record with four fields", Bytes().U32(1).U32(1).U32(4)},
        {"more records than objects and project", tooManyRecords},
        {"records not ascending", recordsDown},
        {"a repeated object id", recordsSame},
        {"tags not ascending", twoFieldsDown},
        {"a repeated tag", twoFieldsSame},
        {"tag 0", one(1, 0, "")},
        {"an unknown tag", one(1, 4, link)},
        {"a length past the end", pastTheEnd},
        {"a length above the limit", aboveLimit},
        {"a model above its limit", one(1, 2, std::string(kMaxSpiceModelBytes + 1, 'a'))},
        {"a link on a wire", linkOn(2)},
        {"a link on a label", linkOn(3)},
        {"a link on a junction", linkOn(4)},
        {"a link on a bus", linkOn(5)},
        {"a link on an unused id below nextObjectId", linkOn(7)},
        {"a link on an id at nextObjectId", linkOn(9)},
        {"a setup on a component", one(1, 3, setup)},
        {"a link on the project", one(0, 1, link)},
        {"a model on the project", one(0, 2, model)},
        {"an overlong form", one(1, 1, Link("Y", "\xc0\xaf"))},
        {"an encoded surrogate", one(1, 1, Link("\xed\xa0\x80", "X"))},
        {"a cut-off sequence", one(1, 1, Link("Y", "ab\xe2\x82"))},
        {"a cut-off sequence before the next text", one(1, 1, Link("\xe2\x82", "X"))},
        {"a control character", one(1, 1, Link("Y", "a\tb"))},
        {"a delete character", one(1, 1, Link("Y\x7f", "X"))},
        {"an empty part number", one(1, 1, Link("Yageo", ""))},
        {"a manufacturer of 128 bytes", one(1, 1, Link(long128, "X"))},
        {"a part number of 128 bytes", one(1, 1, Link("Y", long128))},
        {"a text length beyond the field", one(1, 1, LinkText("Y") + LinkText("X").substr(0, 4))},
        {"bytes after the link inside its field", one(1, 1, link + "x")},
        {"a setup of the wrong size", one(0, 3, setup + "x")},
        {"a setup out of range", one(0, 3, EncodeSimulationSetup({Analysis::Transient, 2, 1}))},
        {"an empty model", one(1, 2, "")},
        {"a model with a control character", one(1, 2, ".model D1 D\x01")},
        {"trailing bytes after the section", trailing},
    };
    Dir f;
    auto read = std::make_unique<Project>();
    // The good neighbours: the same objects with a link, a model and a setup are accepted.
    Bytes good = WithObjects(4).U32(2).U32(0).U32(1);
    Field(good, 3, setup).U32(1).U32(2);
    Field(Field(good, 1, link), 2, model);
    unsigned version = 0;
    // This form of ReadProjectFile also reports the file's version; no message buffer is given
    // here.
    ASSERT_TRUE(ReadProjectFile(Wide(f.Put(good.b)).c_str(), *read, nullptr, 0, &version));
    EXPECT_EQ(version, 4u);
    EXPECT_EQ(PartLinkText(*GetPartLink(*read, 1)), "Yageo RC0603FR-0710KL");
    EXPECT_EQ(FieldGet(*read, 1, FieldTag::SpiceModel), model);
    // Writing what was read gives the same bytes back.
    EXPECT_EQ(Write(*read), good.b);
    // The objects alone read as version 3, so each case below fails on its section only.
    ASSERT_TRUE(Read(f.Put(WithObjects(3).b), *read));

    // The same objects as version 3 with a section appended, and as a version 5 file.
    Bytes v3Appended = WithObjects(3);
    // A section after a version 3 file counts as trailing bytes, and a version 5 header is refused
    // even with a valid body.
    const Bytes section = linkOn(1);
    v3Appended.b.insert(v3Appended.b.end(), section.b.begin(), section.b.end());
    Bytes v5 = good;
    v5.b[6] = 5;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files = {
        {"a version 3 file with a section appended", v3Appended.b},
        {"a version 5 header", v5.b},
    };
    for (const Case& c : cases) {
        Bytes b = WithObjects(4);
        b.b.insert(b.b.end(), c.bytes.b.begin(), c.bytes.b.end());
        files.emplace_back(c.name, b.b);
    }
    auto keep = FullProject();
    const std::string text = link;
    // The caller's project carries a link on object 3, so a refusal must leave its fields
    // unchanged as well.
    ASSERT_TRUE(FieldSet(*keep, 3, FieldTag::PartLink, text));  // the caller's own link stays
    for (const auto& [name, bytes] : files) {
        auto p = std::make_unique<Project>(*keep);
        std::u16string m;
        EXPECT_FALSE(Read(f.Put(bytes), *p, &m)) << name;
        EXPECT_EQ(m, kInvalidFileMessage) << name;
        EXPECT_TRUE(SameBytes(*p, *keep)) << name;
    }
}

TEST(ProjectFile, Version4AcceptsTextsAndModelsAtTheirLimits) {
    // 127 bytes, the last character of two bytes ending exactly at the limit.
    std::string manufacturer;
    // Adds é while two more bytes fit. With kPartLinkTextBytes at 127, 63 of them reach 126 bytes,
    // and the x makes 127.
    while (manufacturer.size() + 2 <= kPartLinkTextBytes) {
        manufacturer += "\xc3\xa9";
    }
    manufacturer += 'x';
    ASSERT_EQ(manufacturer.size(), kPartLinkTextBytes);
    const std::string partNumber(kPartLinkTextBytes, 'P');
    // A model exactly kMaxSpiceModelBytes long that ends in a newline, which is allowed where \x01
    // is not.
    const std::string model = std::string(kMaxSpiceModelBytes - 1, 'm') + "\n";
    // Two records: component 1 with a link and a model, then component 6 with a link whose
    // manufacturer is empty.
    Bytes b = WithObjects(4).U32(2).U32(1).U32(2);
    Field(Field(b, 1, Link(manufacturer, partNumber)), 2, model).U32(6).U32(1);
    Field(b, 1, Link("", "X"));
    Dir f;
    auto p = std::make_unique<Project>();
    std::u16string m;
    ASSERT_TRUE(Read(f.Put(b.b), *p, &m)) << Narrow(m);
    EXPECT_EQ(GetPartLink(*p, 1)->manufacturer, manufacturer);
    EXPECT_EQ(GetPartLink(*p, 1)->partNumber, partNumber);
    EXPECT_EQ(FieldGet(*p, 1, FieldTag::SpiceModel)->size(), kMaxSpiceModelBytes);
    EXPECT_EQ(GetPartLink(*p, 6)->manufacturer, "");
    // With no manufacturer, the joined text is the part number alone.
    EXPECT_EQ(PartLinkText(*GetPartLink(*p, 6)), "X");
    EXPECT_EQ(Write(*p), b.b);
}

// A full project with a link of the longest texts on every component and the setup: the file
// holds them all, reads back equal, and a cut anywhere in the section is refused.
TEST(ProjectFile, FullProjectWithLinksRoundTripsAndEveryCutIsRefused) {
    auto p = FullProject();
    uint32_t links = 0;
    // Every component gets a link of the longest texts, with the part number led by the object's
    // index so that each one differs.
    for (uint32_t i = 0; i < p->objectCount; ++i) {
        if (IsKind(p->objects[i], ObjectKind::Component)) {
            const std::string number = std::to_string(i);
            const PartLink link{std::string(kPartLinkTextBytes, 'M'),
                                number + std::string(kPartLinkTextBytes - number.size(), 'N')};
            ASSERT_TRUE(FieldSet(*p, p->objects[i].id, FieldTag::PartLink, EncodePartLink(link)));
            ++links;
        }
    }
    ASSERT_TRUE(
        FieldSet(*p, kProjectFieldsId, FieldTag::SimulationSetup, EncodeSimulationSetup({})));
    ASSERT_TRUE(ValidateProject(*p));
    // FullProject holds kMaxObjects / 5 + 1 components, each now linked.
    EXPECT_EQ(links, kMaxObjects / 5 + 1);
    ExpectRoundTrip(*p, 4);

    const std::vector<uint8_t> bytes = Write(*p);
    // The same objects written without fields make a version 3 file; its length is where the
    // section begins in the version 4 bytes.
    const std::vector<uint8_t> plain = Write(*Normalised(*FullProject()));
    ASSERT_EQ(plain[6], 3);
    Dir f;
    auto target = NewProject();
    const auto keep = std::make_unique<Project>(*target);
    // Every cut inside the section, and at its start: the version 3 part alone is no version 4.
    for (size_t n = plain.size(); n < bytes.size(); n += (n < plain.size() + 64 ? 1 : 97)) {
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + long(n));
        ASSERT_FALSE(Read(f.Put(cut), *target)) << "length " << n;
    }
    EXPECT_TRUE(SameBytes(*target, *keep));
}

// The whole pages from at on for size bytes that hold memory (or map the zero page, as a read
// does).
size_t ResidentPages(const uint8_t* at, size_t size) {
    const uintptr_t page = uintptr_t(::sysconf(_SC_PAGESIZE));
    // With 4096-byte pages, at 0x1010 and size 0x3000 give from 0x2000 and to 0x4000. Two whole
    // pages are checked; the partial pages at each end are left out.
    const uintptr_t from = (reinterpret_cast<uintptr_t>(at) + page - 1) / page * page;
    const uintptr_t to = (reinterpret_cast<uintptr_t>(at) + size) / page * page;
    if (to <= from) {
        return 0;
    }
    std::vector<unsigned char> resident((to - from) / page);
    // mincore sets bit 0 of each entry for a page that is in memory.
    EXPECT_EQ(::mincore(reinterpret_cast<void*>(from), to - from, resident.data()), 0);
    return size_t(
        std::count_if(resident.begin(), resident.end(), [](unsigned char r) { return r & 1; }));
}

// The save reads its file back into a blank record: only what the project holds is written, and
// the field block's room after its fields is neither cleared nor read, even by the validation,
// so it takes no memory. A record given back is blank again for the next reader, without the
// pages its fields took.
TEST(ProjectFile, ReadingIntoABlankRecordTouchesOnlyWhatTheProjectHolds) {
    Dir f;
    char16_t m[512];
    auto linked = FullProject();
    for (uint32_t i = 0; i < linked->objectCount; ++i) {
        if (IsKind(linked->objects[i], ObjectKind::Component)) {
            const PartLink link{std::string(kPartLinkTextBytes, 'M'), std::to_string(i)};
            ASSERT_TRUE(
                FieldSet(*linked, linked->objects[i].id, FieldTag::PartLink, EncodePartLink(link)));
        }
    }
    {
        // A first read with a link on every component shows that the count does see the pages a
        // filled section takes.
        BlankProject blank = NewBlankProject();
        ASSERT_NE(blank, nullptr);
        ASSERT_TRUE(ReadProjectFileIntoBlank(Wide(f.Put(Write(*linked))).c_str(), *blank, m, 512))
            << Narrow(m);
        ASSERT_GT(ResidentPages(blank->extension, blank->extensionUsed), 10u);
    }

    auto p = FullProject();
    ASSERT_TRUE(
        FieldSet(*p, kProjectFieldsId, FieldTag::SimulationSetup, EncodeSimulationSetup({})));
    const std::string path = f.Put(Write(*p));
    BlankProject blank = NewBlankProject();
    ASSERT_NE(blank, nullptr);
    // A new blank record is all zero up to its extension block, and none of that block's pages are
    // in memory yet.
    const auto* bytes = reinterpret_cast<const uint8_t*>(blank.get());
    EXPECT_TRUE(
        std::all_of(bytes, bytes + offsetof(Project, extension), [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(ResidentPages(blank->extension, kExtensionBytes), 0u);
    ASSERT_TRUE(ReadProjectFileIntoBlank(Wide(path).c_str(), *blank, m, 512)) << Narrow(m);
    ASSERT_TRUE(ValidateProject(*blank));
    // After the read and the validation, the room behind the used bytes must still hold no pages.
    const size_t room = kExtensionBytes - blank->extensionUsed;
    EXPECT_EQ(ResidentPages(blank->extension + blank->extensionUsed, room), 0u)
        << "pages of the unused room were cleared or read";

    auto back = std::make_unique<Project>();
    ASSERT_TRUE(Read(path, *back));
    // Reading the same file the ordinary way gives the same bytes as the blank record.
    EXPECT_TRUE(SameBytes(*blank, *back));
}

}  // namespace
}  // namespace kes
