// Design > Bill of Materials in the frame, with the file chosen through the scripted dialogs and
// the build's starter catalogue as the parts database.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/commands.h"
#include "app/fake_frame_window.h"
#include "app/frame.h"
#include "document/extensions.h"
#include "document/part_link.h"
#include "support/fixtures.h"
#include "support/scripted_dialogs.h"
#include "symbols/symbol_catalog.h"

namespace kes {
namespace {

using namespace kes::test;

struct BomCommand : ::testing::Test {
    FakeFrameWindow window;
    ScriptedDialogs dialogs;
    std::unique_ptr<Frame> frame;
    TempDir dir;

    void SetUp() override {
        ::setenv("KESTRINE_ISQL_HOME", (BinDir() + "/../isqldbhome").c_str(), 1);
        frame = std::make_unique<Frame>(window, dialogs);
        // The project is read through frame->state() only after Start, so the components below go
        // into the project the frame itself holds.
        frame->Start();
        Project& p = frame->state().project;
        Append(p, Component(1, 1, 0, 0, kOpAmp, u"U1", u"LM741"));
        Append(p, Component(2, 1, 20, 0, kResistor, u"R2", u"10k"));
        Append(p, Component(3, 1, 40, 0, kResistor, u"R1", u"10k"));
        // The value "=1+1" is one a spreadsheet would run, so the bill must write it with a
        // leading apostrophe.
        Append(p, Component(4, 1, 60, 0, kCapacitor, u"C1", u"=1+1"));
        // PWR1 is a supply symbol with no link: it is not listed, so the bill counts four
        // components, not five.
        Append(p, Component(5, 1, 80, 0, kVcc, u"PWR1", u"VCC"));
        // Only U1, R2 and R1 get links; C1 stays unlinked and is the one "without a part" in every
        // status below.
        for (auto [id, maker, number] : {std::tuple{1u, "Texas Instruments", "LM741CN"},
                                         std::tuple{2u, "Yageo", "RC0603FR-0710KL"},
                                         std::tuple{3u, "Yageo", "RC0603FR-0710KL"}})
            EXPECT_TRUE(FieldSet(p, id, FieldTag::PartLink, EncodePartLink({maker, number})));
    }
    void TearDown() override {
        // Page windows are destroyed newest first, and while the frame still exists, because
        // frame.reset() comes after this loop.
        while (!window.windows.empty())
            window.DestroyPageWindow(window.windows.back().get());
        frame.reset();
        ::unsetenv("KESTRINE_ISQL_HOME");
    }
    // Queues one answer for the next write dialog: the file in the temporary folder and the index
    // of the filter picked, where 0 is CSV and 1 is JSON, as the check of the filters shows. When
    // the queue is empty the dialog is cancelled.
    void Choose(const std::string& name, size_t filter) {
        dialogs.writeChoices.push_back({FileChoice::Chosen, Wide(dir.File(name)), filter});
    }
};

TEST_F(BomCommand, WritesTheChosenFileAndSumsUpTheWarnings) {
    // The Design menu offers it right after Create Netlist.
    const MenuPopup* found = nullptr;
    for (const MenuPopup& popup : MenuBar())
        if (std::u16string_view(popup.label) == u"&Design")
            found = &popup;
    ASSERT_NE(found, nullptr);
    const MenuPopup& design = *found;
    ASSERT_GE(design.items.size(), 3u);
    EXPECT_EQ(std::u16string_view(design.items[1].label), u"Create &Netlist");
    EXPECT_EQ(design.items[2].id, cmd::kBillOfMaterials);
    EXPECT_EQ(std::u16string_view(design.items[2].label), u"Bill of &Materials...");
    EXPECT_TRUE(window.enabled[cmd::kBillOfMaterials]);

    // Before the database is connected the bill is written all the same, its columns empty.
    Choose("bom.csv", 0);
    frame->OnCommand(cmd::kBillOfMaterials);
    // U1 is item 2 because C1 sorts first. Its three database columns (package, lifecycle,
    // description) stay empty since no database is connected yet.
    EXPECT_NE(ReadText(dir.File("bom.csv"))
                  .find("\r\n2,1,U1,LM741,Op amp,Texas Instruments,LM741CN,,,\r\n"),
              std::string::npos);
    // There are 3 lines (C1, U1 and R1 with R2) holding 4 components. No nrnd warning appears,
    // because links are not checked without the database.
    EXPECT_TRUE(window.status.starts_with(
        u"Bill of materials written: 3 lines, 4 components; warnings: 1 without a part, parts "
        u"database not read | "))
        << Narrow(window.status);

    ASSERT_EQ(frame->ConnectPartsDatabase(), u"Ready - Parts database connected");
    Choose("bom.csv", 1);  // the name's extension wins over the filter
    frame->OnCommand(cmd::kBillOfMaterials);
    // The second write replaces the file whole. R2 was added before R1, but the references sort to
    // "R1, R2", and they are quoted because they hold a comma.
    EXPECT_EQ(ReadText(dir.File("bom.csv")),
              "Item,Quantity,References,Value,Symbol,Manufacturer,Part Number,Package,Lifecycle,"
              "Description\r\n"
              "1,1,C1,'=1+1,Capacitor,,,,,\r\n"
              "2,1,U1,LM741,Op amp,Texas Instruments,LM741CN,DIP-8,nrnd,General purpose op amp\r\n"
              "3,2,\"R1, R2\",10k,Resistor,Yageo,RC0603FR-0710KL,0603,active,Resistor 10k 1% "
              "0603\r\n");
    // Now U1's nrnd lifecycle counts as a warning beside the unlinked C1.
    EXPECT_TRUE(window.status.starts_with(
        u"Bill of materials written: 3 lines, 4 components; warnings: 1 nrnd, eol or obsolete, "
        u"1 without a part | Schematic Page 1 | "))
        << Narrow(window.status);
    EXPECT_TRUE(dialogs.messages.empty());  // warnings are no message box
    ASSERT_EQ(dialogs.writeDialogs.size(), 2u);
    EXPECT_EQ(dialogs.writeDialogs[0].caption, u"Bill of Materials");
    EXPECT_EQ(dialogs.writeDialogs[0].filters,
              (std::vector<std::u16string>{u"CSV file (*.csv)", u"JSON file (*.json)"}));
    // The project was never saved, so the suggested name is "Untitled.csv". The next test shows
    // the name taken from a saved project.
    EXPECT_EQ(dialogs.writeDialogs[0].suggestion, u"Untitled.csv");

    // JSON by the filter where the name says nothing.
    Choose("bom.txt", 1);
    frame->OnCommand(cmd::kBillOfMaterials);
    EXPECT_EQ(ReadText(dir.File("bom.txt")).substr(0, 12), "{\"lines\": [\n");

    // Cancel writes nothing and says nothing; without a project there is nothing to write.
    frame->OnCommand(cmd::kBillOfMaterials);
    EXPECT_TRUE(dialogs.messages.empty());
    // The cancelled fourth command left no file of its own.
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"bom.csv", "bom.txt"}));
    frame->CloseProject();
    // Closing the project disables the command, since there is nothing to write.
    EXPECT_FALSE(window.enabled[cmd::kBillOfMaterials]);
}

// Never over the open project's file; a failure names the file and the cause and leaves the
// files as they were.
TEST_F(BomCommand, AFailedWriteNamesTheFileAndChangesNothing) {
    // Saving first gives the project a file, so that file can be offered as the bill's target and
    // must be refused.
    dialogs.saveChoices = {ChooseFile(dir.File("p.kschm"))};
    ASSERT_TRUE(frame->SaveProjectCommand(false));
    const std::vector<uint8_t> project = ReadBytes(dir.File("p.kschm"));
    // Two failures: over the open project's own file, and into a folder that does not exist.
    for (const char* name : {"p.kschm", "missing/b.csv"}) {
        dialogs.messages.clear();
        Choose(name, 0);
        frame->OnCommand(cmd::kBillOfMaterials);
        ASSERT_EQ(dialogs.messages.size(), 1u) << name;
        EXPECT_EQ(dialogs.messages[0].caption, u"Bill of Materials");
        EXPECT_EQ(dialogs.messages[0].icon, MessageIcon::Error);
        // The message names the full path twice, and the cause follows the final colon.
        EXPECT_TRUE(dialogs.messages[0].text.starts_with(
            u"The bill of materials could not be written to \"" + Wide(dir.File(name)) +
            u"\".\n\nCannot write " + Wide(dir.File(name)) + u": "))
            << Narrow(dialogs.messages[0].text);
        EXPECT_FALSE(window.status.starts_with(u"Bill of materials written")) << name;
    }
    EXPECT_EQ(ReadBytes(dir.File("p.kschm")), project);
    // Nothing was left beside the project; no "missing" folder was created either.
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"p.kschm"});
    EXPECT_EQ(dialogs.writeDialogs.back().suggestion, Wide(dir.File("p.csv")))
        << "the dialog opens in the project's folder";
}

}  // namespace
}  // namespace kes
