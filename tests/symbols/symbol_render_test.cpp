/*
 * Checks how symbols are drawn onto a RecordingSurface: the primitives DrawSymbol gives for
 * built-in components and labels, their pixel positions in each rotation, font and dot sizes as
 * the scale changes, and DrawComponent on a library-style definition. Draw wraps each call,
 * selecting a known pen and brush first and checking they are back afterwards, then hands the
 * recorded primitives to the tests, which pick them out by kind with OfKind. Positions follow from
 * the view's 16 pixels a unit, with page (x, y) at pixel (16x, 16y) in a view at origin (0, 0).
 */
#include <gtest/gtest.h>

#include "support/fixtures.h"
#include "surface/recording_surface.h"
#include "symbols/symbol_catalog.h"
#include "symbols/symbol_render.h"

namespace kes {
namespace {

using namespace kes::test;

// ---- drawing --------------------------------------------------------------------------------

const Pen kPen{PenStyle::Solid, 2, {1, 2, 3}};

// The brush and pen chosen here are distinctive, so any that DrawSymbol leaves selected shows up
// in the checks below.
std::vector<Primitive> Draw(const SchematicObject& o, ViewTransform view = {0, 0, 16}) {
    RecordingSurface dc(400, 400);
    dc.SelectPen(kPen);
    const Brush brush{BrushStyle::Solid, {9, 9, 9}};
    dc.SelectBrush(brush);
    DrawSymbol(dc, view, o);
    EXPECT_EQ(dc.CurrentBrush(), brush) << "the caller's brush comes back";
    EXPECT_EQ(dc.CurrentPen(), kPen);
    return dc.primitives();
}

// Keeps the original order, so tests can index the nth line or text.
std::vector<Primitive> OfKind(const std::vector<Primitive>& all, PrimitiveKind kind) {
    std::vector<Primitive> out;
    for (const auto& p : all) {
        if (p.kind == kind)
            out.push_back(p);
    }
    return out;
}

// The anchor (10, 5) is pixel (160, 80); the first line is the left lead from -4 to -2 units,
// pixels 96 to 128 at y 80.
TEST(DrawSymbol, ResistorAt10_5) {
    auto prims = Draw(Component(1, 1, 10, 5, kResistor, u"R1", u"10k"));
    ASSERT_GE(prims.size(), 4u);
    EXPECT_EQ(prims[0].kind, PrimitiveKind::Line);
    EXPECT_EQ((std::array{prims[0].x1, prims[0].y1, prims[0].x2, prims[0].y2}),
              (std::array{96, 80, 128, 80}));
    auto ellipses = OfKind(prims, PrimitiveKind::Ellipse);
    ASSERT_EQ(ellipses.size(), 2u);
    // A dot of radius 1 pixel around the lead end (96, 80), drawn hollow.
    EXPECT_EQ((std::array{ellipses[0].x1, ellipses[0].y1, ellipses[0].x2, ellipses[0].y2}),
              (std::array{95, 79, 98, 82}));
    EXPECT_EQ(ellipses[0].brush.style, BrushStyle::Hollow);
    auto texts = OfKind(prims, PrimitiveKind::Text);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].text, u"R1");
    // Reference and value are drawn at the anchor's x of 160, with the value 24 pixels below the
    // reference.
    EXPECT_EQ((std::pair{texts[0].x1, texts[0].y1}), (std::pair{160, -36}));
    EXPECT_EQ(texts[1].text, u"10k");
    EXPECT_EQ((std::pair{texts[1].x1, texts[1].y1}), (std::pair{160, -12}));
    EXPECT_EQ(texts[0].font, (TextFont{19, 11}));
    EXPECT_EQ(texts[0].color, kPen.color) << "text takes the pen's colour";
    // Frame (2 lines, 2 dots), 9 zig-zag lines, 2 texts.
    EXPECT_EQ(OfKind(prims, PrimitiveKind::Line).size(), 11u);
}

// A quarter turn points the left lead up: from 4 units above the anchor, y 80 - 64 = 16, to 2
// units above, y 48.
TEST(DrawSymbol, ResistorTurnedAQuarter) {
    auto prims = Draw(Component(1, 1, 10, 5, kResistor, u"R1", u"", 1));
    auto lines = OfKind(prims, PrimitiveKind::Line);
    EXPECT_EQ((std::array{lines[0].x1, lines[0].y1, lines[0].x2, lines[0].y2}),
              (std::array{160, 16, 160, 48}));
    EXPECT_EQ((std::array{lines[1].x1, lines[1].y1, lines[1].x2, lines[1].y2}),
              (std::array{160, 112, 160, 144}));
    auto texts = OfKind(prims, PrimitiveKind::Text);
    // The reference moves with the turn, to (208, 48) here, and no value text is drawn.
    ASSERT_EQ(texts.size(), 1u) << "an empty value draws nothing";
    EXPECT_EQ((std::pair{texts[0].x1, texts[0].y1}), (std::pair{208, 48}));
}

// Ground texts stay at the same place beside the symbol whatever the rotation, unlike the
// resistor's.
TEST(DrawSymbol, GndTextsBesideInEveryRotation) {
    for (uint32_t r = 0; r < 4; ++r) {
        auto texts =
            OfKind(Draw(Component(1, 1, 0, 0, kGnd, u"GND1", u"0V", r)), PrimitiveKind::Text);
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_EQ((std::pair{texts[0].x1, texts[0].y1}), (std::pair{48, -32})) << r;
        EXPECT_EQ((std::pair{texts[1].x1, texts[1].y1}), (std::pair{48, -8})) << r;
    }
}

TEST(DrawSymbol, DiodeAnodeFollowsRotation) {
    // The anode bar is the line (-1, -1.5)-(-1, 1.5), the third of the body.
    auto anode = [](uint32_t r) {
        auto lines =
            OfKind(Draw(Component(1, 1, 0, 0, kDiode, u"D1", u"", r)), PrimitiveKind::Line);
        // With rotation 0 the bar at local x -1 is at pixel -16; rotation 2 moves it to +16, and
        // rotation 3 makes it horizontal at y 16.
        return lines[4];  // after the two frame leads and the two body leads
    };
    EXPECT_EQ(anode(0).x1, -16);
    EXPECT_EQ(anode(2).x1, 16) << "anode on the right";
    EXPECT_EQ(anode(3).y1, 16) << "anode down";
    EXPECT_EQ(anode(3).y2, 16);
}

// The plus and minus signs keep their horizontal and vertical strokes in every rotation; only
// their centres turn.
TEST(DrawSymbol, VoltageSourceSignsStayUpright) {
    for (uint32_t r = 0; r < 4; ++r) {
        auto lines =
            OfKind(Draw(Component(1, 1, 0, 0, kVoltageSource, u"V1", u"", r)), PrimitiveKind::Line);
        ASSERT_EQ(lines.size(), 5u);
        const auto& plusH = lines[2];
        const auto& plusV = lines[3];
        const auto& minus = lines[4];
        EXPECT_EQ(plusH.y1, plusH.y2) << r;
        // Each half of the plus bar is 6 pixels, so the bar is 12 wide.
        EXPECT_EQ(plusH.x2 - plusH.x1, 12) << "h = trunc(16 * 0.4) on each side";
        EXPECT_EQ(plusV.x1, plusV.x2) << r;
        EXPECT_EQ(minus.y1, minus.y2) << r;
        // The centre of the plus sign turns with the symbol: (-0.9, 0) local.
        const int cx = (plusH.x1 + plusH.x2) / 2, cy = plusH.y1;
        // -0.9 units at 16 pixels a unit is -14.4, drawn at -14; the centre then turns a quarter
        // per rotation.
        const std::pair<int, int> centres[] = {{-14, 0}, {0, -14}, {14, 0}, {0, 14}};
        EXPECT_EQ((std::pair{cx, cy}), centres[r]) << r;
    }
}

// Fonts shrink with the scale down to a floor of {1, 1} at scale 0.5, while the dot box stays 3
// pixels wide at every scale.
TEST(DrawSymbol, FontSizesAndDotsAtSmallScales) {
    struct Case {
        double scale;
        TextFont font;
        int dotBox;  // width of the lead-end dot box
    };
    for (const Case c : {Case{16, {19, 11}, 3}, Case{4, {4, 2}, 3}, Case{0.5, {1, 1}, 3}}) {
        auto prims = Draw(Component(1, 1, 0, 0, kResistor, u"R1"), {0, 0, c.scale});
        auto texts = OfKind(prims, PrimitiveKind::Text);
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts[0].font, c.font) << c.scale;
        auto dots = OfKind(prims, PrimitiveKind::Ellipse);
        EXPECT_EQ(dots[0].x2 - dots[0].x1, c.dotBox) << "radius 1 at scale " << c.scale;
    }
}

TEST(DrawSymbol, LabelDiamondAndText) {
    auto prims = Draw(Label(1, 1, 2, 3, u"NET"));
    auto lines = OfKind(prims, PrimitiveKind::Line);
    ASSERT_EQ(lines.size(), 4u);
    // The label at (2, 3) is pixel (32, 48); 0.35 units is 5.6 pixels, which ends the first
    // diamond edge at (38, 42).
    EXPECT_EQ((std::array{lines[0].x1, lines[0].y1, lines[0].x2, lines[0].y2}),
              (std::array{32, 48, 38, 42}));  // (0,0) to (0.35,-0.35)
    auto texts = OfKind(prims, PrimitiveKind::Text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, u"NET");
    // The text sits one unit right of the anchor and 24 pixels above it.
    EXPECT_EQ((std::pair{texts[0].x1, texts[0].y1}), (std::pair{48, 24}));
}

// At (10, 10), 4 units either way is pixels 96 to 224; 3 pixels of slack on each side allow for
// the lead-end dots.
TEST(DrawSymbol, EverySymbolStaysWithinFourUnits) {
    for (uint32_t s = 0; s < kSymbolCount; ++s) {
        for (uint32_t r = 0; r < 4; ++r) {
            for (const auto& p : Draw(Component(1, 1, 10, 10, s, u"", u"", r))) {
                if (p.kind == PrimitiveKind::Text)
                    continue;
                for (int v : {p.x1, p.y1, p.x2, p.y2}) {
                    EXPECT_GE(v, 6 * 16 - 3) << s << " " << r;
                    EXPECT_LE(v, 14 * 16 + 3) << s << " " << r;
                }
            }
        }
    }
}

// A symbol of the form a library gives: y growing upwards, a pin that draws its own lead, a hidden
// pin, an arc, a text, a filled box and a wider stroke. The drawing turns y to the screen's and
// gives the caller's pen and brush back.
TEST(DrawComponent, LibraryShapedDefinition) {
    // A hand-built definition outside the catalogue: the component uses symbol number
    // kSymbolCount, so only the definition passed in can be drawn.
    SymbolDefinition d;
    // y grows upwards here, so every y of the definition is negated on the screen.
    d.yAxis = YAxis::Up;
    SymbolUnit& unit = d.units.emplace_back();
    SymbolGraphic box;
    box.type = GraphicType::Rectangle;
    box.points = {{-1, 1}, {1, -1}};
    box.fill = Fill::Outline;
    box.strokeWidth = 0.25;
    SymbolGraphic arc;
    arc.type = GraphicType::Arc;
    arc.points = {{0, 0}};
    arc.radius = 2;
    arc.startDegrees = 0;
    arc.endDegrees = 90;
    SymbolGraphic text;
    text.type = GraphicType::Text;
    text.points = {{0, 2}};
    text.text = "\u00b5C";
    text.size = 1.2;
    unit.graphics = {box, arc, text};
    unit.pins.push_back({"1", "in", PinType::Input, -5, 2, PinDirection::Right, 3, false});
    unit.pins.push_back({"2", "", PinType::PowerInput, 5, 2, PinDirection::Left, 3, true});

    RecordingSurface dc(400, 400);
    dc.SelectPen(kPen);
    const Brush brush{BrushStyle::Hollow, {9, 9, 9}};
    dc.SelectBrush(brush);
    // The value is empty, so only the reference text is drawn besides the graphic text.
    DrawComponent(dc, {0, 0, 16}, Component(1, 1, 10, 10, kSymbolCount, u"U1", u""), &d);
    EXPECT_EQ(dc.CurrentPen(), kPen);
    EXPECT_EQ(dc.CurrentBrush(), brush);
    const auto& prims = dc.primitives();

    const auto boxes = OfKind(prims, PrimitiveKind::Rectangle);
    ASSERT_EQ(boxes.size(), 1u);
    // The corners (-1, 1) and (1, -1) become pixels 144 to 176 around the anchor (160, 160); the
    // recorded far corner is 177.
    EXPECT_EQ((std::array{boxes[0].x1, boxes[0].y1, boxes[0].x2, boxes[0].y2}),
              (std::array{144, 144, 177, 177}));
    EXPECT_EQ(boxes[0].brush, (Brush{BrushStyle::Solid, kPen.color}))
        << "filled in the pen's colour";
    EXPECT_EQ(boxes[0].pen.width, 4) << "a stroke of 0.25 units at 16 pixels a unit";

    const auto lines = OfKind(prims, PrimitiveKind::Line);
    ASSERT_GE(lines.size(), 13u);
    // The arc from (2, 0) anticlockwise to (0, 2) in units that grow upwards: on the screen
    // from the right of the centre to above it, in eight segments.
    const auto& arcFirst = lines[4];
    // lines[4] is the first of the arc's eight segments, and the second last line is its last
    // segment, since the pin lead comes after it.
    const auto& arcLast = lines[lines.size() - 2];
    EXPECT_EQ((std::pair{arcFirst.x1, arcFirst.y1}), (std::pair{192, 160}));
    EXPECT_EQ((std::pair{arcLast.x2, arcLast.y2}), (std::pair{160, 128}));
    // Four lines before the arc, eight arc segments and one lead: 13 in all.
    EXPECT_EQ(lines.size(), 4u + 8u + 1u);
    // The visible pin's lead, from (-5, -2) on the screen three units to the right; the hidden
    // pin draws nothing.
    const auto& lead = lines.back();
    // The pin at (-5, 2) becomes screen (-5, -2), pixel (80, 128), and its 3-unit lead to the
    // right ends at 128.
    EXPECT_EQ((std::array{lead.x1, lead.y1, lead.x2, lead.y2}), (std::array{80, 128, 128, 128}));
    EXPECT_EQ(lead.pen, kPen);

    const auto texts = OfKind(prims, PrimitiveKind::Text);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].text, u"\u00b5C");
    // The text's point (0, 2) turns to (0, -2) on the screen, pixel (160, 128); its size 1.2 gives
    // the same font as the built-in texts at this scale.
    EXPECT_EQ((std::pair{texts[0].x1, texts[0].y1}), (std::pair{160, 128}));
    EXPECT_EQ(texts[0].font, (TextFont{19, 11}));
    EXPECT_EQ(texts[1].text, u"U1");
}

}  // namespace
}  // namespace kes
