// Design > Create Netlist in the frame, with the file chosen through the scripted dialogs.
#include <gtest/gtest.h>

#include "app/fake_frame_window.h"
#include "app/frame.h"
#include "document/extensions.h"
#include "support/fixtures.h"
#include "support/scripted_dialogs.h"
#include "symbols/symbol_catalog.h"

namespace kes {
namespace {

using namespace kes::test;

// Each test gets a fresh fake window, scripted dialogs, a frame built over both and an empty
// temporary directory.
struct NetlistCommand : ::testing::Test {
    FakeFrameWindow window;
    ScriptedDialogs dialogs;
    // The window and dialogs are declared above the frame, so they are built before it and,
    // members being destroyed in reverse order, outlive it.
    std::unique_ptr<Frame> frame = std::make_unique<Frame>(window, dialogs);
    TempDir dir;

    void SetUp() override {
        // The frame is started before the test reaches its project through state().
        frame->Start();
        // A source and a resistor across it, pin touching pin, on the first page.
        Project& p = frame->state().project;
        // With the pin table's offsets of x -4 and +4, V1 centred on (0,0) has pins at (-4,0) and
        // (4,0), and R1 centred on (8,0) has pins at (4,0) and (12,0), so the two share (4,0).
        Append(p, Component(1, 1, 0, 0, kVoltageSource, u"V1", u"5"));  // (-4,0), (4,0)
        Append(p, Component(2, 1, 8, 0, kResistor, u"R1", u"1k"));      // (4,0), (12,0)
        // The three wires run from R1's free pin (12,0) up to y 6, across to x -4 and down to V1's
        // pin at (-4,0), closing the loop into exactly two nets.
        Append(p, Wire(3, 1, 12, 0, 12, 6));
        Append(p, Wire(4, 1, 12, 6, -4, 6));
        Append(p, Wire(5, 1, -4, 6, -4, 0));
    }
    void TearDown() override {
        // Destroys the last page window until none remain; each call must remove its window from
        // the list or this loop never ends.
        while (!window.windows.empty()) {
            window.DestroyPageWindow(window.windows.back().get());
        }
    }
    // Queues the answer for the next write dialog: a path in the temporary directory and a filter
    // index, 0 SPICE, 1 PCB, 2 JSON in the order the dialog lists them.
    void Choose(const std::string& name, size_t filter) {
        dialogs.writeChoices.push_back({FileChoice::Chosen, Wide(dir.File(name)), filter});
    }
};

TEST_F(NetlistCommand, TextFormatWritesTheFormatOfTheNameOrOfTheFilter) {
    // Both netlist commands are enabled while a project is open, before any command has run.
    EXPECT_TRUE(window.enabled[cmd::kCreateNetlistText]);
    EXPECT_TRUE(window.enabled[cmd::kCreateNetlistDatabase]);
    struct Case {
        const char* name;
        size_t filter;
        std::string begins;
    };
    // Only each file's first bytes are compared: .cir gives the SPICE header, .net a PCB line
    // starting with net N-R1-1 (V1 pin 2 and R1 pin 1 share it), .txt falls back to filter 2, and
    // the upper-case .JSON still means JSON though filter 1 is PCB.
    const Case cases[] = {
        {"a.cir", 0, "* SPICE netlist written by Kestrine\n"},
        {"b.net", 0, "N-R1-1 R1-1 V1-2\n"},  // the name's extension wins over the filter
        {"c.txt", 2, "{\"nets\": ["},        // an extension of no netlist: the filter's format
        {"d.JSON", 1, "{\"nets\": ["},
    };
    // Each pass uses up one queued choice, and the status must report the loop's two nets after
    // every write.
    for (const Case& c : cases) {
        Choose(c.name, c.filter);
        frame->OnCommand(cmd::kCreateNetlistText);
        EXPECT_EQ(ReadText(dir.File(c.name)).substr(0, c.begins.size()), c.begins) << c.name;
        EXPECT_TRUE(window.status.starts_with(u"Netlist written: 2 nets, "))
            << Narrow(window.status);
    }
    // None of the four writes raised a message box.
    EXPECT_TRUE(dialogs.messages.empty());
    // One dialog per command, so no command asked twice or skipped asking.
    ASSERT_EQ(dialogs.writeDialogs.size(), std::size(cases));
    EXPECT_EQ(dialogs.writeDialogs[0].caption, u"Create Netlist");
    EXPECT_EQ(dialogs.writeDialogs[0].filters,
              (std::vector<std::u16string>{u"SPICE netlist (*.cir)", u"PCB netlist (*.net)",
                                           u"JSON netlist (*.json)"}));
    // This project was never saved, and the suggestion is a bare name with the first filter's
    // extension, with no folder.
    EXPECT_EQ(dialogs.writeDialogs[0].suggestion, u"Untitled.cir");
    // After the last write the note, the counts and the page name are joined with " | ".
    EXPECT_TRUE(
        window.status.starts_with(u"Netlist written: 2 nets, 2 components | Schematic "
                                  u"Page 1 | "))
        << Narrow(window.status);

    // The note lasts until the next command.
    frame->OnCommand(cmd::kZoomIn);
    // Any other command drops the note, and the status starts with the page name again.
    EXPECT_TRUE(window.status.starts_with(u"Schematic Page 1 | ")) << Narrow(window.status);

    // Cancel writes nothing and says nothing.
    frame->OnCommand(cmd::kCreateNetlistText);
    // No choice is queued here, which the scripted dialog answers as a cancel; the directory
    // listing proves no fifth file appeared.
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"a.cir", "b.net", "c.txt", "d.JSON"}));

    // Without a project there is nothing to write.
    frame->CloseProject();
    // Closing the project disables both commands again.
    EXPECT_FALSE(window.enabled[cmd::kCreateNetlistText]);
    EXPECT_FALSE(window.enabled[cmd::kCreateNetlistDatabase]);
}

TEST_F(NetlistCommand, DatabaseFormatWritesSqliteBesideTheProject) {
    // The save dialog's answer gives the project a file, amp.kschm, in the temporary directory.
    dialogs.saveChoices = {ChooseFile(dir.File("amp.kschm"))};
    ASSERT_TRUE(frame->SaveProjectCommand(false));
    Choose("amp.sqlite3", 0);
    frame->OnCommand(cmd::kCreateNetlistDatabase);
    ASSERT_EQ(dialogs.writeDialogs.size(), 1u);
    // The database command offers a single filter, covering both .sqlite3 and .db.
    EXPECT_EQ(dialogs.writeDialogs[0].filters,
              std::vector<std::u16string>{u"SQLite netlist (*.sqlite3 *.db)"});
    // The dialog opens in the project's folder.
    EXPECT_EQ(dialogs.writeDialogs[0].suggestion, Wide(dir.File("amp.sqlite3")));
    // Every SQLite database starts with this 16-byte header, whose last byte is NUL; the explicit
    // length keeps that NUL in the expected string, which the C-string constructor alone would
    // drop.
    EXPECT_EQ(ReadText(dir.File("amp.sqlite3")).substr(0, 16),
              std::string("SQLite format 3\0", 16));
    // The counts match the text formats for the same drawing.
    EXPECT_TRUE(window.status.starts_with(u"Netlist written: 2 nets, 2 components | "));
    EXPECT_TRUE(dialogs.messages.empty());
}

// A netlist is never written over the open project's file; a failure names the file and the
// cause, and leaves the files as they were.
TEST_F(NetlistCommand, AFailedWriteNamesTheFileAndChangesNothing) {
    // Saving makes p.kschm the open project's own file, which is the first target tried below.
    dialogs.saveChoices = {ChooseFile(dir.File("p.kschm"))};
    ASSERT_TRUE(frame->SaveProjectCommand(false));
    // Kept to prove afterwards that the project file's bytes did not change.
    const std::vector<uint8_t> project = ReadBytes(dir.File("p.kschm"));
    // Two targets that must fail: the project's own file, and a file inside a folder that does not
    // exist.
    for (const char* name : {"p.kschm", "missing/n.cir"}) {
        dialogs.messages.clear();
        Choose(name, 0);
        frame->OnCommand(cmd::kCreateNetlistText);
        // Exactly one message per failure; the list is cleared at the top of each pass.
        ASSERT_EQ(dialogs.messages.size(), 1u) << name;
        const AskedMessage& m = dialogs.messages[0];
        EXPECT_EQ(m.caption, u"Create Netlist");
        EXPECT_EQ(m.icon, MessageIcon::Error);
        // The message quotes the path, then repeats it after "Cannot write" and a colon, where a
        // cause follows that the test leaves open.
        EXPECT_TRUE(m.text.starts_with(u"The netlist could not be written to \"" +
                                       Wide(dir.File(name)) + u"\".\n\nCannot write " +
                                       Wide(dir.File(name)) + u": "))
            << Narrow(m.text);
        // A failed write must not leave a success note in the status.
        EXPECT_FALSE(window.status.starts_with(u"Netlist written")) << name;
    }
    EXPECT_EQ(ReadBytes(dir.File("p.kschm")), project);
    // Neither failure left a file behind, not even a partial one.
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"p.kschm"});
}

// Two parts with no SPICE element are added beside V1 and R1; the file is still written and the
// omissions are listed.
TEST_F(NetlistCommand, SpiceNamesTheComponentsItLeftOut) {
    Append(frame->state().project, Component(6, 1, 40, 0, kIc8, u"U1", u"NE555"));
    Append(frame->state().project, Component(7, 1, 60, 0, kTriac, u"Q1", u"TRIAC"));
    Choose("a.cir", 0);
    frame->OnCommand(cmd::kCreateNetlistText);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    // Information rather than error, since the file exists.
    EXPECT_EQ(dialogs.messages[0].icon, MessageIcon::Information);
    EXPECT_EQ(dialogs.messages[0].text,
              u"The SPICE netlist \"" + Wide(dir.File("a.cir")) +
                  u"\" was written without these components:\n\n"
                  u"U1: the symbol \"IC (8-pin)\" has no SPICE element and no model was given\n"
                  u"Q1: the symbol \"Triac\" has no SPICE element and no model was given");
    // The two components counted are V1 and R1; the IC's and triac's pins join nothing, so the net
    // count stays 2.
    EXPECT_TRUE(window.status.starts_with(u"Netlist written: 2 nets, 2 components, 2 left out | "))
        << Narrow(window.status);
    // The good parts are still written as elements.
    EXPECT_NE(ReadText(dir.File("a.cir")).find("\nR1 "), std::string::npos);
}

// The netlist carries the components' own models, as a simulation does; a refused model text
// leaves its component out, as it stops a simulation.
TEST_F(NetlistCommand, SpiceCarriesTheComponentsOwnModels) {
    // U1 is given a subcircuit, D1 a .model card, D2 a model card followed by a second line that
    // must be refused.
    Project& p = frame->state().project;
    Append(p, Component(6, 1, 40, 0, kIc8, u"U1", u"NE555"));
    Append(p, Component(7, 1, 60, 0, kDiode, u"D1", u""));
    Append(p, Component(8, 1, 80, 0, kDiode, u"D2", u""));
    ASSERT_TRUE(FieldSet(p, 6, FieldTag::SpiceModel,
                         ".subckt TIMER 1 2 3 4 5 6 7 8\nR1 1 8 1Meg\n.ends TIMER"));
    ASSERT_TRUE(FieldSet(p, 7, FieldTag::SpiceModel, ".model DSLOW D(IS=1e-9 N=2)"));
    ASSERT_TRUE(FieldSet(p, 8, FieldTag::SpiceModel, ".model DX D\n.include /etc/passwd"));
    Choose("a.cir", 0);
    frame->OnCommand(cmd::kCreateNetlistText);
    const std::string text = ReadText(dir.File("a.cir"));
    // An X element with one node per pin in pin order, closed by the subcircuit name taken from
    // the model text.
    EXPECT_NE(text.find("\nXU1 N_U1_1 N_U1_2 N_U1_3 N_U1_4 N_U1_5 N_U1_6 N_U1_7 N_U1_8 TIMER\n"),
              std::string::npos)
        << text;
    // The component's model text is copied into the deck line for line.
    EXPECT_NE(text.find("\n.subckt TIMER 1 2 3 4 5 6 7 8\nR1 1 8 1Meg\n.ends TIMER\n"),
              std::string::npos)
        << text;
    // D1 uses the model name from its own card in place of a built-in diode model.
    EXPECT_NE(text.find("\nD1 N_D1_1 N_D1_2 DSLOW\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n.model DSLOW D(IS=1e-9 N=2)\n"), std::string::npos) << text;
    // No part of D2's refused text reaches the file.
    EXPECT_EQ(text.find("passwd"), std::string::npos) << text;
    // One message, for D2 alone: U1 is no longer left out once it has a model.
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_NE(dialogs.messages[0].text.find(u"D2: its model text is refused: "),
              std::u16string::npos)
        << Narrow(dialogs.messages[0].text);
}

}  // namespace
}  // namespace kes
