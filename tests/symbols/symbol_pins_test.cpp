/*
 * Checks the pin table of the built-in symbols and how pins move with a component's rotation.
 * SymbolPins gives each symbol's pins with number, name, offset in page units and kind, and
 * PinPosition adds a component's position and quarter turns. The last test draws every symbol in
 * every rotation onto a RecordingSurface and requires the free lead ends it draws to land exactly
 * on the pixel positions PinPosition gives, so drawing and connectivity cannot drift apart.
 */
#include "symbols/symbol_pins.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "support/fixtures.h"
#include "surface/recording_surface.h"
#include "symbols/symbol_catalog.h"
#include "symbols/symbol_render.h"

namespace kes {
namespace {

using namespace kes::test;

// Each row checks one pin of one symbol: the symbol's pin count, then the pin at the given index
// with its number, name, offset from the component's anchor and kind.
TEST(SymbolPins, NumbersNamesAndKindsOfTheTable) {
    struct Row {
        uint32_t symbol;
        size_t count;
        uint32_t pin;  // index
        const char* number;
        const char* name;
        int32_t x, y;
        PinKind kind;
    };
    const Row rows[] = {
        {kResistor, 2, 0, "1", "", -4, 0, PinKind::Passive},
        {kDiode, 2, 0, "1", "anode", -4, 0, PinKind::Passive},
        {kLed, 2, 1, "2", "cathode", 4, 0, PinKind::Passive},
        {kVoltageSource, 2, 0, "1", "+", -4, 0, PinKind::PowerOutput},
        {kVoltageSource, 2, 1, "2", "-", 4, 0, PinKind::PowerOutput},
        {kPolarizedCapacitor, 2, 0, "1", "+", -4, 0, PinKind::Passive},
        {kGnd, 1, 0, "1", "", 0, -4, PinKind::Ground},
        {kEarthGround, 1, 0, "1", "", 0, -4, PinKind::Ground},
        {kConnector2, 2, 1, "2", "", -4, 1, PinKind::Passive},
        {kIc8, 8, 0, "1", "", -4, -3, PinKind::Passive},
        {kIc8, 8, 3, "4", "", -4, 3, PinKind::Passive},
        {kIc8, 8, 4, "5", "", 4, 3, PinKind::Passive},
        {kIc8, 8, 7, "8", "", 4, -3, PinKind::Passive},
        {kVdd, 1, 0, "1", "", 0, 4, PinKind::Power},
        {kPageIn, 1, 0, "1", "", 4, 0, PinKind::PageLink},
        {kPageOut, 1, 0, "1", "", -4, 0, PinKind::PageLink},
        {kBjtPnp, 3, 1, "2", "collector", 1, -4, PinKind::Passive},
        {kNmos, 3, 2, "3", "source", 1, 4, PinKind::Passive},
        {kJfetN, 3, 0, "1", "gate", -4, 0, PinKind::Passive},
        {kScr, 3, 2, "3", "gate", -4, 3, PinKind::Passive},
        {kTransformer, 4, 2, "3", "", 4, -2, PinKind::Passive},
        {kTransformer, 4, 1, "2", "", -4, 2, PinKind::Passive},
        {kAntenna, 1, 0, "1", "", 0, 4, PinKind::Passive},
        {kOpAmp, 3, 1, "2", "non-inverting input", -4, 1, PinKind::Input},
        {kOpAmp, 3, 2, "3", "output", 4, 0, PinKind::Output},
    };
    // The count is asserted first so indexing pins[r.pin] cannot run past the end.
    for (const Row& r : rows) {
        const auto pins = SymbolPins(r.symbol);
        ASSERT_EQ(pins.size(), r.count) << r.symbol;
        const SymbolPin& p = pins[r.pin];
        EXPECT_EQ(p.number, r.number) << r.symbol;
        EXPECT_EQ(p.name, r.name) << r.symbol;
        EXPECT_EQ((std::pair{p.x, p.y}), (std::pair{r.x, r.y})) << r.symbol;
        EXPECT_EQ(p.kind, r.kind) << r.symbol;
    }
    // Numbers outside the catalogue, up to the largest uint32_t, give no pins.
    EXPECT_TRUE(SymbolPins(kSymbolCount).empty());
    EXPECT_TRUE(SymbolPins(0xFFFFFFFFu).empty());
    // Pins are numbered "1", "2" and so on in table order for every symbol; for example index 3 of
    // kIc8 is "4".
    for (uint32_t s = 0; s < kSymbolCount; ++s) {
        const auto pins = SymbolPins(s);
        ASSERT_FALSE(pins.empty()) << s;
        for (size_t i = 0; i < pins.size(); ++i) {
            EXPECT_EQ(pins[i].number, std::to_string(i + 1)) << "numbered in order, symbol " << s;
        }
    }
}

// The resistor's left pin sits 4 units left of the anchor; placed at (10, 5) it lands at (6, 5)
// unturned, then each quarter turn moves it: (10, 1) above, (14, 5) right and (10, 9) below.
TEST(SymbolPins, PositionTurnsWithTheComponent) {
    const SymbolPin& left = SymbolPins(kResistor)[0];
    const PinPoint expected[4] = {{6, 5}, {10, 1}, {14, 5}, {10, 9}};
    for (uint32_t r = 0; r < 4; ++r) {
        EXPECT_EQ(PinPosition(Component(1, 1, 10, 5, kResistor, u"R1", u"", r), left), expected[r])
            << r;
    }
    // Rotation 2 puts a diode's anode on the right; rotation 3 points it down.
    const SymbolPin& anode = SymbolPins(kDiode)[0];
    // The diode's anode at (-4, 0) goes to (4, 0) after two quarter turns and to (0, 4) after
    // three.
    EXPECT_EQ(PinPosition(Component(1, 1, 0, 0, kDiode, u"D1", u"", 2), anode), (PinPoint{4, 0}));
    EXPECT_EQ(PinPosition(Component(1, 1, 0, 0, kDiode, u"D1", u"", 3), anode), (PinPoint{0, 4}));
}

// The lead ends the renderer draws (the free ends of its lines on the edge of the symbol's box)
// are exactly the pins of the table, in every rotation: the drawing and the connectivity read
// the same symbol.
TEST(SymbolPins, TheLeadEndsDrawnAreThePins) {
    // At 16 pixels a unit the pins, 4 units from the anchor, are 64 pixels away along x or y.
    const ViewTransform view{0, 0, 16};
    for (uint32_t symbol = 0; symbol < kSymbolCount; ++symbol) {
        for (uint32_t rotation = 0; rotation < 4; ++rotation) {
            const SchematicObject o = Component(1, 1, 10, 10, symbol, u"", u"", rotation);
            RecordingSurface dc(400, 400);
            DrawSymbol(dc, view, o);
            // Counts how many line ends meet at each pixel, so a point where two lines join is not
            // taken for a free lead end.
            std::map<std::pair<int, int>, int> ends;
            for (const Primitive& p : dc.primitives()) {
                if (p.kind == PrimitiveKind::Line) {
                    ++ends[{p.x1, p.y1}];
                    ++ends[{p.x2, p.y2}];
                }
            }
            const PixelPoint anchor = PageToPixel(view, 10, 10);
            std::set<std::pair<int, int>> drawn;
            for (const auto& [at, uses] : ends) {
                const int dx = std::abs(at.first - anchor.x), dy = std::abs(at.second - anchor.y);
                // A lead end is a point used by only one line and lying 64 pixels from the anchor
                // in x or y, that is on the edge of the symbol's box.
                if (uses == 1 && (dx == 64 || dy == 64)) {
                    drawn.insert(at);
                }
            }
            std::set<std::pair<int, int>> pins;
            for (const SymbolPin& pin : SymbolPins(symbol)) {
                const PinPoint at = PinPosition(o, pin);
                const PixelPoint px = PageToPixel(view, at.x, at.y);
                pins.insert({px.x, px.y});
            }
            // The comparison is of sets, so the drawn ends and the pins must match one for one in
            // both directions.
            EXPECT_EQ(drawn, pins) << "symbol " << symbol << " rotation " << rotation;
        }
    }
}

}  // namespace
}  // namespace kes
