/*
 * Drives the schematic canvas through its fixtures' keys, clicks, command numbers and wheel
 * events, then checks the project's objects, the view's state and the undo history. The dialog
 * answers are queued as callbacks on window.dialog, where a null callback cancels, and failures
 * land in window.errors with their captions. The tests cover component placing and the object
 * dialog's own refusals, delete and undo, edit and rotate on a selection, view commands and keys,
 * and the refusal once the object limit is reached.
 */
#include <gtest/gtest.h>

#include "canvas/canvas_commands.h"
#include "canvas/canvas_fixture.h"
#include "canvas/object_dialog.h"
#include "symbols/symbol_catalog.h"

namespace kes {
namespace {

using namespace kes::test;

TEST(CanvasCommands, PlaceComponentDialogAndRefusals) {
    CanvasFixture f;
    // The dialog confirms a component with a blank reference: numbered when placed.
    f.window.dialog.push_back(
        [](SchematicObject& r) { return ObjectDialogConfirm(r, true, kCapacitor, u"", u"100n"); });
    // 'C' runs the queued dialog once. The blank reference is numbered C1 at the click, since it
    // is the first capacitor.
    EXPECT_TRUE(f.Key('C'));
    EXPECT_EQ(f.window.dialogRuns, std::vector<bool>{true});
    ASSERT_TRUE(f.view().placing);
    f.Click(1, 1);
    EXPECT_EQ(std::u16string(f.project->objects[0].reference), u"C1");
    EXPECT_EQ(std::u16string(f.project->objects[0].value), u"100n");

    // A label with its text cleared is refused by the dialog's own check.
    SchematicObject label = Label(9, 1, 0, 0, u"NET");
    EXPECT_FALSE(ObjectDialogConfirm(label, true, 0, u"", u""));
    // Text made only of spaces counts as cleared.
    EXPECT_FALSE(ObjectDialogConfirm(label, true, 0, u"", u"   "));
    EXPECT_TRUE(ObjectDialogConfirm(label, true, 0, u"", u"VCC"));
    SchematicObject comp = Component(9, 1, 0, 0, 0, u"R1");
    EXPECT_FALSE(ObjectDialogConfirm(comp, false, 0, u"", u"")) << "editing needs a reference";
    // A symbol of -1 means none was chosen, so the dialog refuses even with a reference.
    EXPECT_FALSE(ObjectDialogConfirm(comp, false, -1, u"R1", u"")) << "no symbol chosen";
    EXPECT_EQ(ObjectDialogInit(label, true).caption, u"Place Label");
    EXPECT_EQ(ObjectDialogInit(comp, false).help,
              u"Select a symbol and edit its reference and value.");

    // Cancelled: the gesture in progress goes on.
    f.Key(kKeyEscape);
    f.Key('W');
    f.Click(0, 5);
    f.window.dialog.push_back(nullptr);
    f.Key('L');
    // The label dialog was cancelled, so the wire started by W and the click is still active.
    EXPECT_TRUE(f.view().wireActive);
}

TEST(CanvasCommands, DeleteUndoEditRotate) {
    // Page starts with four objects; ids 1 to 3 are selected, and id 1 is a wire, as the rotation
    // check shows.
    Page f;
    f.view().selection[0] = 1;
    f.view().selection[1] = 2;
    f.view().selection[2] = 3;
    f.view().selectionCount = 3;
    EXPECT_TRUE(f.Key(kKeyDelete));
    EXPECT_EQ(f.project->objectCount, 1u);
    EXPECT_EQ(f.view().history.count, 1u);
    // The single delete step is undone: all four objects return and the selection clears.
    EXPECT_TRUE(CanvasOnCommand(&f.window, 1100));
    EXPECT_EQ(f.project->objectCount, 4u);
    EXPECT_EQ(f.view().selectionCount, 0u);
    // The same command again finds an empty history; it still returns true and reports no error.
    EXPECT_TRUE(CanvasOnCommand(&f.window, 1100)) << "nothing to undo: silent";
    EXPECT_TRUE(f.window.errors.empty());

    // Edit Selected with a reference another component uses: the edit failure message.
    Append(*f.project, Component(10, 2, 0, 0, kResistor, u"R7"));
    const uint32_t r1 = 2;
    f.view().selection[0] = r1;
    f.view().selectionCount = 1;
    f.window.dialog.push_back([](SchematicObject& r) {
        // "r7" clashes with R7 on page 2: references collide across pages and regardless of case,
        // so the edit fails.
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
    // Each R turns the component a quarter, giving rotations 1, 2, 3 and then 0. The wire's
    // segment stays at (0,0)-(10,0).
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
    // Here the command sets the scale to 16 and the origin x to -1.
    EXPECT_TRUE(CanvasOnCommand(&f.window, 1852));
    EXPECT_EQ(f.view().scale, 16.0);
    EXPECT_EQ(f.view().originX, -1.0);
    f.Key('W');
    f.Click(0, 0);
    EXPECT_TRUE(CanvasOnCommand(&f.window, 1853));
    EXPECT_FALSE(f.view().gridVisible);
    EXPECT_TRUE(f.view().wireActive) << "Show Grid keeps the chain going";
    // With Ctrl held, W is not the canvas's key, so it is left to the caller.
    EXPECT_FALSE(f.Key('W', true)) << "Ctrl+W is not the canvas's";
    EXPECT_FALSE(f.Key('X'));
    EXPECT_FALSE(CanvasOnCommand(&f.window, 1102)) << "no clipboard";
    EXPECT_FALSE(CanvasOnCommand(nullptr, 1850));
    EXPECT_TRUE(CanvasOnCommand(&f.window, 1850));
    EXPECT_DOUBLE_EQ(f.view().scale, 20.0);

    CanvasEvent wheel{CanvasEventKind::Wheel, 100, 100};
    wheel.wheelDelta = -120;
    // One notch back divides the scale by 1.25, taking 20 to 16. Two notches forward multiply it
    // twice, taking 16 to 20 and then to 25.
    CanvasHandleMessage(f.window, wheel);
    EXPECT_DOUBLE_EQ(f.view().scale, 16.0);
    wheel.wheelDelta = 240;
    CanvasHandleMessage(f.window, wheel);
    EXPECT_DOUBLE_EQ(f.view().scale, 25.0);

    // The middle button pans with any tool.
    f.Send(CanvasEventKind::MiddleDown, 100, 100);
    const double x0 = f.view().originX;
    f.Send(CanvasEventKind::MouseMove, 150, 100);
    // A 50 pixel drag at scale 25 moves the origin back by 2 units.
    EXPECT_DOUBLE_EQ(f.view().originX, x0 - 50 / 25.0);
    f.Send(CanvasEventKind::MiddleUp, 150, 100);
    EXPECT_FALSE(f.view().panning);
}

TEST(CanvasCommands, ObjectLimit) {
    CanvasFixture f;
    for (uint32_t i = 1; i <= kMaxObjects; ++i)
        Append(*f.project, Junction(i, 1, int32_t(i % 500), int32_t(i / 500)));
    f.Key('J');
    f.Click(-5, -5);
    // Placing one more junction fails: the count is unchanged and a single edit failure is
    // reported.
    EXPECT_EQ(f.project->objectCount, kMaxObjects);
    ASSERT_EQ(f.window.errors.size(), 1u);
    EXPECT_EQ(f.window.errors[0], kEditFailureText);
}

}  // namespace
}  // namespace kes
