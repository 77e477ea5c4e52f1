/*
 * Tests ComputeConnectivity on small hand-built projects: where wires join, buses, pins, labels,
 * page connectors, power symbols, which name a net takes, generated names, empty and foreign
 * input, and a randomized check against a plain union-find rule and the canvas's dot rule. The
 * Page fixture appends objects in list order, so table order matches the order written in each
 * case. Compute must run before any NetOf or name query, because those read the stored result;
 * after Add, Compute has to run again. ExpectConsistent checks the invariants between the nets'
 * pin lists and the components' table.
 */
#include "connectivity/connectivity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "symbols/symbol_catalog.h"

namespace kes {
namespace {

using namespace kes::test;

// A project built object by object, and questions about its nets.
struct Page {
    std::unique_ptr<Project> project;
    // Result of the last Compute; it goes stale after Add until Compute is called again.
    Connectivity nets;

    // Objects are appended in the order given. Tests that depend on the first wire in the table,
    // or on the lower id, rely on this.
    explicit Page(uint32_t pages = 1, std::vector<SchematicObject> objects = {})
        : project(NewProject(pages)) {
        for (const auto& o : objects) {
            Append(*project, o);
        }
    }
    // Returns the fixture so that additions can be chained, as the generated-names test does.
    Page& Add(const SchematicObject& o) {
        Append(*project, o);
        return *this;
    }
    const Connectivity& Compute() {
        // EXPECT rather than ASSERT: an invalid fixture is reported, but the connectivity is still
        // computed so the later checks show what it produced.
        EXPECT_TRUE(ValidateProject(*project)) << "the fixture itself must be a valid project";
        nets = ComputeConnectivity(*project);
        return nets;
    }
    // The net holding wire, junction or label `id`; -1 when none does.
    int NetOfObject(uint32_t id) const {
        int found = -1;
        for (size_t n = 0; n < nets.nets.size(); ++n) {
            const auto& objects = nets.nets[n].objects;
            if (std::find(objects.begin(), objects.end(), id) != objects.end()) {
                // A second matching net fails this check, and the last match is the one returned.
                EXPECT_EQ(found, -1) << "object " << id << " is on two nets";
                found = int(n);
            }
        }
        return found;
    }
    int NetOfPin(uint32_t componentId, uint32_t pin) const {
        for (const auto& c : nets.components) {
            if (c.componentId == componentId) {
                // A pin index past the component's pin list gives -1, the same as an unknown
                // component. For example, pin 5 of a two-pin resistor gives -1.
                return pin < c.pinNets.size() ? c.pinNets[pin] : -1;
            }
        }
        return -1;
    }
    const Net& NetNamed(const std::string& name) const {
        for (const auto& n : nets.nets) {
            if (n.name == name)
                return n;
        }
        // A static empty Net lets callers keep reading the returned reference after ADD_FAILURE
        // marks the test failed without stopping it.
        static const Net none{};
        ADD_FAILURE() << "no net named " << name;
        return none;
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> out;
        for (const auto& n : nets.nets)
            out.push_back(n.name);
        return out;
    }
};

// Every pin is on exactly one net, the components' table agrees with the nets' pin lists, and
// the nets are sorted by name with no name twice.
void ExpectConsistent(const Page& page) {
    const Connectivity& c = page.nets;
    // Maps each (component, pin) pair to its net index; emplace returning false means a pin
    // appears on two nets.
    std::map<std::pair<uint32_t, uint32_t>, int> listed;
    for (size_t n = 0; n < c.nets.size(); ++n) {
        EXPECT_FALSE(c.nets[n].name.empty());
        if (n > 0) {
            // The strict less-than checks ordering and uniqueness in one step.
            EXPECT_LT(c.nets[n - 1].name, c.nets[n].name) << "sorted and unique";
        }
        for (const NetPin& p : c.nets[n].pins) {
            EXPECT_TRUE(listed.emplace(std::pair{p.componentId, p.pin}, int(n)).second)
                << "pin listed twice";
        }
        // The ground flag is set only for the exact name GND, so a net named AGND is not ground.
        EXPECT_EQ(c.nets[n].ground, c.nets[n].name == "GND");
    }
    size_t pins = 0;
    for (const auto& comp : c.components) {
        for (uint32_t p = 0; p < comp.pinNets.size(); ++p) {
            ++pins;
            auto it = listed.find({comp.componentId, p});
            // ASSERT here returns only from ExpectConsistent; the calling test continues.
            ASSERT_NE(it, listed.end()) << "pin on no net";
            EXPECT_EQ(it->second, comp.pinNets[p]);
        }
    }
    // Every component pin was found in listed, and the two counts are equal, so no net lists a pin
    // that is missing from the components' table.
    EXPECT_EQ(pins, listed.size());
}

// ---- wires --------------------------------------------------------------------------------

struct WireCase {
    const char* name;
    std::vector<SchematicObject> objects;
    uint32_t a, b;  // two object ids
    bool joined;
};

TEST(Connectivity, WhereWiresJoin) {
    // Worked cases. In T-join, wire 2's end (5,0) lies inside wire 1. In crossing, neither end
    // touches the other wire. A junction at (5,0) lies on both wires, while one at (6,0) lies only
    // on wire 1. In end one short, (5,1) is off y=0. Through a bus, wires 1 and 3 touch only the
    // bus, which carries no net. Across a bus, wires 2 and 3 share the end (5,0) directly.
    const WireCase cases[] = {
        {"T-join", {Wire(1, 1, 0, 0, 10, 0), Wire(2, 1, 5, 0, 5, 6)}, 1, 2, true},
        {"T-join upside down", {Wire(1, 1, 0, 0, 10, 0), Wire(2, 1, 5, -6, 5, 0)}, 1, 2, true},
        {"corner", {Wire(1, 1, 0, 0, 5, 0), Wire(2, 1, 5, 0, 5, 6)}, 1, 2, true},
        {"straight on", {Wire(1, 1, 0, 0, 5, 0), Wire(2, 1, 5, 0, 9, 0)}, 1, 2, true},
        {"overlapping", {Wire(1, 1, 0, 0, 10, 0), Wire(2, 1, 5, 0, 15, 0)}, 1, 2, true},
        {"crossing", {Wire(1, 1, 0, 0, 10, 0), Wire(2, 1, 5, -3, 5, 3)}, 1, 2, false},
        {"crossing with a junction",
         {Wire(1, 1, 0, 0, 10, 0), Wire(2, 1, 5, -3, 5, 3), Junction(3, 1, 5, 0)},
         1,
         2,
         true},
        {"junction beside the crossing",
         {Wire(1, 1, 0, 0, 10, 0), Wire(2, 1, 5, -3, 5, 3), Junction(3, 1, 6, 0)},
         1,
         2,
         false},
        {"end one short", {Wire(1, 1, 0, 0, 10, 0), Wire(2, 1, 5, 1, 5, 6)}, 1, 2, false},
        {"through a bus",
         {Wire(1, 1, 0, 0, 4, 0), Bus(2, 1, 4, 0, 4, 6), Wire(3, 1, 4, 6, 8, 6)},
         1,
         3,
         false},
        {"across a bus",
         {Bus(1, 1, 0, 0, 10, 0), Wire(2, 1, 5, 0, 5, 6), Wire(3, 1, 5, 0, 5, -6)},
         2,
         3,
         true},
        {"same place, other page", {Wire(1, 1, 0, 0, 10, 0), Wire(2, 2, 5, 0, 5, 6)}, 1, 2, false},
        {"chain of three",
         {Wire(1, 1, 0, 0, 4, 0), Wire(2, 1, 4, 0, 4, 4), Wire(3, 1, 4, 4, 9, 4)},
         1,
         3,
         true},
    };
    for (const WireCase& c : cases) {
        // Two pages, so the other-page case refers to a valid page.
        Page page(2, c.objects);
        page.Compute();
        const int a = page.NetOfObject(c.a), b = page.NetOfObject(c.b);
        // Every wire lies on some net, even when nothing else touches it.
        ASSERT_GE(a, 0) << c.name;
        ASSERT_GE(b, 0) << c.name;
        EXPECT_EQ(a == b, c.joined) << c.name;
    }
}

TEST(Connectivity, BusesAreOnNoNet) {
    // With the bus ignored, the lone wire's net has nothing else to name it, and it is called
    // after its own id.
    Page page(1, {Bus(1, 1, 0, 0, 10, 0), Wire(2, 1, 5, 0, 5, 6)});
    const auto& c = page.Compute();
    ASSERT_EQ(c.nets.size(), 1u) << "the wire alone";
    EXPECT_EQ(c.nets[0].objects, std::vector<uint32_t>{2});
    EXPECT_EQ(c.nets[0].name, "N-W2");
}

// ---- pins ---------------------------------------------------------------------------------

TEST(Connectivity, PinsJoinWiresThroughThemAndPinsAtTheirPlace) {
    // R1 at (0, 0): pins at (-4, 0) and (4, 0). R2 touches R1's pin 2 with its pin 1.
    Page page(1, {Component(1, 1, 0, 0, kResistor, u"R1"),
                  Wire(2, 1, -4, -3, -4, 3),  // passes through R1's pin 1
                  Component(3, 1, 8, 0, kResistor, u"R2"),
                  Wire(4, 1, 12, 0, 12, 5),                             // ends on R2's pin 2
                  Wire(5, 1, 20, -2, 20, 2), Wire(6, 1, 18, 0, 22, 0),  // a plain crossing
                  Component(7, 1, 20, 4, kCapacitor, u"C1", u"", 1)});  // pin 1 at (20, 0)
    page.Compute();
    ExpectConsistent(page);
    EXPECT_EQ(page.NetOfPin(1, 0), page.NetOfObject(2));
    EXPECT_EQ(page.NetOfPin(1, 1), page.NetOfPin(3, 0)) << "two pins touching";
    EXPECT_EQ(page.NetOfPin(3, 1), page.NetOfObject(4));
    // Nothing links R1's pin 1 to its pin 2, so they stay on separate nets.
    EXPECT_NE(page.NetOfPin(1, 0), page.NetOfPin(1, 1));
    // A pin on a crossing joins both wires, as a junction would.
    EXPECT_EQ(page.NetOfObject(5), page.NetOfObject(6));
    EXPECT_EQ(page.NetOfPin(7, 0), page.NetOfObject(5));
}

TEST(Connectivity, APinJoinedToNothingIsAloneOnItsNet) {
    // An eight-pin symbol with nothing attached yields eight single-pin nets.
    Page page(1, {Component(1, 1, 0, 0, kIc8, u"U1")});
    const auto& c = page.Compute();
    ExpectConsistent(page);
    ASSERT_EQ(c.nets.size(), 8u);
    std::set<int> distinct(c.components[0].pinNets.begin(), c.components[0].pinNets.end());
    EXPECT_EQ(distinct.size(), 8u);
    // Pin index 4 is pin number 5, so the generated name uses the pin's number, not its index.
    EXPECT_EQ(page.nets.nets[size_t(page.NetOfPin(1, 4))].name, "N-U1-5");
}

// Where pin `local` of a component at `anchor` turned `rotation` quarters lies, worked out here
// case by case rather than by repeating the turning loop.
PinPoint Turned(int32_t ax, int32_t ay, int32_t x, int32_t y, uint32_t rotation) {
    // Rotation 1 maps (x, y) to (-y, x). For example, pin (4,0) turned once about anchor (20,20)
    // lands at (20,24).
    switch (rotation) {
        case 1:
            return {ax - y, ay + x};
        case 2:
            return {ax - x, ay - y};
        case 3:
            return {ax + y, ay - x};
        default:
            return {ax + x, ay + y};
    }
}

TEST(Connectivity, EveryRotationOfEveryMultiPinSymbol) {
    // Symbols with fewer than two pins are skipped, since the check is that no two pins share a
    // net.
    for (uint32_t symbol = 0; symbol < kSymbolCount; ++symbol) {
        const auto pins = SymbolPins(symbol);
        if (pins.size() < 2)
            continue;
        for (uint32_t rotation = 0; rotation < 4; ++rotation) {
            SCOPED_TRACE(testing::Message() << "symbol " << symbol << " rotation " << rotation);
            Page page;
            page.Add(Component(1, 1, 20, 20, symbol, u"X1", u"", rotation));
            // A wire stub leaves each pin outwards, away from the symbol's box.
            for (uint32_t p = 0; p < pins.size(); ++p) {
                // The stub goes 3 outward along the axis where the pin sits at ±4. For example,
                // pin (-4,0) gives ox=-3, oy=0, a stub to (-7,0) before turning.
                const int32_t ox = pins[p].x == 4 ? 3 : pins[p].x == -4 ? -3 : 0;
                const int32_t oy = pins[p].y == 4 ? 3 : pins[p].y == -4 ? -3 : 0;
                // Exactly one axis may be at the box edge; a corner pin such as (4,4) or an
                // interior pin fails here.
                ASSERT_NE(ox != 0, oy != 0) << "every pin lies on one side of the box";
                const PinPoint at = Turned(20, 20, pins[p].x, pins[p].y, rotation);
                const PinPoint out = Turned(20, 20, pins[p].x + ox, pins[p].y + oy, rotation);
                // PinPosition is checked against the independent case-by-case Turned, not against
                // itself.
                EXPECT_EQ(PinPosition(page.project->objects[0], pins[p]), at);
                // Wire ids 10+p pair each stub with pin index p.
                page.Add(Wire(10 + p, 1, at.x, at.y, out.x, out.y));
            }
            page.Compute();
            ExpectConsistent(page);
            std::set<int> distinct;
            for (uint32_t p = 0; p < pins.size(); ++p) {
                const int net = page.NetOfPin(1, p);
                EXPECT_EQ(net, page.NetOfObject(10 + p)) << "pin " << pins[p].number;
                distinct.insert(net);
                // Each net holds only X1's pin and its stub, so its name comes from that pin's
                // number.
                EXPECT_EQ(page.nets.nets[size_t(net)].name, "N-X1-" + std::string(pins[p].number));
            }
            EXPECT_EQ(distinct.size(), pins.size()) << "no two pins of one symbol touch";
        }
    }
}

// ---- labels, page connectors, power -------------------------------------------------------

TEST(Connectivity, LabelsJoinByTextWithinTheirPage) {
    // Labels 2 and 4 sit on wires 1 and 3, and label 9 on wire 8 with padded text. Label 7 touches
    // nothing, and label 6 names the page-2 wire 5.
    Page page(2, {Wire(1, 1, 0, 0, 10, 0), Label(2, 1, 3, 0, u"DATA"), Wire(3, 1, 0, 10, 10, 10),
                  Label(4, 1, 10, 10, u"DATA"),  // at the wire's end
                  Wire(5, 2, 0, 0, 10, 0), Label(6, 2, 5, 0, u"DATA"),
                  Label(7, 1, 3, 3, u"DATA"),  // touches no wire
                  Wire(8, 1, 0, 20, 10, 20), Label(9, 1, 5, 20, u" DATA ")});
    const auto& c = page.Compute();
    ExpectConsistent(page);
    EXPECT_EQ(page.NetOfObject(1), page.NetOfObject(3));
    EXPECT_EQ(page.NetOfObject(1), page.NetOfObject(8)) << "spaces around a text do not count";
    EXPECT_NE(page.NetOfObject(1), page.NetOfObject(5)) << "labels do not cross pages";
    // Only label 7 touches no wire, so it alone is listed as unattached and lies on no net.
    EXPECT_EQ(c.unattachedLabels, std::vector<uint32_t>{7});
    EXPECT_EQ(page.NetOfObject(7), -1);
    // Both nets are called DATA by their labels; names are unique, so the later page's is
    // qualified by its page.
    EXPECT_EQ(page.Names(), (std::vector<std::string>{"DATA", "DATA-P2"}));
    EXPECT_EQ(page.NetNamed("DATA").pageIds, std::vector<uint32_t>{1});
    // The net's objects are listed by ascending id: the three wires and their labels, without the
    // unattached label 7.
    EXPECT_EQ(page.NetNamed("DATA").objects, (std::vector<uint32_t>{1, 2, 3, 4, 8, 9}));
    EXPECT_EQ(page.NetNamed("DATA-P2").source, NetNameSource::Label);
}

TEST(Connectivity, ALabelOnACrossingNamesOneWireAndJoinsNothing) {
    // The label at (5,0) lies on both wires, because wire 2 passes through that point.
    Page page(1, {Wire(1, 1, 0, 0, 10, 0), Wire(2, 1, 5, -3, 5, 3), Label(3, 1, 5, 0, u"A")});
    page.Compute();
    EXPECT_NE(page.NetOfObject(1), page.NetOfObject(2));
    EXPECT_EQ(page.NetOfObject(3), page.NetOfObject(1)) << "the first wire in the table";
    EXPECT_EQ(page.nets.nets[size_t(page.NetOfObject(1))].name, "A");
}

TEST(Connectivity, PageConnectorsJoinAcrossPagesByValue) {
    // IN's pin is at anchor + (4, 0), OUT's at anchor - (4, 0).
    Page page(3, {Component(1, 1, 0, 0, kPageOut, u"OUT1", u"CLK"),
                  Component(2, 2, 0, 0, kPageIn, u"IN1", u"CLK"),
                  Component(3, 3, 0, 0, kPageIn, u"IN2", u"CLK"),
                  Component(4, 2, 0, 10, kPageIn, u"IN3", u"RESET"),
                  Component(5, 1, 20, 0, kResistor, u"R1"),  // pin 1 at (16, 0)
                  Wire(6, 1, -4, 0, 16, 0), Component(7, 2, 20, 20, kPageIn, u"IN4", u""),
                  Component(8, 3, 20, 20, kPageOut, u"OUT2", u"  ")});
    const auto& c = page.Compute();
    ExpectConsistent(page);
    const Net& clk = page.NetNamed("CLK");
    EXPECT_EQ(clk.source, NetNameSource::PageConnector);
    // OUT1 on page 1 and IN1 and IN2 on pages 2 and 3 share the value CLK, so one net spans all
    // three pages.
    EXPECT_EQ(clk.pageIds, (std::vector<uint32_t>{1, 2, 3}));
    std::vector<uint32_t> order;
    for (const NetPin& p : clk.pins)
        order.push_back(p.componentId);
    // The pins are ordered by reference string: IN1 < IN2 < OUT1 < R1.
    EXPECT_EQ(order, (std::vector<uint32_t>{2, 3, 1, 5})) << "IN1, IN2, OUT1, R1: by reference";
    // Wire 6 runs from OUT1's pin at (-4,0) to R1's pin 1 at (16,0), which puts R1 on CLK and so
    // on IN2's net too.
    EXPECT_EQ(page.NetOfPin(5, 0), page.NetOfPin(3, 0));
    EXPECT_NE(page.NetOfPin(4, 0), page.NetOfPin(2, 0));
    // A connector with a blank value names nothing and joins nothing.
    EXPECT_NE(page.NetOfPin(7, 0), page.NetOfPin(8, 0));
    // A blank connector is named like any lone pin: N, reference, pin number.
    EXPECT_EQ(c.nets[size_t(page.NetOfPin(7, 0))].name, "N-IN4-1");
}

TEST(Connectivity, PowerSymbolsNameGlobalNets) {
    // GND1's pin (0,-4) is R1's pin 2, and wire 8 joins R1's pin 1 (0,-12) to PWR1's pin (0,-16).
    // PWR3 has a blank value, and PWR2 on page 2 shares the value 5V.
    Page page(2, {Component(1, 1, 0, 0, kGnd, u"GND1"),  // pin at (0, -4)
                  Component(2, 2, 50, 50, kEarthGround, u"GND2"),
                  Component(3, 1, 0, -8, kResistor, u"R1", u"", 1),  // pins (0, -12), (0, -4)
                  Component(4, 1, 0, -20, kVcc, u"PWR1", u"5V"),     // pin at (0, -16)
                  Component(5, 2, 30, 0, kVdd, u"PWR2", u"5V"),
                  Component(6, 1, 30, 0, kVcc, u"PWR3", u""),
                  Component(7, 2, 60, 0, kGnd, u"GND3", u"AGND"), Wire(8, 1, 0, -16, 0, -12)});
    page.Compute();
    ExpectConsistent(page);
    // PWR3's blank value still yields the net VCC, and GND3's value AGND replaces GND.
    EXPECT_EQ(page.Names(), (std::vector<std::string>{"5V", "AGND", "GND", "VCC"}));
    const Net& gnd = page.NetNamed("GND");
    EXPECT_TRUE(gnd.ground);
    EXPECT_EQ(gnd.pageIds, (std::vector<uint32_t>{1, 2})) << "GND and Earth ground are one net";
    EXPECT_EQ(gnd.source, NetNameSource::Power);
    EXPECT_EQ(page.NetOfPin(3, 1), page.NetOfPin(1, 0));
    EXPECT_EQ(page.NetOfPin(3, 0), page.NetOfPin(5, 0)) << "VCC 5V and VDD 5V are one net";
    EXPECT_FALSE(page.NetNamed("AGND").ground);
    // Each of the two 5V power symbols contributes its own entry to names.
    EXPECT_EQ(page.NetNamed("5V").names.size(), 2u);
}

TEST(Connectivity, WhichNameWins) {
    struct Case {
        const char* name;
        std::vector<SchematicObject> namers;  // all stand on the wire (0,0)-(20,0)
        std::string expected;
        NetNameSource source;
    };
    // VCC's pin is at anchor + (0, 4); OUT's at anchor - (4, 0).
    const Case cases[] = {
        {"power over connector and label",
         {Label(2, 1, 1, 0, u"A"), Component(3, 1, 9, 0, kPageOut, u"OUT1", u"B"),
          Component(4, 1, 10, -4, kVcc, u"PWR1", u"Z")},
         "Z",
         NetNameSource::Power},
        {"connector over label",
         {Label(2, 1, 1, 0, u"A"), Component(3, 1, 9, 0, kPageOut, u"OUT1", u"B")},
         "B",
         NetNameSource::PageConnector},
        {"smallest label text",
         {Label(2, 1, 1, 0, u"b"), Label(3, 1, 2, 0, u"B"), Label(4, 1, 3, 0, u"C")},
         "B",
         NetNameSource::Label},
        {"smallest power name",
         {Component(3, 1, 10, -4, kVcc, u"PWR1", u"VCC"),
          Component(4, 1, 12, -4, kVdd, u"PWR2", u"+3V3")},
         "+3V3",
         NetNameSource::Power},
        // GND's pin is at anchor - (0, 4). A ground shorted or bonded to another supply stays
        // the ground, though the other name sorts first.
        {"ground over a supply shorted to it",
         {Component(3, 1, 10, -4, kVcc, u"PWR1", u"+5V"), Component(4, 1, 12, 4, kGnd, u"GND1")},
         "GND",
         NetNameSource::Power},
        {"ground over an earth symbol with a name of its own",
         {Component(3, 1, 10, 4, kEarthGround, u"GND1", u"CHASSIS"),
          Component(4, 1, 12, 4, kGnd, u"GND2")},
         "GND",
         NetNameSource::Power},
    };
    // Every namer stands on the single wire, so each case must yield exactly one net.
    for (const Case& c : cases) {
        Page page(1, {Wire(1, 1, 0, 0, 20, 0)});
        for (const auto& o : c.namers)
            page.Add(o);
        page.Compute();
        ASSERT_EQ(page.nets.nets.size(), 1u) << c.name;
        const Net& net = page.nets.nets[0];
        EXPECT_EQ(net.name, c.expected) << c.name;
        EXPECT_EQ(net.source, c.source) << c.name;
        EXPECT_EQ(net.ground, c.expected == "GND") << c.name;
        // names holds one entry per namer, and the winner comes first. In the label case, B beats
        // b and C because uppercase sorts first bytewise; in the power case, + sorts before V.
        ASSERT_EQ(net.names.size(), c.namers.size()) << c.name;
        EXPECT_EQ(net.names[0].text, c.expected) << c.name;
    }
}

TEST(Connectivity, AGivenNameThatClashesIsQualifiedAndPowerKeepsIt) {
    // PWR1's blank value names its lone pin VCC. The page-2 label VCC clashes and takes -P2. R1's
    // pin 1 at (56,0) is on no wire, so its generated N-R1-1 clashes with the label and gets the
    // -P1 suffix.
    Page page(2, {Component(1, 1, 0, 0, kVcc, u"PWR1", u""), Wire(2, 2, 0, 0, 10, 0),
                  Label(3, 2, 5, 0, u"VCC"), Wire(4, 1, 40, 0, 50, 0),
                  Label(5, 1, 45, 0, u"N-R1-1"), Component(6, 1, 60, 0, kResistor, u"R1")});
    page.Compute();
    ExpectConsistent(page);
    EXPECT_EQ(page.Names(),
              (std::vector<std::string>{"N-R1-1", "N-R1-1-P1", "N-R1-2", "VCC", "VCC-P2"}));
    EXPECT_EQ(page.NetNamed("VCC").source, NetNameSource::Power);
    EXPECT_EQ(page.NetNamed("N-R1-1").source, NetNameSource::Label);
}

// ---- generated names ----------------------------------------------------------------------

TEST(Connectivity, GeneratedNamesComeFromTheFirstPinOfARealPart) {
    Page page(1, {Component(1, 1, 0, 0, kResistor, u"R2"), Component(2, 1, 8, 0, kCapacitor, u"C7"),
                  Component(3, 1, 0, 20, kIc8, u"U1"),                 // pins 1..4 at x = -4
                  Wire(4, 1, -4, 17, -4, 19),                          // U1 pins 1 and 2
                  Wire(5, 1, 30, 0, 40, 0), Wire(6, 1, 35, 0, 35, 5),  // wires only
                  Component(7, 1, 60, 0, kPageOut, u"OUT1", u""),      // blank: names nothing
                  Wire(8, 1, 56, 0, 56, 6), Component(9, 1, 56, 10, kResistor, u"R10", u"", 1)});
    page.Compute();
    ExpectConsistent(page);
    // R2's pin 2 and C7's pin 1 share (4,0); the net takes C7's name.
    EXPECT_EQ(page.nets.nets[size_t(page.NetOfPin(1, 1))].name, "N-C7-1");
    EXPECT_EQ(page.nets.nets[size_t(page.NetOfPin(3, 1))].name, "N-U1-1");
    // A net of wires alone is named after wire 5, the lower id of the two.
    EXPECT_EQ(page.nets.nets[size_t(page.NetOfObject(6))].name, "N-W5");
    // Wire 8 joins OUT1's pin (56,0) to R10's pin 1 at (56,6), and the name comes from the
    // resistor, not the blank connector.
    EXPECT_EQ(page.nets.nets[size_t(page.NetOfPin(7, 0))].name, "N-R10-1")
        << "the connector is not a part of the circuit";
    // Unrelated objects added anywhere leave every name as it was.
    const auto before = page.Names();
    // The additions lie away from every existing net.
    page.Add(Component(20, 1, 100, 100, kResistor, u"R1"))
        .Add(Wire(21, 1, 200, 0, 210, 0))
        .Add(Label(22, 1, 205, 0, u"X"));
    page.Compute();
    // NetNamed adds a failure for any earlier name that no longer exists.
    for (const auto& name : before) {
        page.NetNamed(name);
    }
}

TEST(Connectivity, JunctionsAndLabelsOnNothingMakeNoNet) {
    Page page(1, {Junction(1, 1, 0, 0), Label(2, 1, 5, 5, u"X")});
    const auto& c = page.Compute();
    EXPECT_TRUE(c.nets.empty());
    EXPECT_EQ(c.unattachedLabels, std::vector<uint32_t>{2});
}

TEST(Connectivity, AnEmptyProjectHasNoNets) {
    // A value-initialized Project has no objects.
    Project empty{};
    const Connectivity c = ComputeConnectivity(empty);
    EXPECT_TRUE(c.nets.empty());
    EXPECT_TRUE(c.components.empty());
}

TEST(Connectivity, AFullProjectOfEveryKindIsConsistent) {
    Page page;
    page.project = FullProject();  // 128 pages, 2048 objects, surrogate pairs in texts
    page.Compute();
    ExpectConsistent(page);
    size_t components = 0;
    for (uint32_t i = 0; i < page.project->objectCount; ++i) {
        // IsKind's bool adds 0 or 1.
        components += IsKind(page.project->objects[i], ObjectKind::Component);
    }
    EXPECT_EQ(page.nets.components.size(), components);
}

// A record the validator would refuse (a foreign symbol or kind, a diagonal or empty wire) is
// passed over rather than read out of bounds.
TEST(Connectivity, ForeignObjectsArePassedOver) {
    // Symbol 99 and kind 9 are foreign, wire 2 is diagonal, and wire 3 has zero length at (7,7),
    // the start of wire 4.
    Page page(1, {Component(1, 1, 0, 0, 99, u"X1"), Wire(2, 1, 0, 0, 5, 5), Wire(3, 1, 7, 7, 7, 7),
                  Wire(4, 1, 7, 7, 9, 7)});
    SchematicObject odd = Junction(5, 1, 0, 0);
    odd.kind = 9;
    page.Add(odd);
    // Called directly, skipping Compute, whose ValidateProject expectation would fail on these
    // records.
    const Connectivity c = ComputeConnectivity(*page.project);
    ASSERT_EQ(c.components.size(), 1u);
    // The foreign-symbol component is still listed, with no pins.
    EXPECT_TRUE(c.components[0].pinNets.empty());
    // The two nets are the diagonal wire alone, and the point wire 3 joined to wire 4.
    EXPECT_EQ(c.nets.size(), 2u) << "the diagonal wire alone, the point joined to its neighbour";
}

// ---- one rule for dots and joins ----------------------------------------------------------

// On random pages the nets' wires are exactly the groups that the plain rule makes (an end of one
// wire on another, a junction on both), and every point where the canvas draws a dot has all its
// wires on one net.
TEST(Connectivity, DotsAndJoinsAgreeOnRandomPages) {
    // A fixed seed replays the same 300 pages on every run.
    std::mt19937 random(22);
    for (int round = 0; round < 300; ++round) {
        Page page(2);
        const int n = 1 + int(random() % 50);
        for (int i = 0; i < n; ++i) {
            const int32_t x = int32_t(random() % 12), y = int32_t(random() % 12);
            const int32_t len = 1 + int32_t(random() % 8);
            // Roughly one object in five goes on page 2.
            const uint32_t pageId = random() % 5 == 0 ? 2 : 1;
            const uint32_t id = uint32_t(i + 1);
            // Cases 0–1 give a horizontal wire, 2–3 a vertical wire running up from y, 4 a bus and
            // 5 a junction.
            switch (random() % 6) {
                case 0:
                case 1:
                    page.Add(Wire(id, pageId, x, y, x + len, y));
                    break;
                case 2:
                case 3:
                    page.Add(Wire(id, pageId, x, y, x, y - len));
                    break;
                case 4:
                    page.Add(Bus(id, pageId, x, y, x + len, y));
                    break;
                default:
                    page.Add(Junction(id, pageId, x, y));
                    break;
            }
        }
        page.Compute();
        const Project& p = *page.project;

        // Groups are indexed by table position; ids are position + 1, which the comparison below
        // depends on.
        std::vector<uint32_t> group(p.objectCount);
        std::iota(group.begin(), group.end(), 0u);
        const auto find = [&](uint32_t a) {
            while (group[a] != a)
                a = group[a];
            return a;
        };
        const auto join = [&](uint32_t a, uint32_t b) { group[find(a)] = find(b); };
        // The plain rule: a wire end on another wire, or a junction on a wire, joins them. A
        // junction joined to several wires links them all through its own group. Buses never join,
        // since b must be a wire and a a wire or junction.
        for (uint32_t i = 0; i < p.objectCount; ++i) {
            const SchematicObject& a = p.objects[i];
            for (uint32_t j = 0; j < p.objectCount; ++j) {
                const SchematicObject& b = p.objects[j];
                if (i == j || a.pageId != b.pageId || !IsKind(b, ObjectKind::Wire))
                    continue;
                if ((IsKind(a, ObjectKind::Wire) &&
                     (PointOnWire(b, a.x1, a.y1) || PointOnWire(b, a.x2, a.y2))) ||
                    (IsKind(a, ObjectKind::Junction) && PointOnWire(b, a.x1, a.y1))) {
                    join(i, j);
                }
            }
        }
        for (uint32_t i = 0; i < p.objectCount; ++i) {
            const SchematicObject& a = p.objects[i];
            if (!IsKind(a, ObjectKind::Wire))
                continue;
            for (uint32_t j = 0; j < p.objectCount; ++j) {
                const SchematicObject& b = p.objects[j];
                if (!IsKind(b, ObjectKind::Wire))
                    continue;
                // Two wires share a net exactly when the union-find puts them in one group.
                ASSERT_EQ(find(i) == find(j), page.NetOfObject(a.id) == page.NetOfObject(b.id))
                    << "round " << round << ": wires " << a.id << " and " << b.id;
            }
            // At each end where the direction mask calls for a dot, every object through that
            // point must share the wire's net.
            for (auto [x, y] : {std::pair{a.x1, a.y1}, std::pair{a.x2, a.y2}}) {
                if (!MaskNeedsDot(WireDirectionMask(p, a.pageId, x, y)))
                    continue;
                for (uint32_t j = 0; j < p.objectCount; ++j) {
                    const SchematicObject& b = p.objects[j];
                    if (b.pageId == a.pageId && PointOnWire(b, x, y)) {
                        ASSERT_EQ(page.NetOfObject(a.id), page.NetOfObject(b.id))
                            << "round " << round << ": a dot at " << x << "," << y;
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace kes
