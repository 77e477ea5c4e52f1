/*
 * Checks the canvas view's starting state and its geometry: attaching and detaching a view,
 * snapping to the grid, converting between pixels, page points and grid points, zooming about the
 * pointer, panning, splitting a wire route into segments, finding the directions wires leave a
 * point, object bounds and hit tests, and fitting the view to a page. Most tests are tables of
 * cases. Those that need a project build a fresh CanvasFixture for each case, so no view or
 * project state carries over from one case to the next.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "canvas/canvas_fixture.h"

namespace kes {
namespace {

using namespace kes::test;

// The default transform puts the origin at (-1, -1) with 16 pixels per grid unit, so page point
// (0, 0) lands at pixel (16, 16). Detaching is then checked twice: once with a history step to
// free, and once after the window's canvas pointer is already null.
TEST(CanvasAttach, InitialStateAndRelease) {
    CanvasFixture f;
    CanvasView& v = f.view();
    EXPECT_EQ(v.window, &f.window);
    EXPECT_EQ(v.project, f.project.get());
    EXPECT_EQ(v.pageId, 1u);
    EXPECT_EQ(v.originX, -1.0);
    EXPECT_EQ(v.originY, -1.0);
    EXPECT_EQ(v.scale, 16.0);
    EXPECT_EQ(v.tool, cmd::kSelectTool);
    EXPECT_EQ(v.gridVisible, 1);
    // All four counters and the placing flag are summed into one check that the new view starts
    // with nothing selected, dragged, recorded or being placed.
    EXPECT_EQ(v.selectionCount + v.dragCount + v.history.count + uint32_t(v.placing), 0u);
    SchematicObject w = Wire(1, 1, 0, 0, 3, 0);
    // Commits one added wire so that the history holds a step for the detach to free.
    ASSERT_TRUE(CommitAddRemove(*f.project, v.history, 1, &w, 1));
    CanvasDetach(f.window);  // frees the history's steps (checked by the sanitizer build)
    EXPECT_EQ(f.window.canvas, nullptr);
    // A second detach finds no canvas and must return without touching freed memory.
    CanvasDetach(f.window);  // nothing left to free
}

// The cases pin two rules. Halves round toward positive infinity, so 2.5 gives 3 and -2.5 gives
// -2. Results are clamped to the range -1,000,000 to 1,000,000, including -7e9, which is outside
// int32_t, and 999,999.6, which rounds exactly onto the limit.
TEST(Geometry, SnapCoordinate) {
    const std::pair<double, int32_t> cases[] = {
        {2.5, 3},
        {-2.5, -2},
        {2.49, 2},
        {-1'000'000.0, -1'000'000},
        {5'000'000.0, 1'000'000},
        {-7e9, -1'000'000},
        {999'999.6, 1'000'000},
        {0.0, 0},
    };
    for (auto [v, expected] : cases)
        EXPECT_EQ(SnapCoordinate(v), expected) << v;
}

// With origin -1 and scale 16: pixel = (page - origin) * scale, so page x 4 gives (4 + 1) * 16 =
// 80. Going back, 24 / 16 - 1 = 0.5 and 8 / 16 - 1 = -0.5. PixelToGrid rounds the same page
// values, so 23.9 gives 0.49, which becomes 0, and 24.1 gives 0.51, which becomes 1.
TEST(Geometry, PixelsAndGrid) {
    const ViewTransform initial{-1, -1, 16};
    EXPECT_EQ(PageToPixel(initial, 0, 0).x, 16);
    EXPECT_EQ(PageToPixel(initial, 0, 0).y, 16);
    EXPECT_EQ(PageToPixel(initial, 4, 0).x, 80);
    GridPoint g = PixelToGrid(initial, 23.9, 24.1);
    EXPECT_EQ(g, (GridPoint{0, 1}));
    PagePoint p = PixelToPage(initial, 24, 8);
    EXPECT_DOUBLE_EQ(p.x, 0.5);
    EXPECT_DOUBLE_EQ(p.y, -0.5);
}

// Scale is multiplied by the factor and kept within 4 to 64. Three notches: 1.25^3 = 1.953125, and
// 16 * 1.953125 = 31.25. Clamped above: 40 * 1.953125 = 78.125, which becomes 64. Clamped below: 5
// * 0.5 = 2.5, which becomes 4. When the scale is already at the limit in the factor's direction,
// the origin is left where it was.
TEST(Geometry, ZoomLimitsAndWheel) {
    struct Case {
        const char* name;
        double scale, factor, expectedScale;
        bool originMoves;
    };
    const Case cases[] = {
        {"zoom in at the top", 64, 1.25, 64, false},
        {"zoom out at the bottom", 4, 0.8, 4, false},
        {"zoom in", 16, 1.25, 20, true},
        {"zoom out", 16, 0.8, 12.8, true},
        {"three notches", 16, std::pow(1.25, 360 / 120.0), 31.25, true},
        {"clamped above", 40, std::pow(1.25, 3), 64, true},
        {"clamped below", 5, 0.5, 4, true},
    };
    for (const auto& c : cases) {
        CanvasFixture f;
        CanvasView& v = f.view();
        v.scale = c.scale;
        // Page x under pixel 300 is 300 / scale + originX. Zooming 16 to 20 keeps it at 300 / 16 -
        // 1 = 17.75, so the new origin must be 17.75 - 300 / 20 = 2.75.
        const double gx = 300 / v.scale + v.originX;  // grid position under the pointer
        ZoomAboutPoint(v, c.factor, 300, 200);
        EXPECT_DOUBLE_EQ(v.scale, c.expectedScale) << c.name;
        EXPECT_EQ(v.originX != -1.0, c.originMoves) << c.name;
        EXPECT_NEAR(300 / v.scale + v.originX, gx, 1e-9) << "the point under the pointer stays";
    }
}

// The origin moves against the pointer by the pixel delta divided by the scale. Moving by (+32,
// -16) at scale 16 is (2, -1) units, so the origin goes from (-1, -1) to (-3, 0), and the last
// pointer position is updated for the next step. At scale 4, a -32 pixel move adds 8 units to
// 999,999.9, and the result is clamped to 1,000,000.
TEST(Geometry, PanClampsTheOrigin) {
    CanvasFixture f;
    CanvasView& v = f.view();
    v.panLastX = 100;
    v.panLastY = 100;
    PanStep(v, 132, 84);
    EXPECT_DOUBLE_EQ(v.originX, -3.0);
    EXPECT_DOUBLE_EQ(v.originY, 0.0);
    EXPECT_EQ(v.panLastX, 132);
    v.originX = 999'999.9;
    v.scale = 4;
    PanStep(v, 100, 84);
    EXPECT_EQ(v.originX, 1'000'000.0);
}

// Segments are built with the given page (9) and id 0. A zero-length route gives no segment. A
// straight route gives one segment whatever the flag is. An L route turns at (x2, y1), or at (x1,
// y2) when vertical is set, so it gives two segments.
TEST(Geometry, RouteWire) {
    struct Case {
        int32_t x1, y1, x2, y2;
        bool vertical;
        std::vector<std::array<int32_t, 4>> segments;
    };
    const Case cases[] = {
        {0, 0, 0, 0, false, {}},
        {0, 0, 0, 0, true, {}},
        {0, 0, 5, 0, false, {{0, 0, 5, 0}}},
        {0, 0, 5, 0, true, {{0, 0, 5, 0}}},
        {0, 0, 5, 3, false, {{0, 0, 5, 0}, {5, 0, 5, 3}}},
        {0, 0, 5, 3, true, {{0, 0, 0, 3}, {0, 3, 5, 3}}},
        {2, 7, 2, -1, false, {{2, 7, 2, -1}}},
    };
    for (const auto& c : cases) {
        // RouteWire writes at most two segments, so two slots are enough.
        SchematicObject out[2];
        int n = RouteWire(9, c.x1, c.y1, c.x2, c.y2, c.vertical, out);
        ASSERT_EQ(size_t(n), c.segments.size());
        for (int i = 0; i < n; ++i) {
            SchematicObject expected =
                Wire(0, 9, c.segments[i][0], c.segments[i][1], c.segments[i][2], c.segments[i][3]);
            EXPECT_TRUE(ObjectsEqual(out[i], expected)) << i;
        }
    }
}

// From the cases: bit 1 is a wire leaving toward -x, 2 toward +x, 4 toward -y and 8 toward +y. A
// wire passing through the point counts both ways, and one ending there counts one way. Buses,
// wires on other pages and points not on any wire add nothing.
TEST(Geometry, DirectionMask) {
    struct Case {
        const char* name;
        std::vector<SchematicObject> objects;
        int32_t x, y;
        uint32_t mask;
    };
    const Case cases[] = {
        {"T", {Wire(1, 1, 0, 0, 10, 0), Wire(2, 1, 5, 0, 5, 6)}, 5, 0, 1 | 2 | 8},
        {"corner", {Wire(1, 1, 0, 0, 5, 0), Wire(2, 1, 5, 0, 5, 6)}, 5, 0, 1 | 8},
        {"straight joint", {Wire(1, 1, 0, 0, 5, 0), Wire(2, 1, 5, 0, 9, 0)}, 5, 0, 1 | 2},
        {"cross", {Wire(1, 1, 0, 5, 10, 5), Wire(2, 1, 5, 0, 5, 10)}, 5, 5, 15},
        {"bus does not count", {Wire(1, 1, 0, 0, 10, 0), Bus(2, 1, 5, 0, 5, 6)}, 5, 0, 1 | 2},
        {"other page", {Wire(1, 1, 0, 0, 10, 0), Wire(2, 2, 5, 0, 5, 6)}, 5, 0, 1 | 2},
        {"off the wire", {Wire(1, 1, 0, 0, 10, 0)}, 5, 1, 0},
    };
    for (const auto& c : cases) {
        CanvasFixture f;
        for (const auto& o : c.objects)
            Append(*f.project, o);
        EXPECT_EQ(WireDirectionMask(f.view(), c.x, c.y), c.mask) << c.name;
    }
    // A dot is needed where three directions meet, but not at a two-way corner.
    EXPECT_TRUE(MaskNeedsDot(1 | 2 | 8));
    EXPECT_FALSE(MaskNeedsDot(1 | 8));
}

// Bounds are {minX, minY, maxX, maxY}. A wire's ends are ordered, so (5, 3)-(-2, 3) gives {-2, 3,
// 5, 3}, and a junction collapses to its point.
TEST(Geometry, Bounds) {
    struct Case {
        const char* name;
        SchematicObject object;
        Bounds bounds;
    };
    const Case cases[] = {
        {"wire", Wire(1, 1, 5, 3, -2, 3), {-2, 3, 5, 3}},
        {"junction", Junction(1, 1, 4, 4), {4, 4, 4, 4}},
        {"upright R1", Component(1, 1, 10, 10, 0, u"R1"), {6, 2, 14, 14}},
        {"turned R1", Component(1, 1, 10, 10, 0, u"R1", u"", 1), {6, 6, 15, 14}},
        {"GND is compact", Component(1, 1, 10, 10, 5, u"GND1"), {6, 6, 17, 14}},
        {"long value", Component(1, 1, 0, 0, 0, u"R1", u"0123456789"), {-4, -8, 8, 4}},
        {"label NET", Label(1, 1, 3, 4, u"NET"), {3, 2, 7, 5}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ObjectBounds(c.object), c.bounds) << c.name;
    const SchematicObject r = Component(1, 1, 10, 10, 0, u"R1");
    // R1's left edge is at 6. A point at 5.5 is exactly the tolerance 0.5 away and hits, while 5.4
    // is 0.6 away and misses.
    EXPECT_TRUE(ObjectHitTest(r, 5.5, 2, 0.5)) << "the tolerance edge is inclusive";
    EXPECT_FALSE(ObjectHitTest(r, 5.4, 2, 0.5));
}

// FindTopmostHit takes page coordinates. At (10, 10) both R1 and wire 2 are hit, and the one
// appended later wins. Wire 3 is later still but lies on page 2, which this view does not show.
TEST(Geometry, TopmostHitIsTheLatestObject) {
    CanvasFixture f;
    Append(*f.project, Component(1, 1, 10, 10, 0, u"R1"));
    Append(*f.project, Wire(2, 1, 8, 10, 20, 10));
    Append(*f.project, Wire(3, 2, 8, 10, 20, 10));  // another page
    const SchematicObject* hit = FindTopmostHit(f.view(), 10, 10);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->id, 2u);
    EXPECT_EQ(FindTopmostHit(f.view(), 10, 3)->id, 1u);
    EXPECT_EQ(FindTopmostHit(f.view(), 50, 50), nullptr);
    f.view().scale = 5;  // five pixels are one grid unit now
    // The point is one unit past the wire's end at x 20. It counts as a hit at this scale, so the
    // tolerance depends on the scale.
    EXPECT_EQ(FindTopmostHit(f.view(), 21, 10)->id, 2u);
}

// The origin is always the drawing's center minus half the client size over the scale. For the
// single junction: 0 - 400 / 64 = -6.25 and 0 - 300 / 64 = -4.6875. For the wide wire: 800 / 396
// is about 2, clamped up to 4, so the origin is 198 - 400 / 4 = 98. Unclamped, 20 units in 240
// pixels gets scale 10, not 12, which leaves room around the drawing. An empty page with clamping
// resets to the defaults.
TEST(Geometry, FitView) {
    struct Case {
        const char* name;
        std::vector<SchematicObject> objects;
        int width, height;
        bool clamp;
        double scale, originX, originY;
    };
    const Case cases[] = {
        {"empty page resets", {}, 800, 600, true, 16, -1, -1},
        {"empty page printed", {}, 800, 600, false, 150, -400.0 / 150, -2},
        {"single junction", {Junction(1, 1, 0, 0)}, 800, 600, true, 64, -6.25, -4.6875},
        {"wide drawing", {Wire(1, 1, 0, 0, 396, 0)}, 800, 600, true, 4, 198 - 100, -75},
        {"zero client area", {Junction(1, 1, 0, 0)}, 0, 0, true, 4, 0, 0},
        {"unclamped", {Wire(1, 1, -10, 0, 10, 0)}, 240, 600, false, 10, -12, -30},
    };
    for (const auto& c : cases) {
        CanvasFixture f;
        for (const auto& o : c.objects)
            Append(*f.project, o);
        // An odd starting scale of 33 shows that every result is computed fresh and not carried
        // over.
        f.view().scale = 33;
        FitView(f.view(), c.width, c.height, c.clamp);
        EXPECT_DOUBLE_EQ(f.view().scale, c.scale) << c.name;
        EXPECT_DOUBLE_EQ(f.view().originX, c.originX) << c.name;
        EXPECT_DOUBLE_EQ(f.view().originY, c.originY) << c.name;
    }
}

}  // namespace
}  // namespace kes
