// Cut, Copy and Paste through the frame, with a scripted clipboard in place of the system's.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "app/fake_frame_window.h"
#include "app/frame.h"
#include "canvas/paste_gesture.h"
#include "document/clipboard.h"
#include "document/part_link.h"
#include "support/scripted_dialogs.h"

namespace kes {
namespace {

using namespace kes::test;

// Keeps the last Put in memory. `holds` turns true on the first Put and stays true. Objects hands
// back a copy of `data` and reports `holds` as its success, so a test can also plant bytes by
// setting `data` and `holds` directly.
class ScriptedClipboard : public ClipboardPort {
  public:
    void Put(const std::vector<uint8_t>& objects, const std::u16string& t) override {
        data = objects;
        text = t;
        holds = true;
        ++puts;
    }
    bool HoldsObjects() override { return holds; }
    bool Objects(std::vector<uint8_t>& out) override {
        out = data;
        return holds;
    }
    std::vector<uint8_t> data;
    std::u16string text;
    bool holds = false;
    int puts = 0;
};

// The clipboard is attached before Start, so every test begins with a started frame: one untitled
// project whose single page window is active.
struct ClipboardFixture : ::testing::Test {
    FakeFrameWindow window;
    ScriptedDialogs dialogs;
    ScriptedClipboard clipboard;
    std::unique_ptr<Frame> frame = std::make_unique<Frame>(window, dialogs);
    void SetUp() override {
        frame->SetClipboard(&clipboard);
        frame->Start();
    }
    void TearDown() override {
        while (!window.windows.empty())
            window.DestroyPageWindow(window.windows.back().get());
    }
    Project& project() { return frame->state().project; }
    FakePageWindow& page() { return static_cast<FakePageWindow&>(*window.active); }
    CanvasView& view() { return *window.active->canvas; }
    // Sends pixel ((gx + 1) * 16, (gy + 1) * 16) to the active window; for grid (20, 10) that is
    // (336, 176). The paste tests then find the first pasted object at exactly (20, 10).
    void Event(CanvasEventKind kind, int32_t gx, int32_t gy) {
        CanvasHandleMessage(*window.active, {kind, (gx + 1) * 16, (gy + 1) * 16});
    }
    void Click(int32_t gx, int32_t gy) {
        // A move, a press and a release at the same spot, so a pending paste gesture ends there.
        Event(CanvasEventKind::MouseMove, gx, gy);
        Event(CanvasEventKind::LeftDown, gx, gy);
        Event(CanvasEventKind::LeftUp, gx, gy);
    }
    // Three objects on page 1 with ids 1 to 3: a wire, R1 with value 10k, and the label OUT.
    // Append writes straight to the project, outside any undo history.
    void Draw() {
        Append(project(), Wire(1, 1, 0, 0, 6, 0));
        Append(project(), Component(2, 1, 3, 4, 0, u"R1", u"10k"));
        Append(project(), Label(3, 1, 6, 0, u"OUT"));
    }
};

TEST_F(ClipboardFixture, MenuStatesFollowSelectionClipboardAndPage) {
    Draw();
    // Draw goes around the frame, so the menus are refreshed by hand before they are read.
    frame->RefreshFrameUi();
    EXPECT_FALSE(window.enabled[cmd::kCut]);
    EXPECT_FALSE(window.enabled[cmd::kCopy]);
    EXPECT_FALSE(window.enabled[cmd::kPaste]) << "nothing on the clipboard";
    EXPECT_TRUE(window.enabled[cmd::kSelectAll]);
    frame->OnCommand(cmd::kSelectAll);
    EXPECT_EQ(view().selectionCount, 3u);
    EXPECT_TRUE(window.enabled[cmd::kCut]);
    EXPECT_TRUE(window.enabled[cmd::kCopy]);
    frame->OnCommand(cmd::kCopy);
    EXPECT_TRUE(window.enabled[cmd::kPaste]);
    // Paste starts a gesture that follows the pointer. The status line and the enabled Rotate show
    // it, but nothing is placed until a click.
    frame->OnCommand(cmd::kPaste);
    EXPECT_TRUE(window.status.find(u"| Paste (R rotates, Esc ends) | Grid") != std::u16string::npos)
        << Narrow(window.status);
    EXPECT_TRUE(window.enabled[cmd::kRotate]) << "R turns the pasted group";
    // With no page window, every clipboard command is disabled, and running one anyway does
    // nothing at all.
    frame->OnCommand(cmd::kCloseAll);
    for (uint32_t id : {cmd::kCut, cmd::kCopy, cmd::kPaste, cmd::kSelectAll}) {
        EXPECT_FALSE(window.enabled[id]) << id << ": no page window";
        frame->OnCommand(id);
    }
    EXPECT_TRUE(dialogs.messages.empty()) << "no placeholder for the clipboard's commands";
}

TEST_F(ClipboardFixture, CopyPutsObjectsAndTextAndPasteOnAnotherPage) {
    Draw();
    frame->OnCommand(cmd::kSelectAll);
    frame->OnCommand(cmd::kCopy);
    ASSERT_EQ(clipboard.puts, 1);
    // The text form is a tab-separated table with a header row and one row per component or label.
    // The wire adds no row, and the label's reference column is empty.
    EXPECT_EQ(clipboard.text, u"Reference\tValue\tType\nR1\t10k\tResistor\n\tOUT\tNet label\n");
    std::vector<SchematicObject> decoded;
    std::u16string reason;
    ASSERT_TRUE(DecodeClipboard(clipboard.data.data(), clipboard.data.size(), decoded, reason));
    EXPECT_EQ(decoded.size(), 3u);
    EXPECT_EQ(project().objectCount, 3u) << "copy changes nothing";

    // New Page makes page 2's window active, so the paste lands on page 2.
    frame->OnCommand(cmd::kNewPage);
    ASSERT_EQ(window.active->pageId, 2u);
    frame->OnCommand(cmd::kPaste);
    Click(20, 10);
    // The three pasted objects are appended after the originals in copied order. objects[3] is the
    // wire, whose first end lands on the clicked cell.
    ASSERT_EQ(project().objectCount, 6u);
    for (uint32_t i = 3; i < 6; ++i) {
        EXPECT_EQ(project().objects[i].pageId, 2u);
    }
    EXPECT_EQ(project().objects[3].x1, 20);
    EXPECT_EQ(project().objects[3].y1, 10);
    // R1 is still taken on page 1, so the pasted resistor gets the next free reference, R2.
    EXPECT_EQ(std::u16string(project().objects[4].reference), u"R2") << "R1 is on page 1";
    EXPECT_TRUE(window.title.starts_with(u"Untitled project *"));
    EXPECT_TRUE(window.enabled[cmd::kUndo]);
}

// A copied component takes its part link and model along; the paste gives them to the new
// component, and one undo takes back the objects with their fields.
TEST_F(ClipboardFixture, PasteKeepsLinksAsOneUndoStep) {
    Draw();
    const std::string link = EncodePartLink({"Yageo", "RC0603FR-0710KL"});
    const std::string model = ".model R 1k\n";
    ASSERT_TRUE(FieldSet(project(), 2, FieldTag::PartLink, link));
    ASSERT_TRUE(FieldSet(project(), 2, FieldTag::SpiceModel, model));
    frame->OnCommand(cmd::kSelectAll);
    frame->OnCommand(cmd::kCopy);
    // Checking the size first keeps the read of index 4 inside the buffer.
    ASSERT_GT(clipboard.data.size(), 12u);
    EXPECT_EQ(clipboard.data[4], 2) << "a group with fields takes version 2";
    // A snapshot of the project before the paste, used after the undo to compare the field block
    // byte for byte.
    const auto before = std::make_unique<Project>(project());

    frame->OnCommand(cmd::kPaste);
    Click(20, 10);
    ASSERT_EQ(project().objectCount, 6u);
    // The pasted component sits at index 4, between the pasted wire and the pasted label.
    const SchematicObject& pasted = project().objects[4];
    ASSERT_EQ(std::u16string(pasted.reference), u"R2");
    ASSERT_TRUE(GetPartLink(project(), pasted.id));
    EXPECT_EQ(PartLinkText(*GetPartLink(project(), pasted.id)), "Yageo RC0603FR-0710KL");
    EXPECT_EQ(FieldGet(project(), pasted.id, FieldTag::SpiceModel), model);
    EXPECT_EQ(FieldGet(project(), 2, FieldTag::PartLink), link) << "the original keeps its own";
    EXPECT_TRUE(ValidateProject(project()));
    // Placing the objects and their fields together makes a single history entry.
    EXPECT_EQ(view().history.count, 1u);

    const uint32_t id = pasted.id;
    frame->OnCommand(cmd::kUndo);
    EXPECT_EQ(project().objectCount, 3u);
    EXPECT_FALSE(FieldGetStored(project(), id, FieldTag::PartLink)) << "the field went too";
    EXPECT_FALSE(FieldGetStored(project(), id, FieldTag::SpiceModel));
    // After the undo, the field block and its used length match the snapshot exactly, not just
    // with the new entries missing.
    EXPECT_EQ(std::memcmp(project().extension, before->extension, kExtensionBytes), 0);
    EXPECT_EQ(project().extensionUsed, before->extensionUsed);
    frame->OnCommand(cmd::kRedo);
    EXPECT_EQ(GetPartLink(project(), id)->partNumber, "RC0603FR-0710KL");
}

// Fields beyond the room left in the project's block are refused before the group follows the
// pointer, with a message, and nothing changes.
TEST_F(ClipboardFixture, PasteRefusesFieldsBeyondTheRoomLeft) {
    Draw();
    // R1 gets a model of the largest size allowed, so the copied group needs that much room plus
    // an entry header.
    ASSERT_TRUE(
        FieldSet(project(), 2, FieldTag::SpiceModel, std::string(kMaxSpiceModelBytes, 'm')));
    frame->OnCommand(cmd::kSelectAll);
    frame->OnCommand(cmd::kCopy);
    // Fields of deleted components fill the block (they stay for the undo of the deletions)
    // until less than the copied model's room is left.
    project().nextObjectId = 100000;
    // Each pass adds a 30000-byte model under a new id. The condition is checked before each add,
    // so the loop stops once a header plus the largest model no longer fits in what is left of the
    // block.
    for (uint32_t id = 1000;
         project().extensionUsed + kFieldEntryHeader + kMaxSpiceModelBytes <= kExtensionBytes;
         ++id) {
        ASSERT_TRUE(FieldSet(project(), id, FieldTag::SpiceModel, std::string(30000, 'x')));
    }
    const auto before = std::make_unique<Project>(project());
    frame->OnCommand(cmd::kPaste);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, kPasteFieldRoomText);
    // No paste gesture was started.
    EXPECT_EQ(view().gesture, nullptr);
    // The whole Project, compared as raw bytes, is unchanged. The refusal came before anything was
    // written.
    EXPECT_EQ(std::memcmp(&project(), before.get(), sizeof(Project)), 0);
}

TEST_F(ClipboardFixture, CutIsOneUndoStep) {
    Draw();
    frame->OnCommand(cmd::kSelectAll);
    frame->OnCommand(cmd::kCut);
    EXPECT_EQ(clipboard.puts, 1);
    EXPECT_EQ(project().objectCount, 0u);
    // Removing three objects is a single history entry.
    EXPECT_EQ(view().history.count, 1u);
    frame->OnCommand(cmd::kUndo);
    EXPECT_EQ(project().objectCount, 3u) << "one undo brings all of it back";
    // The cut objects paste back with their own references, now free again.
    frame->OnCommand(cmd::kDelete);  // nothing selected after the undo: nothing happens
    // Deleting the restored objects frees R1 again. The paste then appends the clipboard's three
    // objects from index 0, and the resistor at index 1 keeps the reference R1.
    frame->OnCommand(cmd::kSelectAll);
    frame->OnCommand(cmd::kDelete);
    frame->OnCommand(cmd::kPaste);
    Click(0, 0);
    EXPECT_EQ(std::u16string(project().objects[1].reference), u"R1");
}

TEST_F(ClipboardFixture, InvalidClipboardDataIsRefusedAndChangesNothing) {
    Draw();
    clipboard.holds = true;
    // Twelve bytes whose fifth byte gives format version 9, as the message shows. It is refused
    // before any gesture starts.
    clipboard.data = {'K', 'S', 'C', 'B', 9, 0, 0, 0, 1, 0, 0, 0};
    frame->OnCommand(cmd::kPaste);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text,
              u"The clipboard's contents cannot be pasted: it was written in format version 9, "
              u"which this editor does not read (it reads versions 1 and 2).");
    EXPECT_EQ(dialogs.messages[0].caption, u"Paste");
    EXPECT_EQ(dialogs.messages[0].icon, MessageIcon::Error);
    EXPECT_EQ(view().gesture, nullptr);
    EXPECT_EQ(project().objectCount, 3u);

    // A group too large for the room left is refused whole, saying what it needs and what is
    // left.
    for (uint32_t i = 0; i < 2045; ++i) {  // the project is full
        Append(project(), Junction(10 + i, 1, int32_t(i), 40));
    }
    std::vector<SchematicObject> three = {Junction(1, 1, 0, 0), Junction(2, 1, 1, 0),
                                          Junction(3, 1, 2, 0)};
    // `holds` is still true from the first case, so only the bytes need replacing.
    clipboard.data = EncodeClipboard(three.data(), 3);
    frame->OnCommand(cmd::kPaste);
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(dialogs.messages[1].text,
              u"The paste needs 3 objects, but the project has room for "
              u"0 more (a project holds at most 2048 objects).");
    // Running out of room is reported as information, unlike the error icon given for unreadable
    // data.
    EXPECT_EQ(dialogs.messages[1].icon, MessageIcon::Information);
    EXPECT_EQ(view().gesture, nullptr);
}

}  // namespace
}  // namespace kes
