/*
 * Drives the canvas through the fixture's synthetic mouse and key events and checks the objects,
 * selection and undo history that result. Each test builds a fresh CanvasFixture, or a Page, which
 * adds wire 1 from (0,0) to (10,0), resistor 2 at (20,10) and junction 3 at (30,20) on page 1,
 * plus a wire on page 2. Clicks are given in grid units and turned into pixels by Px, so the
 * expectations read in page coordinates. Undo depth is read through view().history.count, and
 * edits of the project through the frame's projectChanges counter.
 */
#include <gtest/gtest.h>

#include "canvas/canvas_commands.h"
#include "canvas/canvas_fixture.h"
#include "canvas/object_dialog.h"
#include "symbols/symbol_catalog.h"

namespace kes {
namespace {

using namespace kes::test;

TEST(CanvasTools, WireChainOneUndoStepPerClick) {
    // Runs once with Shift up and once with it down. The chain's second click routes an L from the
    // anchor, horizontal first by default and vertical first with Shift: (0,0) to (5,3) gives
    // (0,0)-(5,0) then (5,0)-(5,3), or with Shift (0,0)-(0,3) then (0,3)-(5,3). Both legs land in
    // a single undo step.
    for (bool shift : {false, true}) {
        CanvasFixture f;
        ASSERT_TRUE(CanvasOnCommand(&f.window, cmd::kWireTool));
        // The first click only sets the anchor, so no object is made yet.
        f.Click(0, 0);
        EXPECT_EQ(f.project->objectCount, 0u);
        EXPECT_TRUE(f.view().wireActive);
        f.Click(5, 3, shift);
        using S = std::vector<std::array<int32_t, 4>>;
        const S expected = shift ? S{{0, 0, 0, 3}, {0, 3, 5, 3}} : S{{0, 0, 5, 0}, {5, 0, 5, 3}};
        EXPECT_EQ(Segments(*f.project), expected);
        EXPECT_EQ(f.view().history.count, 1u);
        EXPECT_EQ(f.frame.projectChanges, 1);
        // The anchor is now (5,3), so a click there would make a zero-length segment; none is
        // added.
        f.Click(5, 3);  // on the anchor: nothing
        EXPECT_EQ(f.project->objectCount, 2u);
        // (5,3) to (5,6) is a straight run, so this click adds one segment and still makes its own
        // history step.
        f.Click(5, 6);
        EXPECT_EQ(f.project->objectCount, 3u);
        EXPECT_EQ(f.view().history.count, 2u);
        // Command 1100 is expected both to remove the last click's segment and to end the active
        // chain.
        ASSERT_TRUE(CanvasOnCommand(&f.window, 1100));
        EXPECT_EQ(f.project->objectCount, 2u) << "undo takes back one click";
        EXPECT_FALSE(f.view().wireActive) << "the command ended the chain";
    }
}

TEST(CanvasTools, BusChainAddsBuses) {
    CanvasFixture f;
    // The B key picks the bus tool with no command call. The two clicks give two bus segments
    // because (0,0) to (5,3) needs an L.
    EXPECT_TRUE(f.Key('B'));
    f.Click(0, 0);
    f.Click(5, 3);
    ASSERT_EQ(f.project->objectCount, 2u);
    EXPECT_TRUE(IsKind(f.project->objects[0], ObjectKind::Bus));
    EXPECT_TRUE(IsKind(f.project->objects[1], ObjectKind::Bus));
}

TEST(CanvasTools, JunctionToggles) {
    // With the junction tool, a click on an existing junction removes it instead of stacking a
    // second one. Placing and removing are each their own undo step.
    CanvasFixture f;
    f.Key('J');
    f.Click(3, 4);
    ASSERT_EQ(f.project->objectCount, 1u);
    EXPECT_TRUE(IsKind(f.project->objects[0], ObjectKind::Junction));
    f.Click(3, 4);
    EXPECT_EQ(f.project->objectCount, 0u);
    EXPECT_EQ(f.view().history.count, 2u);
}

TEST(CanvasSelection, ClickCtrlClickAndBand) {
    Page f;
    // A plain click on the wire's middle picks it alone.
    f.Click(5, 0);
    EXPECT_EQ(f.Selected(), std::vector<uint32_t>{1});
    EXPECT_EQ(f.view().history.count, 0u) << "a click without movement commits nothing";
    // Ctrl+click toggles membership without starting a drag.
    f.Click(30, 20, false, true);
    EXPECT_EQ(f.Selected(), (std::vector<uint32_t>{1, 3}));
    EXPECT_FALSE(f.view().dragging);
    f.Click(30, 20, false, true);
    EXPECT_EQ(f.Selected(), std::vector<uint32_t>{1}) << "Ctrl+click deselects";

    // A band from empty space; the resistor lies wholly inside, the wire only partly.
    f.Drag(CanvasFixture::Px(5), CanvasFixture::Px(-3), CanvasFixture::Px(40),
           CanvasFixture::Px(25));
    // The band from (5,-3) to (40,25) wholly holds the resistor and the junction. Wire 1 reaches
    // out to x = 0, so it is left out. This shows that a band needs full containment and replaces
    // the earlier selection {1}.
    EXPECT_EQ(f.Selected(), (std::vector<uint32_t>{2, 3}));
    // With Ctrl the band adds to the selection.
    f.Drag(CanvasFixture::Px(-2), CanvasFixture::Px(-2), CanvasFixture::Px(12),
           CanvasFixture::Px(1), true);
    // This Ctrl band from (-2,-2) to (12,1) contains the whole wire, so id 1 joins {2,3}.
    EXPECT_EQ(f.Selected(), (std::vector<uint32_t>{1, 2, 3}));
    // Each drag's button up must leave the window without mouse capture.
    EXPECT_FALSE(f.window.captured);
    f.Key(kKeyEscape);
    EXPECT_TRUE(f.Selected().empty());
}

TEST(CanvasDrag, MovesEverySelectedObjectInOneStep) {
    Page f;
    // The selection is set directly in the view. Pressing on selected junction 3 at (30,20) and
    // moving to (32,21) shifts every selected object by (+2,+1): wire 1 goes from (0,0)-(10,0) to
    // (2,1)-(12,1).
    f.view().selection[0] = 1;
    f.view().selection[1] = 3;
    f.view().selectionCount = 2;
    f.Drag(CanvasFixture::Px(30), CanvasFixture::Px(20), CanvasFixture::Px(32),
           CanvasFixture::Px(21));
    EXPECT_EQ(f.Selected(), (std::vector<uint32_t>{1, 3})) << "a selected object drags them all";
    EXPECT_EQ(Segments(*f.project)[0], (std::array<int32_t, 4>{2, 1, 12, 1}));
    EXPECT_EQ(Segments(*f.project)[2], (std::array<int32_t, 4>{32, 21, 32, 21}));
    // The whole group move is a single undo step.
    EXPECT_EQ(f.view().history.count, 1u);
    EXPECT_EQ(Segments(*f.project)[1], (std::array<int32_t, 4>{20, 10, 20, 10})) << "unselected";
}

TEST(CanvasDrag, WireEndsMoveOnlyAlongTheWire) {
    Page f;
    // Once the wire is selected, pressing on its end drags only that end, and only along the
    // wire's own axis.
    f.Click(5, 0);  // select the wire (its middle)
    const int endX = CanvasFixture::Px(10), endY = CanvasFixture::Px(0);
    // A 48-pixel move down is 3 units across the horizontal wire; it projects to no change and
    // commits nothing.
    f.Drag(endX, endY, endX, endY + 48);  // across: nothing changes
    EXPECT_EQ(Segments(*f.project)[0], (std::array<int32_t, 4>{0, 0, 10, 0}));
    EXPECT_EQ(f.view().history.count, 0u);
    // A move of 32 right and 16 down keeps only the +2 units along x, giving (0,0)-(12,0).
    f.Drag(endX, endY, endX + 32, endY + 16);  // along and a little across
    EXPECT_EQ(Segments(*f.project)[0], (std::array<int32_t, 4>{0, 0, 12, 0}));
    // Onto the other end: invalid, nothing committed.
    f.Drag(CanvasFixture::Px(12), endY, CanvasFixture::Px(0), endY);
    EXPECT_EQ(Segments(*f.project)[0], (std::array<int32_t, 4>{0, 0, 12, 0}));
    EXPECT_EQ(f.view().history.count, 1u);
    EXPECT_TRUE(f.window.errors.empty());
}

TEST(CanvasPlacement, AutomaticReferencesAcrossPagesAndKeys) {
    CanvasFixture f;
    // A second window on page 2 of the same project shows that automatic references count across
    // pages: R1 here, R2 on page 2, and R3 later.
    FakePageWindow second;
    ASSERT_TRUE(CanvasAttach(second, &f.frame, f.project.get(), 2));
    SchematicObject resistor = Component(0, 0, 0, 0, kResistor, u"");
    ASSERT_TRUE(CanvasBeginPlacement(f.window, resistor));
    EXPECT_EQ(f.view().tool, cmd::kPlaceComponent);
    // Component placement maps to palette entry 4, and a label maps to 3 further down.
    EXPECT_EQ(CanvasPaletteIndex(&f.window), 4);
    f.Click(2, 2);
    ASSERT_TRUE(CanvasBeginPlacement(second, resistor));
    CanvasEvent down{CanvasEventKind::LeftDown, 40, 40};
    // The second window gets only a button down, and that alone places the component.
    CanvasHandleMessage(second, down);
    ASSERT_EQ(f.project->objectCount, 2u);
    EXPECT_EQ(std::u16string(f.project->objects[0].reference), u"R1");
    EXPECT_EQ(std::u16string(f.project->objects[1].reference), u"R2");
    EXPECT_EQ(f.project->objects[1].pageId, 2u);

    // R turns the pending component; Esc ends the placement.
    f.Key(kKeyEscape);
    ASSERT_TRUE(CanvasBeginPlacement(f.window, resistor));
    // During component placement, R turns the pending part one step, consumes the key and keeps
    // placing. The rotation carries into the placed object.
    EXPECT_TRUE(f.Key('R'));
    EXPECT_EQ(f.view().pending.rotation, 1u);
    EXPECT_TRUE(f.view().placing);
    f.Click(6, 2);
    EXPECT_EQ(f.project->objects[2].rotation, 1u);
    EXPECT_EQ(std::u16string(f.project->objects[2].reference), u"R3");
    f.Key(kKeyEscape);
    EXPECT_FALSE(f.view().placing);
    EXPECT_EQ(f.view().tool, cmd::kSelectTool);

    // R during a label placement ends it.
    ASSERT_TRUE(CanvasBeginPlacement(f.window, Label(0, 0, 0, 0, u"NET")));
    EXPECT_EQ(CanvasPaletteIndex(&f.window), 3);
    // For a label, R is not a rotation: the placement ends and the select tool returns.
    f.Key('R');
    EXPECT_FALSE(f.view().placing);
    EXPECT_EQ(f.view().tool, cmd::kSelectTool);
    // The second window must be detached explicitly, because the fixture detaches only its own.
    CanvasDetach(second);
}

}  // namespace
}  // namespace kes
