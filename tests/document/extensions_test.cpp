// Extension fields through the history and the project file: part links and the simulation
// setup are edits like any other, survive the deletion of their component for its undo, and
// reach the file only while their component is in the project.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/extensions.h"
#include "document/history.h"
#include "document/part_link.h"
#include "document/project_file.h"
#include "document/simulation_setup.h"
#include "support/fixtures.h"

namespace kes {
namespace {

using namespace kes::test;

struct History : EditHistory {
    History() : EditHistory{} {}
    ~History() { HistoryReset(*this); }
};

std::vector<uint8_t> Written(const Project& project) {
    TempDir dir;
    const std::string path = dir.File("w.kschm");
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_GE(fd, 0);
    EXPECT_TRUE(WriteProjectData(fd, project));
    ::close(fd);
    return ReadBytes(path);
}

std::unique_ptr<Project> ReadBack(const std::vector<uint8_t>& bytes, unsigned& version) {
    TempDir dir;
    const std::string path = dir.File("r.kschm");
    WriteBytes(path, bytes);
    auto p = std::make_unique<Project>();
    char16_t m[256];
    EXPECT_TRUE(ReadProjectFile(Wide(path).c_str(), *p, m, 256, &version)) << Narrow(m);
    return p;
}

const PartLink kLink{"Yageo", "RC0603FR-0710KL"};

// A page with R1 (id 1) and a wire (id 2).
std::unique_ptr<Project> Circuit() {
    auto p = NewProject();
    Append(*p, Component(1, 1, 10, 10, 0, u"R1", u"10k"));
    Append(*p, Wire(2, 1, 0, 0, 5, 0));
    return p;
}

TEST(Extensions, LinkEditsAreUndoneAndRedone) {
    auto p = Circuit();
    const auto before = std::make_unique<Project>(*p);
    History h;
    const std::string link = EncodePartLink(kLink);
    const std::string_view bytes = link;
    ASSERT_TRUE(CommitFieldEdit(*p, h, 1, FieldTag::PartLink, &bytes));
    ASSERT_TRUE(GetPartLink(*p, 1));
    EXPECT_EQ(PartLinkText(*GetPartLink(*p, 1)), "Yageo RC0603FR-0710KL");
    // The same value again is no edit; a link on a wire or on the project is refused.
    EXPECT_FALSE(CommitFieldEdit(*p, h, 1, FieldTag::PartLink, &bytes));
    EXPECT_FALSE(CommitFieldEdit(*p, h, 2, FieldTag::PartLink, &bytes));
    EXPECT_FALSE(CommitFieldEdit(*p, h, kProjectFieldsId, FieldTag::PartLink, &bytes));
    EXPECT_EQ(h.count, 1u);

    ASSERT_TRUE(HistoryUndo(*p, h));
    EXPECT_TRUE(SameBytes(*p, *before));
    ASSERT_TRUE(HistoryRedo(*p, h));
    ASSERT_TRUE(CommitFieldEdit(*p, h, 1, FieldTag::PartLink, nullptr));  // Clear
    EXPECT_FALSE(GetPartLink(*p, 1));
    ASSERT_TRUE(HistoryUndo(*p, h));
    EXPECT_EQ(GetPartLink(*p, 1)->partNumber, "RC0603FR-0710KL");
    EXPECT_TRUE(ValidateProject(*p));
}

TEST(Extensions, GroupAddsAComponentWithItsLinkAsOneStepOrNothing) {
    auto p = Circuit();
    p->nextObjectId = 10;  // ids are never given twice, so an undone add keeps it where it is
    const auto before = std::make_unique<Project>(*p);
    History h;
    const std::string link = EncodePartLink(kLink);
    const std::string_view bytes = link;
    SchematicObject r2 = Component(3, 1, 20, 10, 0, u"R2", u"10k");
    EditTransaction* parts[] = {MakeAddRemove(1, &r2, 1),
                                MakeFieldEdit(*p, 3, FieldTag::PartLink, &bytes)};
    ASSERT_TRUE(CommitGroup(*p, h, parts, 2));
    EXPECT_EQ(p->objectCount, 3u);
    EXPECT_TRUE(GetPartLink(*p, 3));
    ASSERT_TRUE(HistoryUndo(*p, h));
    EXPECT_TRUE(SameBytes(*p, *before));
    ASSERT_TRUE(HistoryRedo(*p, h));
    EXPECT_TRUE(GetPartLink(*p, 3));

    // A group whose last part cannot apply (a link on the wire) leaves nothing behind.
    const auto after = std::make_unique<Project>(*p);
    SchematicObject r3 = Component(4, 1, 30, 10, 0, u"R3");
    EditTransaction* failing[] = {MakeAddRemove(1, &r3, 1),
                                  MakeFieldEdit(*p, 4, FieldTag::PartLink, &bytes),
                                  MakeFieldEdit(*p, 2, FieldTag::PartLink, &bytes)};
    EXPECT_FALSE(CommitGroup(*p, h, failing, 3));
    EXPECT_TRUE(SameBytes(*p, *after));
    EXPECT_EQ(h.count, 1u);
}

TEST(Extensions, FileKeepsVersion3WithoutFieldsAndRoundTripsVersion4) {
    auto p = Circuit();
    const std::vector<uint8_t> plain = Written(*p);
    ASSERT_GT(plain.size(), 7u);
    EXPECT_EQ(plain[6], 3);

    History h;
    const std::string link = EncodePartLink(kLink);
    const std::string_view linkBytes = link;
    SimulationSetup setup;
    setup.analysis = Analysis::Transient;
    setup.tranStep = 1e-5;
    const std::string setupText = EncodeSimulationSetup(setup);
    const std::string_view setupBytes = setupText;
    ASSERT_TRUE(CommitFieldEdit(*p, h, 1, FieldTag::PartLink, &linkBytes));
    ASSERT_TRUE(CommitFieldEdit(*p, h, kProjectFieldsId, FieldTag::SimulationSetup, &setupBytes));
    const std::vector<uint8_t> linked = Written(*p);
    EXPECT_EQ(linked[6], 4);
    unsigned version = 0;
    auto back = ReadBack(linked, version);
    EXPECT_EQ(version, 4u);
    EXPECT_TRUE(SameBytes(*back, *p));
    EXPECT_EQ(GetSimulationSetup(*back).tranStep, 1e-5);
    EXPECT_EQ(Written(*back), linked);

    // Deleting the linked component keeps its link for the undo, but not in the file.
    SchematicObject r1 = p->objects[0];
    ASSERT_TRUE(CommitAddRemove(*p, h, 0, &r1, 1));
    ASSERT_TRUE(CommitFieldEdit(*p, h, kProjectFieldsId, FieldTag::SimulationSetup, nullptr));
    EXPECT_FALSE(GetPartLink(*p, 1));
    EXPECT_TRUE(ValidateProject(*p));
    EXPECT_EQ(Written(*p)[6], 2);  // only the wire is left: the oldest version that holds it
    ASSERT_TRUE(HistoryUndo(*p, h));
    ASSERT_TRUE(HistoryUndo(*p, h));
    EXPECT_EQ(GetPartLink(*p, 1)->manufacturer, "Yageo");
    EXPECT_EQ(Written(*p)[6], 4);
}

TEST(Extensions, BlockRefusesWhatDoesNotFitAndChangesNothing) {
    auto p = Circuit();
    const std::string big(kMaxFieldBytes, 'x');
    uint32_t id = 100;
    p->nextObjectId = 100000;
    while (FieldSet(*p, id, FieldTag::SpiceModel, big)) {
        ++id;
    }
    const auto full = std::make_unique<Project>(*p);
    EXPECT_FALSE(FieldSet(*p, 1, FieldTag::SpiceModel, big));
    EXPECT_FALSE(FieldSet(*p, 1, FieldTag::SpiceModel, std::string(kMaxFieldBytes + 1, 'x')));
    EXPECT_TRUE(SameBytes(*p, *full));
    EXPECT_GT(p->extensionUsed, kExtensionBytes - kMaxFieldBytes - kFieldEntryHeader);
}

TEST(Extensions, ValuesThatAreNotWellFormedAreRefused) {
    struct Case {
        FieldTag tag;
        std::string bytes;
    };
    std::string longText(kPartLinkTextBytes + 1, 'a');
    const Case cases[] = {
        {FieldTag::PartLink, EncodePartLink({"Yageo", ""})},
        {FieldTag::PartLink, EncodePartLink({longText, "X"})},
        {FieldTag::PartLink, EncodePartLink({"Y", "\xC3"})},
        {FieldTag::PartLink, EncodePartLink({"Y", "a\nb"})},
        {FieldTag::PartLink, EncodePartLink(kLink) + "x"},
        {FieldTag::PartLink, EncodePartLink(kLink).substr(0, 10)},
        {FieldTag::SpiceModel, ""},
        {FieldTag::SpiceModel, std::string(kMaxSpiceModelBytes + 1, 'a')},
        {FieldTag::SpiceModel, ".model D1 D\x01"},
        {FieldTag::SimulationSetup, EncodeSimulationSetup({}) + "x"},
        {FieldTag::SimulationSetup, EncodeSimulationSetup({Analysis::Transient, 2, 1})},
        {FieldTag::SimulationSetup, EncodeSimulationSetup({Analysis::AcSweep, 1, 1, 0, 1, 10})},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(ValidateFieldBytes(c.tag, c.bytes))
            << static_cast<int>(c.tag) << " " << c.bytes.size();
    }
    EXPECT_TRUE(ValidateFieldBytes(FieldTag::PartLink, EncodePartLink({"", "X"})));
    EXPECT_TRUE(ValidateFieldBytes(FieldTag::SpiceModel, ".model D1 D(Is=1e-14)\n"));
}

}  // namespace
}  // namespace kes

namespace kes {
namespace {

// Fields of deleted components go once no step of the history can bring the component back,
// so cutting and pasting linked parts all day never fills the block.
TEST(Extensions, FieldsNoStepCanBringBackAreDropped) {
    auto p = test::NewProject();
    History h;
    const std::string model = ".model D1 D(Is=1e-14) " + std::string(kMaxSpiceModelBytes - 40, '*');
    const std::string_view bytes = model;
    // 40 components with long models fill more than half of the block.
    for (uint32_t id = 1; id <= 40; ++id) {
        test::Append(*p, test::Component(id, 1, int32_t(id) * 10, 0, 0,
                                         u"R" + std::u16string(1, char16_t(u'A' + id % 26)) +
                                             std::u16string(1, char16_t(u'0' + id / 26))));
        ASSERT_TRUE(CommitFieldEdit(*p, h, id, FieldTag::SpiceModel, &bytes));
    }
    ASSERT_GT(p->extensionUsed, kExtensionBytes / 2);
    std::vector<SchematicObject> all(p->objects, p->objects + 40);
    ASSERT_TRUE(CommitAddRemove(*p, h, 0, all.data(), 40));
    // While the deletion can be undone, the models stay.
    EXPECT_GT(p->extensionUsed, kExtensionBytes / 2);
    ASSERT_TRUE(HistoryUndo(*p, h));
    EXPECT_TRUE(FieldGet(*p, 7, FieldTag::SpiceModel));
    ASSERT_TRUE(HistoryRedo(*p, h));
    // Once every step that names them has left the history, they are gone.
    for (uint32_t i = 0; i < kHistorySteps; ++i) {
        SchematicObject w = test::Wire(100 + i, 1, 0, int32_t(i) + 1, 5, int32_t(i) + 1);
        ASSERT_TRUE(CommitAddRemove(*p, h, 1, &w, 1));
    }
    EXPECT_EQ(p->extensionUsed, 0u);
    EXPECT_TRUE(ValidateProject(*p));
}

// Every page window keeps a history of its own: a commit in one must not drop the link of a
// component that another's undo brings back, and leaving the ring (a window closing) must leave
// the others asked.
TEST(Extensions, FieldsStayWhileAnyHistoryOfTheRingNamesTheComponent) {
    auto p = test::NewProject(2);
    History a, b, c;
    HistoryJoin(b, a);
    HistoryJoin(c, b);
    HistoryJoin(c, a);  // already there: nothing changes
    ASSERT_EQ(a.nextSharing->nextSharing->nextSharing, &a);
    const std::string link = EncodePartLink({"Yageo", "RC0603FR-0710KL"});
    const std::string_view linkBytes = link;
    test::Append(*p, test::Component(1, 2, 0, 0, 0, u"R1"));
    ASSERT_TRUE(CommitFieldEdit(*p, b, 1, FieldTag::PartLink, &linkBytes));
    SchematicObject linked = p->objects[0];
    ASSERT_TRUE(CommitAddRemove(*p, b, 0, &linked, 1));
    // Editing in a fills the block over half: b can still bring R1 back, so its link stays.
    const std::string model = ".model D1 D(Is=1e-14) " + std::string(kMaxSpiceModelBytes - 40, '*');
    const std::string_view modelBytes = model;
    for (uint32_t id = 10; id < 50; ++id) {
        test::Append(*p, test::Component(id, 1, int32_t(id) * 10, 0, 0,
                                         u"C" + std::u16string(1, char16_t(u'A' + id % 26)) +
                                             std::u16string(1, char16_t(u'0' + id / 26))));
        ASSERT_TRUE(CommitFieldEdit(*p, a, id, FieldTag::SpiceModel, &modelBytes));
    }
    ASSERT_GT(p->extensionUsed, kExtensionBytes / 2);
    ASSERT_TRUE(HistoryUndo(*p, b));
    const std::optional<PartLink> back = GetPartLink(*p, 1);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->partNumber, "RC0603FR-0710KL");
    // Once b goes (its window closed), nothing names R1 after its deletion, and a's next commit
    // tidies its link away; a and c stay in a ring of their own.
    ASSERT_TRUE(HistoryRedo(*p, b));
    HistoryReset(b);
    EXPECT_EQ(b.nextSharing, nullptr);
    ASSERT_EQ(a.nextSharing, &c);
    ASSERT_EQ(c.nextSharing, &a);
    SchematicObject w = test::Wire(60, 1, 0, 1, 5, 1);
    ASSERT_TRUE(CommitAddRemove(*p, c, 1, &w, 1));
    EXPECT_FALSE(FieldGetStored(*p, 1, FieldTag::PartLink).has_value());
    HistoryLeave(c);
    EXPECT_EQ(a.nextSharing, nullptr);
    EXPECT_TRUE(ValidateProject(*p));
}

}  // namespace
}  // namespace kes
