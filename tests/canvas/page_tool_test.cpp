#include "canvas/page_tool.h"

#include <gtest/gtest.h>

#include "canvas/canvas_fixture.h"
#include "canvas/paste_gesture.h"

namespace kes {
namespace {

using namespace kes::test;

// Each tool's key chooses its object: the pointer's shape, the palette item and the status line's
// name follow the tool.
TEST(PageTools, EachToolHasItsCursorAndPaletteItem) {
    const struct {
        int key;
        uint32_t tool;
        CursorShape cursor;
        int palette;
        std::u16string_view name;
    } cases[] = {
        {'W', cmd::kWireTool, CursorShape::Cross, 0, u"Wire"},
        {'B', cmd::kBusTool, CursorShape::Cross, 1, u"Bus"},
        {'J', cmd::kJunctionTool, CursorShape::Cross, 2, u"Junction"},
        {'P', cmd::kPanTool, CursorShape::Hand, -1, u"Pan"},
        {'S', cmd::kSelectTool, CursorShape::Arrow, -1, u"Select"},
    };
    CanvasFixture f;
    for (const auto& c : cases) {
        ASSERT_TRUE(f.Key(c.key)) << c.key;
        EXPECT_EQ(f.view().tool, c.tool) << c.key;
        EXPECT_EQ(CanvasCursorShape(f.view()), c.cursor) << c.key;
        EXPECT_EQ(CanvasPaletteIndex(&f.window), c.palette) << c.key;
        EXPECT_EQ(ToolStatusName(f.view()), c.name) << c.key;
    }
}

// A placement and a paste take the pointer as a cross and name themselves in the status line;
// ending them gives the arrow and the Select Tool's name back.
TEST(PageTools, PlacementAndPasteTakeThePointer) {
    CanvasFixture f;
    ASSERT_TRUE(CanvasBeginPlacement(f.window, Component(0, 1, 0, 0, kCapacitor, u"")));
    EXPECT_EQ(CanvasCursorShape(f.view()), CursorShape::Cross);
    EXPECT_EQ(CanvasPaletteIndex(&f.window), 4 + int(kCapacitor));
    EXPECT_EQ(std::u16string_view(ToolStatusName(f.view())),
              u"Place component (R rotates, Esc ends)");
    EXPECT_TRUE(f.Key(kKeyEscape));
    EXPECT_EQ(f.view().tool, cmd::kSelectTool);
    EXPECT_EQ(CanvasCursorShape(f.view()), CursorShape::Arrow);

    std::u16string message;
    ASSERT_TRUE(CanvasBeginPaste(f.window, {Junction(0, 1, 0, 0)}, message));
    EXPECT_EQ(f.view().tool, cmd::kSelectTool);
    EXPECT_EQ(CanvasCursorShape(f.view()), CursorShape::Cross);
    EXPECT_EQ(CanvasPaletteIndex(&f.window), -1);
    EXPECT_EQ(std::u16string_view(ToolStatusName(f.view())), kPasteStatusName);
    f.Send(CanvasEventKind::RightDown, 0, 0);
    EXPECT_EQ(f.view().gesture, nullptr);
    EXPECT_EQ(CanvasCursorShape(f.view()), CursorShape::Arrow);
    EXPECT_EQ(std::u16string_view(ToolStatusName(f.view())), u"Select");
}

}  // namespace
}  // namespace kes
