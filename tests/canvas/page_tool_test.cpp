#include "canvas/page_tool.h"

#include <gtest/gtest.h>

#include "canvas/canvas_fixture.h"
#include "canvas/paste_gesture.h"

namespace kes {
namespace {

using namespace kes::test;

// Each tool's key chooses its object: the pointer's shape and the palette item follow the tool.
TEST(PageTools, EachToolHasItsCursorAndPaletteItem) {
    const struct {
        int key;
        uint32_t tool;
        CursorShape cursor;
        int palette;
    } cases[] = {
        {'W', cmd::kWireTool, CursorShape::Cross, 0},
        {'B', cmd::kBusTool, CursorShape::Cross, 1},
        {'J', cmd::kJunctionTool, CursorShape::Cross, 2},
        {'P', cmd::kPanTool, CursorShape::Hand, -1},
        {'S', cmd::kSelectTool, CursorShape::Arrow, -1},
    };
    CanvasFixture f;
    for (const auto& c : cases) {
        ASSERT_TRUE(f.Key(c.key)) << c.key;
        EXPECT_EQ(f.view().tool, c.tool) << c.key;
        EXPECT_EQ(CanvasCursorShape(f.view()), c.cursor) << c.key;
        EXPECT_EQ(CanvasPaletteIndex(&f.window), c.palette) << c.key;
    }
}

// A placement and a paste take the pointer as a cross; ending them gives the arrow back.
TEST(PageTools, PlacementAndPasteTakeThePointer) {
    CanvasFixture f;
    ASSERT_TRUE(CanvasBeginPlacement(f.window, Component(0, 1, 0, 0, kCapacitor, u"")));
    EXPECT_EQ(CanvasCursorShape(f.view()), CursorShape::Cross);
    EXPECT_EQ(CanvasPaletteIndex(&f.window), 4 + int(kCapacitor));
    EXPECT_TRUE(f.Key(kKeyEscape));
    EXPECT_EQ(f.view().tool, cmd::kSelectTool);
    EXPECT_EQ(CanvasCursorShape(f.view()), CursorShape::Arrow);

    std::u16string message;
    ASSERT_TRUE(CanvasBeginPaste(f.window, {Junction(0, 1, 0, 0)}, message));
    EXPECT_EQ(f.view().tool, cmd::kSelectTool);
    EXPECT_EQ(CanvasCursorShape(f.view()), CursorShape::Cross);
    EXPECT_EQ(CanvasPaletteIndex(&f.window), -1);
    f.Send(CanvasEventKind::RightDown, 0, 0);
    EXPECT_EQ(f.view().gesture, nullptr);
    EXPECT_EQ(CanvasCursorShape(f.view()), CursorShape::Arrow);
}

}  // namespace
}  // namespace kes
