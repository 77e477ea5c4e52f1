#include "app/window_layout.h"

#include <gtest/gtest.h>

#include "canvas/command_ids.h"

namespace kes {
namespace {

// Which windows an arrangement moves and in what order: the cascade ends with the active one,
// tiles keep the order given, and minimised windows stay where they are.
TEST(ArrangeWindows, OrderAndPlaces) {
    const std::vector<ArrangedWindow> windows = {
        {false, false}, {false, true}, {true, false}, {false, false}};
    const std::vector<WindowPlace> cascade =
        ArrangeWindows(Arrangement::Cascade, windows, 1000, 800, 25);
    ASSERT_EQ(cascade.size(), 3u);
    const size_t cascadeOrder[] = {0, 3, 1};
    for (size_t i = 0; i < cascade.size(); ++i) {
        EXPECT_EQ(cascade[i].window, cascadeOrder[i]);
        EXPECT_EQ(cascade[i].rect, CascadeRect(int(i), 1000, 800, 25));
    }
    for (const Arrangement a : {Arrangement::TileHorizontally, Arrangement::TileVertically}) {
        const std::vector<WindowPlace> tiles = ArrangeWindows(a, windows, 1000, 800, 25);
        const std::vector<WindowRect> rects =
            TileRects(3, 1000, 800, a == Arrangement::TileHorizontally);
        ASSERT_EQ(tiles.size(), 3u);
        const size_t tileOrder[] = {0, 1, 3};
        for (size_t i = 0; i < tiles.size(); ++i) {
            EXPECT_EQ(tiles[i].window, tileOrder[i]);
            EXPECT_EQ(tiles[i].rect, rects[i]);
        }
    }
    EXPECT_TRUE(ArrangeWindows(Arrangement::Cascade, {{true, true}}, 1000, 800, 25).empty());
}

TEST(CascadeRect, StepsInsideTheAreaAndStartsAgain) {
    // 1000 x 800: windows of 750 x 600; (1000 - 750) / 25 = 10, (800 - 600) / 25 = 8 steps fit.
    EXPECT_EQ(CascadeRect(0, 1000, 800, 25), (WindowRect{0, 0, 750, 600}));
    EXPECT_EQ(CascadeRect(1, 1000, 800, 25), (WindowRect{25, 25, 750, 600}));
    EXPECT_EQ(CascadeRect(8, 1000, 800, 25), (WindowRect{200, 200, 750, 600}));
    EXPECT_EQ(CascadeRect(9, 1000, 800, 25), (WindowRect{0, 0, 750, 600}));
    for (int i = 0; i < 128; ++i) {
        const WindowRect r = CascadeRect(i, 1000, 800, 25);
        EXPECT_LE(r.x + r.width, 1000);
        EXPECT_LE(r.y + r.height, 800);
    }
    // An area too small for a second step, or none at all, still gives a window.
    EXPECT_EQ(CascadeRect(3, 40, 40, 25), (WindowRect{0, 0, 30, 30}));
    EXPECT_EQ(CascadeRect(2, 0, 0, 0), (WindowRect{0, 0, 1, 1}));
}

TEST(TileRects, FillTheAreaWithTheRestInTheLast) {
    EXPECT_EQ(
        TileRects(3, 1000, 800, true),
        (std::vector<WindowRect>{{0, 0, 1000, 266}, {0, 266, 1000, 266}, {0, 532, 1000, 268}}));
    EXPECT_EQ(TileRects(3, 1000, 800, false),
              (std::vector<WindowRect>{{0, 0, 333, 800}, {333, 0, 333, 800}, {666, 0, 334, 800}}));
    EXPECT_TRUE(TileRects(0, 1000, 800, true).empty());
}

TEST(WindowListEntries, NineLinesThenTheWholeList) {
    std::vector<std::u16string> titles;
    for (int i = 1; i <= 12; ++i)
        titles.push_back(u"P" + std::u16string(1, char16_t(u'a' + i)));
    // Few windows: one line each, numbered, the active one checked.
    const auto three = WindowListEntries({titles.begin(), titles.begin() + 3}, 1);
    ASSERT_EQ(three.size(), 3u);
    EXPECT_EQ(three[0].label, u"&1 Pb");
    EXPECT_EQ(three[2].id, cmd::kFirstWindowListId + 2);
    EXPECT_FALSE(three[0].checked);
    EXPECT_TRUE(three[1].checked);

    // Twelve: nine lines and the line of the whole list.
    const auto twelve = WindowListEntries(titles, 0);
    ASSERT_EQ(twelve.size(), 10u);
    EXPECT_EQ(twelve[8].label, u"&9 Pj");
    EXPECT_EQ(twelve[9].id, cmd::kMoreWindows);
    EXPECT_EQ(twelve[9].window, -1);
    EXPECT_EQ(twelve[9].label, u"&More Windows...");

    // An active window beyond the ninth takes the ninth line.
    const auto late = WindowListEntries(titles, 11);
    EXPECT_EQ(late[8].window, 11);
    EXPECT_EQ(late[8].label, u"&9 Pm");
    EXPECT_TRUE(late[8].checked);

    EXPECT_TRUE(WindowListEntries({}, -1).empty());
}

}  // namespace
}  // namespace kes

namespace kes {
namespace {

TEST(ResultsWindowPosition, LowerRightInsideTheOwnerAndOnTheScreen) {
    const WindowRect work{0, 0, 1600, 1000};
    struct Case {
        WindowRect owner;
        WindowRect expected;
    } cases[] = {
        {{100, 50, 1280, 800}, {1380 - 24 - 360, 850 - 48 - 320, 360, 320}},
        // An owner reaching past the screen's right and bottom edges: kept on the screen.
        {{1400, 900, 1280, 800}, {1600 - 360, 1000 - 320, 360, 320}},
        // An owner smaller than the window, at the screen's corner: the window's top left stays
        // on the screen.
        {{0, 0, 200, 150}, {0, 0, 360, 320}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ResultsWindowPosition(c.owner, 360, 320, work), c.expected);
    }
}

}  // namespace
}  // namespace kes
