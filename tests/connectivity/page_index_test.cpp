/*
 * Checks the per-page index that IndexPages builds against a brute-force scan of the project's
 * object table. Each of 100 rounds fills a two-page project with random wires, buses, junctions,
 * labels and parts, and indexes it. Then, at every grid point in a margin around the drawing, the
 * index's wire, bus, pin, junction and label counts, its direction mask and its count with one
 * wire left out must equal what a loop over every object on that page finds.
 */
#include "connectivity/page_index.h"

#include <gtest/gtest.h>

#include <random>

#include "connectivity/connectivity.h"
#include "support/fixtures.h"
#include "symbols/symbol_catalog.h"
#include "symbols/symbol_pins.h"

namespace kes {
namespace {

using namespace kes::test;

// Whether (x, y) lies on bus o, by the rule wires follow.
bool PointOnBus(SchematicObject o, int32_t x, int32_t y) {
    // o is a copy, so tagging it as a wire lets PointOnWire apply its geometry to a bus without
    // touching the table.
    o.kind = static_cast<uint32_t>(ObjectKind::Wire);
    return PointOnWire(o, x, y);
}

// Random pages of overlapping wires and buses (points and slanting ones too), junctions,
// labels and parts on two pages: the index finds at every point what a plain search of the
// table finds.
TEST(PageIndex, FindsWhatThePlainSearchFinds) {
    // A fixed seed makes every run build the same 100 projects, so the round number in a failure
    // message can be reproduced.
    std::mt19937 random(7);
    for (int round = 0; round < 100; ++round) {
        auto p = NewProject(2);
        const int n = 1 + int(random() % 50);
        for (uint32_t id = 1; id <= uint32_t(n); ++id) {
            const int32_t x = int32_t(random() % 16), y = int32_t(random() % 16);
            // len may be 0, so the cases below also make point wires and point buses.
            const int32_t len = int32_t(random() % 9);
            // About one object in four goes on page 2.
            const uint32_t page = random() % 4 == 0 ? 2 : 1;
            switch (random() % 7) {
                case 0:
                    Append(*p, Wire(id, page, x, y, x + len, y));
                    break;
                case 1:
                    // A vertical wire given from its lower end up, so endpoint order is exercised.
                    Append(*p, Wire(id, page, x, y + len, x, y));
                    break;
                case 2:
                    // Equal steps in x and y make a slanting wire.
                    Append(*p, Wire(id, page, x, y, x + len, y + len));
                    break;
                case 3:
                    Append(*p, Bus(id, page, x, y, x, y + len));
                    break;
                case 4:
                    Append(*p, Junction(id, page, x, y));
                    break;
                case 5:
                    Append(*p, Label(id, page, x, y, u"A"));
                    break;
                default:
                    Append(*p, Component(id, page, x + 4, y + 4, kResistor,
                                         u"R" + Wide(std::to_string(id)), u"1k", random() % 4));
                    break;
            }
        }
        const std::vector<PageIndex> pages = IndexPages(*p);
        // Strictly increasing ids also mean that no page appears twice.
        for (size_t k = 1; k < pages.size(); ++k) {
            EXPECT_LT(pages[k - 1].pageId(), pages[k].pageId());
        }
        for (const PageIndex& page : pages) {
            // Drawn ends lie in 0..23 (a start up to 15 plus a length up to 8); the wider range
            // also checks points around the drawing, where the index must agree with the scan.
            for (int32_t y = -6; y <= 28; ++y) {
                for (int32_t x = -6; x <= 28; ++x) {
                    size_t wires = 0, buses = 0, pins = 0, junctions = 0, labels = 0;
                    // The lowest table index of a wire through the point, kept for the exclusion
                    // check at the end.
                    uint32_t firstWire = UINT32_MAX;
                    for (uint32_t i = 0; i < p->objectCount; ++i) {
                        const SchematicObject& o = p->objects[i];
                        if (o.pageId != page.pageId()) {
                            continue;
                        }
                        if (PointOnWire(o, x, y)) {
                            ++wires;
                            firstWire = std::min(firstWire, i);
                        }
                        // Each bool adds 0 or 1.
                        buses += IsKind(o, ObjectKind::Bus) && PointOnBus(o, x, y);
                        junctions += IsKind(o, ObjectKind::Junction) && o.x1 == x && o.y1 == y;
                        labels += IsKind(o, ObjectKind::Label) && o.x1 == x && o.y1 == y;
                        if (IsKind(o, ObjectKind::Component)) {
                            for (const SymbolPin& pin : SymbolPins(o.symbol)) {
                                pins += PinPosition(o, pin) == PinPoint{x, y};
                            }
                        }
                    }
                    ASSERT_EQ(page.WiresAt(x, y), wires) << round << " at " << x << "," << y;
                    ASSERT_EQ(page.BusesAt(x, y), buses) << round << " at " << x << "," << y;
                    ASSERT_EQ(page.CountAt(x, y, SpotKind::Pin), pins);
                    ASSERT_EQ(page.CountAt(x, y, SpotKind::Junction), junctions);
                    ASSERT_EQ(page.CountAt(x, y, SpotKind::Label), labels);
                    // The mask must equal WireDirectionMask, which works on the whole project for
                    // this page id.
                    ASSERT_EQ(page.MaskAt(x, y), WireDirectionMask(*p, page.pageId(), x, y));
                    if (firstWire != UINT32_MAX) {
                        // Given a wire's table index, WiresAt must report one less, so that wire
                        // is left out of the count.
                        EXPECT_EQ(page.WiresAt(x, y, firstWire), wires - 1);
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace kes
