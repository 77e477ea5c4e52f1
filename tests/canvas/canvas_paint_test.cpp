/*
 * Paints canvas views into a RecordingSurface and checks the recorded primitives by kind, box, pen
 * and brush. Paint records a whole CanvasPaint at a given size, Only keeps one kind in draw order,
 * and Box gives the corners for comparison. Every expectation uses the initial view's mapping of
 * 16 pixels a unit with grid 0 at pixel 16, so grid (x, y) is pixel ((x+1)*16, (y+1)*16). The last
 * test checks PageIndex against the per-point WireDirectionMask on random pages, and checks a full
 * paint's junction dots against those drawn point by point.
 */
#include <gtest/gtest.h>

#include <random>

#include "canvas/canvas_fixture.h"
#include "canvas/canvas_paint.h"
#include "surface/recording_surface.h"
#include "symbols/symbol_render.h"

namespace kes {
namespace {

using namespace kes::test;

// Records one full paint of the view on a surface of the given size, 200 x 120 by default, and
// returns the primitives in draw order.
std::vector<Primitive> Paint(CanvasView& v, int width = 200, int height = 120) {
    RecordingSurface dc(width, height);
    CanvasPaint(v, dc);
    return dc.primitives();
}

// Keeps only the primitives of one kind, in their original order.
std::vector<Primitive> Only(const std::vector<Primitive>& all, PrimitiveKind kind) {
    std::vector<Primitive> out;
    for (const auto& p : all) {
        if (p.kind == kind)
            out.push_back(p);
    }
    return out;
}

// Gives the corners as x1, y1, x2, y2, so tests can compare whole boxes at once.
std::array<int, 4> Box(const Primitive& p) {
    return {p.x1, p.y1, p.x2, p.y2};
}

TEST(CanvasPaint, BackgroundThenGridDots) {
    CanvasFixture f;
    auto prims = Paint(f.view());
    ASSERT_FALSE(prims.empty());
    // The first primitive fills the whole area with the background, and the grid dots follow as
    // single pixels.
    EXPECT_EQ(prims[0].kind, PrimitiveKind::FillRect);
    EXPECT_EQ(Box(prims[0]), (std::array{0, 0, 200, 120}));
    EXPECT_EQ(prims[0].color, kBackgroundColor);
    auto dots = Only(prims, PrimitiveKind::Pixel);
    // Columns -1..13 and rows -1..8 at 16 pixels a unit: 15 x 10 dots.
    EXPECT_EQ(dots.size(), 15u * 10u);
    bool origin = false;
    for (const auto& d : dots) {
        EXPECT_EQ(d.color, kGridColor);
        origin = origin || (d.x1 == 16 && d.y1 == 16);
    }
    EXPECT_TRUE(origin) << "grid point (0, 0) is the pixel (16, 16)";

    // Turning the grid off removes every Pixel primitive.
    f.view().gridVisible = 0;
    EXPECT_TRUE(Only(Paint(f.view()), PrimitiveKind::Pixel).empty());
}

// A simulation's text grows and shrinks with the drawing, as the symbols' texts do.
TEST(CanvasPaint, NotesScaleWithTheZoom) {
    // At the smallest, a middle and the largest scale, the note's font height and width are the
    // scale times the note constants, truncated to int. Its text starts at the page point mapped
    // through the view's transform. The filled ground behind it is exactly three character widths
    // wide, one for each character of the text.
    for (const double scale : {kMinScale, 16.0, kMaxScale}) {
        CanvasFixture f;
        f.view().scale = scale;
        RecordingSurface dc(800, 600);
        DrawPageNote(f.view(), dc, PageNote{2, 3, u"5 V"});
        const Primitive* text = nullptr;
        const Primitive* ground = nullptr;
        for (const Primitive& p : dc.primitives()) {
            text = p.kind == PrimitiveKind::Text ? &p : text;
            ground = p.kind == PrimitiveKind::FillRect ? &p : ground;
        }
        ASSERT_NE(text, nullptr);
        ASSERT_NE(ground, nullptr);
        EXPECT_EQ(text->font.height, int(scale * kNoteHeight)) << scale;
        EXPECT_EQ(text->font.width, int(scale * kNoteCharWidth)) << scale;
        const PixelPoint at = PageToPixel(f.view().Transform(), 2, 3);
        EXPECT_EQ(text->x1, at.x);
        EXPECT_EQ(text->y1, at.y);
        EXPECT_EQ(ground->x2 - ground->x1, 3 * text->font.width) << "the box fits the text";
    }
}

TEST(CanvasPaint, SelectedWireAndItsHandles) {
    CanvasFixture f;
    // Wire (0,0)-(4,0) maps to pixels (16,16)-(80,16). Once selected, it draws with the selection
    // pen, and each end gets a filled square handle from 3 pixels before to 4 after the end, for
    // example 13..20 around 16.
    Append(*f.project, Wire(1, 1, 0, 0, 4, 0));
    f.view().selection[0] = 1;
    f.view().selectionCount = 1;
    auto prims = Paint(f.view());
    auto lines = Only(prims, PrimitiveKind::Line);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(Box(lines[0]), (std::array{16, 16, 80, 16}));
    EXPECT_EQ(lines[0].pen, kSelectionPen);
    auto handles = Only(prims, PrimitiveKind::Rectangle);
    ASSERT_EQ(handles.size(), 2u);
    EXPECT_EQ(Box(handles[0]), (std::array{13, 13, 20, 20}));
    EXPECT_EQ(Box(handles[1]), (std::array{77, 13, 84, 20}));
    EXPECT_EQ(handles[0].pen, kSelectionPen);
    EXPECT_EQ(handles[0].brush, kFillBrush);
}

TEST(CanvasPaint, JunctionObjectsAndAutomaticDots) {
    CanvasFixture f;
    // Junction 3 at (2,4) maps to pixel (48,80), and the T at (5,0) maps to (96,16). The plain
    // ends at (0,0), (10,0) and (5,6) get no dot, so exactly two ellipses are drawn, the object
    // first.
    Append(*f.project, Wire(1, 1, 0, 0, 10, 0));
    Append(*f.project, Wire(2, 1, 5, 0, 5, 6));  // a T at (5, 0)
    Append(*f.project, Junction(3, 1, 2, 4));
    f.view().selection[0] = 3;
    f.view().selectionCount = 1;
    auto ellipses = Only(Paint(f.view()), PrimitiveKind::Ellipse);
    ASSERT_EQ(ellipses.size(), 2u);
    // The junction object: radius 4, a 9 x 9 box, selected.
    EXPECT_EQ(Box(ellipses[0]), (std::array{48 - 4, 80 - 4, 48 + 5, 80 + 5}));
    EXPECT_EQ(ellipses[0].pen, kSelectionPen);
    EXPECT_EQ(ellipses[0].brush, kFillBrush);
    // The automatic dot of the T: radius 3, a 7 x 7 box, drawn once for the one end there.
    EXPECT_EQ(Box(ellipses[1]), (std::array{96 - 3, 16 - 3, 96 + 4, 16 + 4}));
    EXPECT_EQ(ellipses[1].pen, kObjectPen);
}

TEST(CanvasPaint, PrintingDotRadius) {
    CanvasFixture f;
    Append(*f.project, Junction(1, 1, 0, 0));
    // With dotRadius set to 2, the junction at (0,0), pixel (16,16), draws with radius 2, giving
    // the box 14..19.
    f.view().dotRadius = 2;
    RecordingSurface dc(100, 100);
    DrawObject(f.view(), dc, f.project->objects[0]);
    EXPECT_EQ(Box(dc.primitives()[0]), (std::array{14, 14, 19, 19}));
}

TEST(CanvasPaint, NoDotWhereAWireEndsOnABus) {
    CanvasFixture f;
    // A wire ending on the middle of a bus forms a T like the wire case above, yet no automatic
    // dot appears.
    Append(*f.project, Bus(1, 1, 0, 0, 10, 0));
    Append(*f.project, Wire(2, 1, 5, 0, 5, 6));
    EXPECT_TRUE(Only(Paint(f.view()), PrimitiveKind::Ellipse).empty());
}

TEST(CanvasPaint, BusWidthsInEveryState) {
    CanvasFixture f;
    // Bus 1 is plain, bus 2 is selected, and an active bus chain runs from anchor (0,4) to cursor
    // (6,4). The lines come in that order: the plain bus at width 6, the selected one at width 9,
    // then the preview at width 3 from pixel (16,80) to (112,80).
    Append(*f.project, Bus(1, 1, 0, 0, 4, 0));
    Append(*f.project, Bus(2, 1, 0, 2, 4, 2));
    f.view().selection[0] = 2;
    f.view().selectionCount = 1;
    f.view().tool = cmd::kBusTool;
    f.view().wireActive = 1;
    f.view().anchorX = 0;
    f.view().anchorY = 4;
    f.view().cursorX = 6;
    f.view().cursorY = 4;
    auto lines = Only(Paint(f.view()), PrimitiveKind::Line);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].pen, (Pen{PenStyle::Solid, 6, kObjectColor}));
    EXPECT_EQ(lines[1].pen, (Pen{PenStyle::Solid, 9, kSelectionColor}));
    EXPECT_EQ(lines[2].pen, (Pen{PenStyle::Solid, 3, kPreviewColor})) << "preview bus is solid";
    EXPECT_EQ(Box(lines[2]), (std::array{16, 80, 112, 80}));
}

TEST(CanvasPaint, Previews) {
    // Three previews are shown in turn on one view. The grid is off so that only preview
    // primitives of each checked kind appear.
    CanvasFixture f;
    CanvasView& v = f.view();
    v.gridVisible = 0;
    v.placing = 1;
    v.pending = Label(0, 1, 0, 0, u"NET");
    v.cursorX = 2;
    v.cursorY = 3;
    auto prims = Paint(v);
    auto texts = Only(prims, PrimitiveKind::Text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].color, kPreviewColor);
    EXPECT_EQ((std::pair{texts[0].x1, texts[0].y1}), (std::pair{64, 40}));

    v.placing = 0;
    v.wireActive = 1;
    v.tool = cmd::kWireTool;
    v.anchorX = 0;
    v.anchorY = 0;
    // Routing vertical first from anchor (0,0) to cursor (2,3) draws the vertical leg first, from
    // pixel (16,16) to (16,64).
    v.routeVerticalFirst = 1;
    auto lines = Only(Paint(v), PrimitiveKind::Line);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(Box(lines[0]), (std::array{16, 16, 16, 64}));
    EXPECT_EQ(lines[0].pen, kPreviewPen);

    v.wireActive = 0;
    // The band runs from anchor pixel (50,10) to cursor pixel (20,40). It is put in order so the
    // smaller corner comes first, and one pixel is added to the far corner, giving a hollow
    // (20,10)-(51,41).
    v.bandActive = 1;
    v.bandAnchorX = 50;
    v.bandAnchorY = 10;
    v.cursorPixelX = 20;
    v.cursorPixelY = 40;
    auto bands = Only(Paint(v), PrimitiveKind::Rectangle);
    ASSERT_EQ(bands.size(), 1u);
    EXPECT_EQ(Box(bands[0]), (std::array{20, 10, 51, 41}));
    EXPECT_EQ(bands[0].brush.style, BrushStyle::Hollow);
}

TEST(CanvasPaint, InvalidDragShowsNoPreview) {
    CanvasFixture f;
    CanvasView& v = f.view();
    // An invalid drag, here a wire end moved onto the other end, draws no preview of the moved
    // copy. Once the drag is valid, the copy is drawn after the wire with the preview pen.
    v.gridVisible = 0;
    Append(*f.project, Wire(1, 1, 0, 0, 4, 0));
    v.dragging = 1;
    v.dragCount = 1;
    v.dragSource[0] = f.project->objects[0];
    v.dragMoved[0] = Wire(1, 1, 0, 0, 0, 0);  // the end dragged onto the other end
    v.dragValid = 0;
    EXPECT_EQ(Only(Paint(v), PrimitiveKind::Line).size(), 1u) << "only the wire itself";
    v.dragMoved[0] = Wire(1, 1, 0, 0, 4, 2);
    v.dragValid = 1;
    auto lines = Only(Paint(v), PrimitiveKind::Line);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].pen, kPreviewPen);
}

TEST(CanvasPaint, ZeroSizedAreaPaintsWithoutFailing) {
    CanvasFixture f;
    Append(*f.project, Wire(1, 1, 0, 0, 4, 0));
    // A 0 x 0 surface still records primitives and must not fail.
    RecordingSurface dc(0, 0);
    CanvasPaint(f.view(), dc);
    EXPECT_FALSE(dc.primitives().empty());
}

// The page index must give the same masks as the plain per-point test.
TEST(PageIndex, AgreesWithThePlainTestOnRandomPages) {
    // A fixed seed keeps the 200 random pages the same on every run. Each page has 1 to 60 objects
    // at x, y in 0..11: horizontal wires, upward vertical wires, horizontal buses and junctions.
    // About one in five goes on page 2, which the page-1 index must ignore.
    std::mt19937 random(11);
    for (int round = 0; round < 200; ++round) {
        CanvasFixture f;
        const int n = 1 + int(random() % 60);
        for (int i = 0; i < n; ++i) {
            int32_t x = int32_t(random() % 12), y = int32_t(random() % 12);
            int32_t len = 1 + int32_t(random() % 8);
            uint32_t page = random() % 5 == 0 ? 2 : 1;
            switch (random() % 4) {
                case 0:
                    Append(*f.project, Wire(uint32_t(i + 1), page, x, y, x + len, y));
                    break;
                case 1:
                    Append(*f.project, Wire(uint32_t(i + 1), page, x, y, x, y - len));
                    break;
                case 2:
                    Append(*f.project, Bus(uint32_t(i + 1), page, x, y, x + len, y));
                    break;
                case 3:
                    Append(*f.project, Junction(uint32_t(i + 1), page, x, y));
                    break;
            }
        }
        // The index is built once for the view's page and then queried alongside
        // WireDirectionMask. It is checked first at every page-1 wire end, then over a grid from
        // (-2,-10) to (22,22). That grid covers every coordinate the objects can reach (x up to
        // 19, y from -8 to 11) and some empty space around them.
        PageIndex index(*f.project, f.view().pageId);
        for (uint32_t i = 0; i < f.project->objectCount; ++i) {
            const SchematicObject& o = f.project->objects[i];
            if (o.pageId != 1 || !IsKind(o, ObjectKind::Wire))
                continue;
            for (auto [x, y] : {std::pair{o.x1, o.y1}, std::pair{o.x2, o.y2}}) {
                ASSERT_EQ(index.MaskAt(x, y), WireDirectionMask(f.view(), x, y))
                    << "round " << round << " at " << x << "," << y;
            }
        }
        // Along the wires too, not only at their ends (the per-point test asks anywhere).
        for (int32_t y = -10; y <= 22; ++y) {
            for (int32_t x = -2; x <= 22; ++x) {
                ASSERT_EQ(index.MaskAt(x, y), WireDirectionMask(f.view(), x, y))
                    << "round " << round << " at " << x << "," << y;
            }
        }
        // The whole paint's dots equal the dots the plain routine draws.
        RecordingSurface fast(300, 300), plain(300, 300);
        // The full paint draws its junction dots through the index. The plain side calls
        // DrawJunctionDot at both ends of each page-1 wire, so the two dot lists must match in
        // count and order.
        CanvasPaint(f.view(), fast);
        for (uint32_t i = 0; i < f.project->objectCount; ++i) {
            const SchematicObject& o = f.project->objects[i];
            if (o.pageId != 1 || !IsKind(o, ObjectKind::Wire))
                continue;
            DrawJunctionDot(f.view(), plain, o.x1, o.y1);
            DrawJunctionDot(f.view(), plain, o.x2, o.y2);
        }
        std::vector<std::array<int, 4>> fastDots, plainDots;
        // Automatic dots are told from junction objects by their 7-pixel width, which is radius 3
        // at the initial scale.
        for (const auto& p : fast.primitives())
            if (p.kind == PrimitiveKind::Ellipse && p.x2 - p.x1 == 7)
                fastDots.push_back(Box(p));
        // The plain surface holds only what DrawJunctionDot drew, so every primitive is kept.
        for (const auto& p : plain.primitives())
            plainDots.push_back(Box(p));
        ASSERT_EQ(fastDots, plainDots) << "round " << round;
    }
}

}  // namespace
}  // namespace kes
