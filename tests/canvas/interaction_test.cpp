/*
 * Drives a canvas through the fixture's Click, Drag, Key and Send helpers and through
 * CanvasOnCommand, then checks the project's objects, the history's step count, the selection and
 * the error messages. Dialog answers are queued in advance on the fake window: a callback
 * confirms, and nullptr cancels. Page seeds page 1 with a wire, a resistor and a junction, plus a
 * wire on page 2 that the page-1 view must ignore.
 */
#include <gtest/gtest.h>

#include "canvas/canvas_commands.h"
#include "canvas/canvas_fixture.h"
#include "canvas/object_dialog.h"
#include "symbols/symbol_catalog.h"

namespace kes {
namespace {

using namespace kes::test;

// Collects (x1, y1, x2, y2) for every object in project order, whatever its kind or page. Point
// objects such as junctions and components carry the same point at both ends.
std::vector<std::array<int32_t, 4>> Segments(const Project& p) {
    std::vector<std::array<int32_t, 4>> out;
    for (uint32_t i = 0; i < p.objectCount; ++i) {
        const auto& o = p.objects[i];
        out.push_back({o.x1, o.y1, o.x2, o.y2});
    }
    return out;
}

// The first click only sets the anchor. Each later click adds its routed segments as one history
// step and one project-change notice. Shift routes the vertical leg first. A click on the current
// anchor adds nothing. From (5, 3) to (5, 6) the route is straight, so that click adds one
// segment.
TEST(CanvasTools, WireChainOneUndoStepPerClick) {
    for (bool shift : {false, true}) {
        CanvasFixture f;
        ASSERT_TRUE(CanvasOnCommand(&f.window, kToolWire));
        f.Click(0, 0);
        EXPECT_EQ(f.project->objectCount, 0u);
        EXPECT_TRUE(f.view().wireActive);
        f.Click(5, 3, shift);
        using S = std::vector<std::array<int32_t, 4>>;
        const S expected = shift ? S{{0, 0, 0, 3}, {0, 3, 5, 3}} : S{{0, 0, 5, 0}, {5, 0, 5, 3}};
        EXPECT_EQ(Segments(*f.project), expected);
        EXPECT_EQ(f.view().history.count, 1u);
        EXPECT_EQ(f.frame.projectChanges, 1);
        f.Click(5, 3);  // on the anchor: nothing
        EXPECT_EQ(f.project->objectCount, 2u);
        f.Click(5, 6);
        EXPECT_EQ(f.project->objectCount, 3u);
        EXPECT_EQ(f.view().history.count, 2u);
        // Undoing must both remove the last click's segment and stop the chain, so the next click
        // starts a fresh anchor.
        ASSERT_TRUE(CanvasOnCommand(&f.window, 1100));
        EXPECT_EQ(f.project->objectCount, 2u) << "undo takes back one click";
        EXPECT_FALSE(f.view().wireActive) << "the command ended the chain";
    }
}

// The B key picks the bus tool, and the same two-click chain adds Bus objects in place of wires.
TEST(CanvasTools, BusChainAddsBuses) {
    CanvasFixture f;
    EXPECT_TRUE(f.Key('B'));
    f.Click(0, 0);
    f.Click(5, 3);
    ASSERT_EQ(f.project->objectCount, 2u);
    EXPECT_TRUE(IsKind(f.project->objects[0], ObjectKind::Bus));
    EXPECT_TRUE(IsKind(f.project->objects[1], ObjectKind::Bus));
}

// A second click on an existing junction removes it. Adding and removing are separate history
// steps.
TEST(CanvasTools, JunctionToggles) {
    CanvasFixture f;
    f.Key('J');
    f.Click(3, 4);
    ASSERT_EQ(f.project->objectCount, 1u);
    EXPECT_TRUE(IsKind(f.project->objects[0], ObjectKind::Junction));
    f.Click(3, 4);
    EXPECT_EQ(f.project->objectCount, 0u);
    EXPECT_EQ(f.view().history.count, 2u);
}

// Ids 1 to 3 are on page 1 and id 4 is on page 2. Selected sorts a copy of the selection so that
// checks do not depend on the order of picking.
struct Page : CanvasFixture {
    Page() {
        Append(*project, Wire(1, 1, 0, 0, 10, 0));
        Append(*project, Component(2, 1, 20, 10, kResistor, u"R1"));
        Append(*project, Junction(3, 1, 30, 20));
        Append(*project, Wire(4, 2, 0, 0, 10, 0));  // another page
    }
    std::vector<uint32_t> Selected() {
        std::vector<uint32_t> ids(view().selection, view().selection + view().selectionCount);
        std::sort(ids.begin(), ids.end());
        return ids;
    }
};

// The fourth Click argument is Ctrl. Px positions are pixels at the default scale of 16. The band
// selects only objects wholly inside it: from (5, -3) to (40, 25) it takes the resistor and the
// junction at (30, 20), but not the wire, which starts at x 0. The Ctrl band from (-2, -2) to (12,
// 1) then adds the whole wire. The page-2 wire, with the same coordinates, never joins.
TEST(CanvasSelection, ClickCtrlClickAndBand) {
    Page f;
    f.Click(5, 0);
    EXPECT_EQ(f.Selected(), std::vector<uint32_t>{1});
    EXPECT_EQ(f.view().history.count, 0u) << "a click without movement commits nothing";
    f.Click(30, 20, false, true);
    EXPECT_EQ(f.Selected(), (std::vector<uint32_t>{1, 3}));
    EXPECT_FALSE(f.view().dragging);
    f.Click(30, 20, false, true);
    EXPECT_EQ(f.Selected(), std::vector<uint32_t>{1}) << "Ctrl+click deselects";

    // A band from empty space; the resistor lies wholly inside, the wire only partly.
    f.Drag(CanvasFixture::Px(5), CanvasFixture::Px(-3), CanvasFixture::Px(40),
           CanvasFixture::Px(25));
    EXPECT_EQ(f.Selected(), (std::vector<uint32_t>{2, 3}));
    // With Ctrl the band adds to the selection.
    f.Drag(CanvasFixture::Px(-2), CanvasFixture::Px(-2), CanvasFixture::Px(12),
           CanvasFixture::Px(1), true);
    EXPECT_EQ(f.Selected(), (std::vector<uint32_t>{1, 2, 3}));
    // The drag must release the pointer capture when it ends.
    EXPECT_FALSE(f.window.captured);
    f.Key(kKeyEscape);
    EXPECT_TRUE(f.Selected().empty());
}

// Pressing on the selected junction drags the whole selection by (2, 1): the wire becomes (2,
// 1)-(12, 1) and the junction moves to (32, 21). Both moves are one history step, and the resistor
// stays put.
TEST(CanvasDrag, MovesEverySelectedObjectInOneStep) {
    Page f;
    f.view().selection[0] = 1;
    f.view().selection[1] = 3;
    f.view().selectionCount = 2;
    f.Drag(CanvasFixture::Px(30), CanvasFixture::Px(20), CanvasFixture::Px(32),
           CanvasFixture::Px(21));
    EXPECT_EQ(f.Selected(), (std::vector<uint32_t>{1, 3})) << "a selected object drags them all";
    EXPECT_EQ(Segments(*f.project)[0], (std::array<int32_t, 4>{2, 1, 12, 1}));
    EXPECT_EQ(Segments(*f.project)[2], (std::array<int32_t, 4>{32, 21, 32, 21}));
    EXPECT_EQ(f.view().history.count, 1u);
    EXPECT_EQ(Segments(*f.project)[1], (std::array<int32_t, 4>{20, 10, 20, 10})) << "unselected";
}

// Only the drag's component along the wire is applied. 48 pixels across is 3 units and is ignored.
// +32 pixels along and +16 across give 2 units along, so the end moves from 10 to 12.
TEST(CanvasDrag, WireEndsMoveOnlyAlongTheWire) {
    Page f;
    f.Click(5, 0);  // select the wire (its middle)
    const int endX = CanvasFixture::Px(10), endY = CanvasFixture::Px(0);
    f.Drag(endX, endY, endX, endY + 48);  // across: nothing changes
    EXPECT_EQ(Segments(*f.project)[0], (std::array<int32_t, 4>{0, 0, 10, 0}));
    EXPECT_EQ(f.view().history.count, 0u);
    f.Drag(endX, endY, endX + 32, endY + 16);  // along and a little across
    EXPECT_EQ(Segments(*f.project)[0], (std::array<int32_t, 4>{0, 0, 12, 0}));
    // Onto the other end: invalid, nothing committed.
    f.Drag(CanvasFixture::Px(12), endY, CanvasFixture::Px(0), endY);
    EXPECT_EQ(Segments(*f.project)[0], (std::array<int32_t, 4>{0, 0, 12, 0}));
    EXPECT_EQ(f.view().history.count, 1u);
    EXPECT_TRUE(f.window.errors.empty());
}

// Two windows on pages 1 and 2 share one project. Automatic references are numbered across both
// pages, so the second window's resistor becomes R2. The second window is driven by a raw
// left-button event at pixel (40, 40).
TEST(CanvasPlacement, AutomaticReferencesAcrossPagesAndKeys) {
    CanvasFixture f;
    FakePageWindow second;
    ASSERT_TRUE(CanvasAttach(second, &f.frame, f.project.get(), 2));
    SchematicObject resistor = Component(0, 0, 0, 0, kResistor, u"");
    ASSERT_TRUE(CanvasBeginPlacement(f.window, resistor));
    EXPECT_EQ(f.view().tool, kToolPlaceComponent);
    EXPECT_EQ(CanvasPaletteIndex(&f.window), 4);
    f.Click(2, 2);
    ASSERT_TRUE(CanvasBeginPlacement(second, resistor));
    CanvasEvent down{CanvasEventKind::LeftDown, 40, 40};
    int result;
    CanvasHandleMessage(second, down, result);
    ASSERT_EQ(f.project->objectCount, 2u);
    EXPECT_EQ(std::u16string(f.project->objects[0].reference), u"R1");
    EXPECT_EQ(std::u16string(f.project->objects[1].reference), u"R2");
    EXPECT_EQ(f.project->objects[1].pageId, 2u);

    // R turns the pending component; Esc ends the placement.
    f.Key(kKeyEscape);
    ASSERT_TRUE(CanvasBeginPlacement(f.window, resistor));
    // R turns the pending component, and the placement stays active after each click. The third
    // resistor keeps rotation 1 and gets R3.
    EXPECT_TRUE(f.Key('R'));
    EXPECT_EQ(f.view().pending.rotation, 1u);
    EXPECT_TRUE(f.view().placing);
    f.Click(6, 2);
    EXPECT_EQ(f.project->objects[2].rotation, 1u);
    EXPECT_EQ(std::u16string(f.project->objects[2].reference), u"R3");
    f.Key(kKeyEscape);
    EXPECT_FALSE(f.view().placing);
    EXPECT_EQ(f.view().tool, kToolSelect);

    // R during a label placement ends it.
    ASSERT_TRUE(CanvasBeginPlacement(f.window, Label(0, 0, 0, 0, u"NET")));
    EXPECT_EQ(CanvasPaletteIndex(&f.window), 3);
    // R has no meaning for a label placement, so the key ends the placement and returns to the
    // Select tool.
    f.Key('R');
    EXPECT_FALSE(f.view().placing);
    EXPECT_EQ(f.view().tool, kToolSelect);
    CanvasDetach(second);
}

// 'C' opens the component dialog in placing mode, recorded as true in dialogRuns. The confirmed
// blank reference is filled in only when the component is placed, as C1.
TEST(CanvasCommands, PlaceComponentDialogAndRefusals) {
    CanvasFixture f;
    // The dialog confirms a component with a blank reference: numbered when placed.
    f.window.dialog.push_back(
        [](SchematicObject& r) { return ObjectDialogConfirm(r, true, kCapacitor, u"", u"100n"); });
    EXPECT_TRUE(f.Key('C'));
    EXPECT_EQ(f.window.dialogRuns, std::vector<bool>{true});
    ASSERT_TRUE(f.view().placing);
    f.Click(1, 1);
    EXPECT_EQ(std::u16string(f.project->objects[0].reference), u"C1");
    EXPECT_EQ(std::u16string(f.project->objects[0].value), u"100n");

    // A label with its text cleared is refused by the dialog's own check.
    SchematicObject label = Label(9, 1, 0, 0, u"NET");
    // For a label, the last argument is its text. Empty or whitespace-only text is refused.
    EXPECT_FALSE(ObjectDialogConfirm(label, true, 0, u"", u""));
    EXPECT_FALSE(ObjectDialogConfirm(label, true, 0, u"", u"   "));
    EXPECT_TRUE(ObjectDialogConfirm(label, true, 0, u"", u"VCC"));
    SchematicObject comp = Component(9, 1, 0, 0, 0, u"R1");
    // When editing, a blank reference is refused, and symbol -1 means no symbol was chosen.
    EXPECT_FALSE(ObjectDialogConfirm(comp, false, 0, u"", u"")) << "editing needs a reference";
    EXPECT_FALSE(ObjectDialogConfirm(comp, false, -1, u"R1", u"")) << "no symbol chosen";
    EXPECT_EQ(ObjectDialogInit(label, true).caption, u"Place Label");
    EXPECT_EQ(ObjectDialogInit(comp, false).help,
              u"Select a symbol and edit its reference and value.");

    // Cancelled: the gesture in progress goes on.
    f.Key(kKeyEscape);
    f.Key('W');
    f.Click(0, 5);
    // nullptr cancels the label dialog. The wire chain anchored at (0, 5) must survive it.
    f.window.dialog.push_back(nullptr);
    f.Key('L');
    EXPECT_TRUE(f.view().wireActive);
}

// Deleting the three page-1 objects leaves only the page-2 wire and makes one history step. Undo
// brings all four back and clears the selection. A further undo with nothing left returns true and
// shows no error.
TEST(CanvasCommands, DeleteUndoEditRotate) {
    Page f;
    f.view().selection[0] = 1;
    f.view().selection[1] = 2;
    f.view().selection[2] = 3;
    f.view().selectionCount = 3;
    EXPECT_TRUE(f.Key(kKeyDelete));
    EXPECT_EQ(f.project->objectCount, 1u);
    EXPECT_EQ(f.view().history.count, 1u);
    EXPECT_TRUE(CanvasOnCommand(&f.window, 1100));
    EXPECT_EQ(f.project->objectCount, 4u);
    EXPECT_EQ(f.view().selectionCount, 0u);
    EXPECT_TRUE(CanvasOnCommand(&f.window, 1100)) << "nothing to undo: silent";
    EXPECT_TRUE(f.window.errors.empty());

    // Edit Selected with a reference another component uses: the edit failure message.
    Append(*f.project, Component(10, 2, 0, 0, kResistor, u"R7"));
    const uint32_t r1 = 2;
    f.view().selection[0] = r1;
    f.view().selectionCount = 1;
    f.window.dialog.push_back([](SchematicObject& r) {
        // R7 lives on page 2 and the edit asks for "r7". The refusal shows that references clash
        // across pages and regardless of letter case. A refused edit shows the edit failure text
        // and must not change the history.
        return ObjectDialogConfirm(r, false, int(r.symbol), u"r7", u"");
    });
    EXPECT_TRUE(f.Key(kKeyF2));
    ASSERT_EQ(f.window.errors.size(), 1u);
    EXPECT_EQ(f.window.errors[0], kEditFailureText);
    EXPECT_EQ(f.window.errorCaptions[0], u"Kestrine");
    const auto steps = f.view().history.count;
    // An unchanged edit creates no step.
    f.window.dialog.push_back([](SchematicObject&) { return true; });
    f.Key(kKeyF2);
    EXPECT_EQ(f.view().history.count, steps);

    // Rotate a component and a wire together: only the component turns; four turns come back.
    f.view().selection[1] = 1;
    f.view().selectionCount = 2;
    uint32_t rotation = 0;
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(f.Key('R'));
        for (uint32_t k = 0; k < f.project->objectCount; ++k)
            if (f.project->objects[k].id == r1)
                rotation = f.project->objects[k].rotation;
        EXPECT_EQ(rotation, uint32_t(i + 1) % 4);
    }
    EXPECT_EQ(Segments(*f.project)[0], (std::array<int32_t, 4>{0, 0, 10, 0}));
}

TEST(CanvasCommands, ViewCommandsAndKeys) {
    CanvasFixture f;
    // The view starts at the defaults, so after this command the scale and origin are checked
    // against those values.
    EXPECT_TRUE(CanvasOnCommand(&f.window, 1852));
    EXPECT_EQ(f.view().scale, 16.0);
    EXPECT_EQ(f.view().originX, -1.0);
    f.Key('W');
    f.Click(0, 0);
    // Toggling the grid turns it off without ending the wire chain in progress.
    EXPECT_TRUE(CanvasOnCommand(&f.window, 1853));
    EXPECT_FALSE(f.view().gridVisible);
    EXPECT_TRUE(f.view().wireActive) << "Show Grid keeps the chain going";
    // Keys and commands the canvas does not handle return false, and so does a null window. This
    // lets the caller pass them on.
    EXPECT_FALSE(f.Key('W', true)) << "Ctrl+W is not the canvas's";
    EXPECT_FALSE(f.Key('X'));
    EXPECT_FALSE(CanvasOnCommand(&f.window, 1102)) << "no clipboard";
    EXPECT_FALSE(CanvasOnCommand(nullptr, 1850));
    // Zoom in multiplies the scale by 1.25: 16 becomes 20.
    EXPECT_TRUE(CanvasOnCommand(&f.window, 1850));
    EXPECT_DOUBLE_EQ(f.view().scale, 20.0);

    // The wheel zooms by 1.25 per 120 of delta: -120 gives 20 * 0.8 = 16, and +240 gives 16 *
    // 1.5625 = 25.
    CanvasEvent wheel{CanvasEventKind::Wheel, 100, 100};
    wheel.wheelDelta = -120;
    int result;
    CanvasHandleMessage(f.window, wheel, result);
    EXPECT_DOUBLE_EQ(f.view().scale, 16.0);
    wheel.wheelDelta = 240;
    CanvasHandleMessage(f.window, wheel, result);
    EXPECT_DOUBLE_EQ(f.view().scale, 25.0);

    // The middle button pans with any tool.
    f.Send(CanvasEventKind::MiddleDown, 100, 100);
    const double x0 = f.view().originX;
    f.Send(CanvasEventKind::MouseMove, 150, 100);
    EXPECT_DOUBLE_EQ(f.view().originX, x0 - 50 / 25.0);
    f.Send(CanvasEventKind::MiddleUp, 150, 100);
    EXPECT_FALSE(f.view().panning);
}

TEST(CanvasCommands, ObjectLimit) {
    CanvasFixture f;
    // Fills the project to kMaxObjects junctions, each at a distinct point taken from i % 500 and
    // i / 500.
    for (uint32_t i = 1; i <= kMaxObjects; ++i)
        Append(*f.project, Junction(i, 1, int32_t(i % 500), int32_t(i / 500)));
    f.Key('J');
    // One more junction is refused. The object count stays at the limit, and the edit failure
    // message is shown once.
    f.Click(-5, -5);
    EXPECT_EQ(f.project->objectCount, kMaxObjects);
    ASSERT_EQ(f.window.errors.size(), 1u);
    EXPECT_EQ(f.window.errors[0], kEditFailureText);
}

}  // namespace
}  // namespace kes
