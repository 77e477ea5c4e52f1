/*
 * Tests the electrical rule check. Each case builds a project from fixture objects, checks that
 * the project validates, runs CheckDesign, and compares the finding codes, severities, messages,
 * object ids, places and pages, as well as their text and JSON forms. Most cases start from Base,
 * a grounded source-and-resistor loop with no findings. A case adds either the objects that should
 * trigger one rule or a near miss that must stay clean.
 */
#include "erc/erc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "document/extensions.h"
#include "support/fixtures.h"
#include "symbols/symbol_catalog.h"

namespace kes {
namespace {

using namespace kes::test;

// A clean circuit on page 1 that every case starts from: a 5 V source and a resistor across it,
// the lower rail grounded.
//
//   V1 at (0,0): + (-4,0), - (4,0)          R1 at (0,8): (-4,8), (4,8)
//   wire 3 (-4,0)-(-4,8), wire 4 (4,0)-(4,8), GND1 with its pin on (4,8)
std::vector<SchematicObject> Base() {
    // Index 1 is R1 with id 2. The value tests replace this entry to try other symbols and values
    // in the same place.
    return {Component(1, 1, 0, 0, kVoltageSource, u"V1", u"5"),
            Component(2, 1, 0, 8, kResistor, u"R1", u"1k"), Wire(3, 1, -4, 0, -4, 8),
            Wire(4, 1, 4, 0, 4, 8), Component(5, 1, 4, 12, kGnd, u"GND1")};
}

// Keeps the project beside its findings because FindingLine and FindingsJson need the project to
// name pages.
struct Checked {
    std::unique_ptr<Project> project;
    std::vector<Finding> findings;
};

Checked Check(const std::vector<SchematicObject>& objects, uint32_t pages = 1) {
    // Validating first means a broken fixture fails here, apart from any rule under test.
    Checked c{NewProject(pages), {}};
    for (const SchematicObject& o : objects) {
        Append(*c.project, o);
    }
    EXPECT_TRUE(ValidateProject(*c.project)) << "the fixture itself must be a valid project";
    c.findings = CheckDesign(*c.project);
    return c;
}

// Sorting compares codes as a multiset, so report order does not matter, but a code found twice
// must be listed twice.
std::vector<std::string> Codes(const std::vector<Finding>& findings) {
    std::vector<std::string> codes;
    for (const Finding& f : findings) {
        codes.push_back(f.code);
    }
    std::sort(codes.begin(), codes.end());
    return codes;
}

// Renders each finding as its text line, appended to failure messages to show what actually fired.
std::string Describe(const Checked& c) {
    std::string s;
    for (const Finding& f : c.findings) {
        s += "\n  " + FindingLine(*c.project, f);
    }
    return s;
}

// Base plus extra objects. The cases give extras ids from 20 up, clear of Base's 1 to 5.
std::vector<SchematicObject> With(std::vector<SchematicObject> more) {
    std::vector<SchematicObject> all = Base();
    all.insert(all.end(), more.begin(), more.end());
    return all;
}

TEST(DesignCheck, TheBaseCircuitIsClean) {
    const Checked c = Check(Base());
    EXPECT_TRUE(c.findings.empty()) << Describe(c);
}

// One small page per rule that shows it, and one beside it that must not trigger it; each case
// lists every code the page gives, so a rule that fires where it must not shows too.
TEST(DesignCheck, EachRuleOnAPageThatShowsItAndOneThatMustNot) {
    struct Case {
        const char* name;
        std::vector<SchematicObject> objects;
        std::vector<std::string> codes;  // sorted
        // Cases with objects on page 2 set this to 2. A project always has at least the one page.
        uint32_t pages = 1;
    };
    // Geometry follows Base. A resistor's pins lie 4 left and right of its anchor, so R2 at (20,0)
    // has pins at (16,0) and (24,0). A GND symbol's pin is 4 above its anchor, and a VCC pin is 4
    // below. GND2 at (24,4) therefore lands on R2 pin 2, and VCC at (4,-4) lands on V1's - pin on
    // the grounded rail.
    const std::vector<Case> cases = {
        {"unconnected-pin: a resistor joined to nothing",
         With({Component(20, 1, 20, 0, kResistor, u"R2", u"1k")}),
         {"unconnected-pin", "unconnected-pin"}},
        {"clean: pins on the middle of wires",
         With({Component(20, 1, 0, 4, kResistor, u"R2", u"1k")}),
         {}},
        {"unconnected-pin: a ground symbol standing apart",
         With({Component(20, 1, 30, 30, kGnd, u"GND2")}),
         {"unconnected-pin"}},

        {"single-pin-net: a stub from R2 pin 1 that leads nowhere",
         With({Component(20, 1, 20, 0, kResistor, u"R2", u"1k"),
               Component(21, 1, 24, 4, kGnd, u"GND2"), Wire(22, 1, 16, 0, 16, -6)}),
         {"dangling-wire", "single-pin-net"}},
        {"clean: the stub reaches a second pin",
         With({Component(20, 1, 20, 0, kResistor, u"R2", u"1k"),
               Component(21, 1, 24, 4, kGnd, u"GND2"), Wire(22, 1, 16, 0, 16, -6),
               Component(23, 1, 16, -10, kVcc, u"PWR1")}),
         {}},

        {"dangling-wire: a wire from R1 to nowhere",
         With({Wire(20, 1, -4, 8, -10, 8)}),
         {"dangling-wire"}},
        {"clean: wire ends on the middle of a wire and on a label",
         With({Wire(20, 1, -4, 4, -10, 4), Label(21, 1, -10, 4, u"TAP")}),
         {}},

        {"power-short: VCC on the grounded rail",
         With({Component(20, 1, 4, -4, kVcc, u"PWR1")}),
         {"power-short"}},
        {"power-short: VCC and GND joined by two labels of one text",
         With({Component(20, 1, -4, -4, kVcc, u"PWR1"), Label(21, 1, -4, 4, u"X"),
               Label(22, 1, 4, 4, u"X")}),
         {"power-short"}},
        {"power-short: VCC on page 1 reaches GND on page 2 through page connectors",
         With({Component(20, 1, -4, -4, kVcc, u"PWR1"),
               Component(21, 1, 0, 4, kPageOut, u"OUT1", u"P"),
               Component(22, 2, 0, 0, kPageIn, u"IN1", u"P"),
               Component(23, 2, 4, 4, kGnd, u"GND2")}),
         {"power-short"},
         2},
        // A supply whose name sorts before GND, and an earth symbol named apart, both on the
        // grounded rail: the short is reported, and the rail is still the ground.
        {"power-short: +5V on the grounded rail, which stays the ground",
         With({Component(20, 1, 4, -4, kVcc, u"PWR1", u"+5V")}),
         {"power-short"}},
        {"power-short: an earth symbol named CHASSIS bonded to GND",
         With({Component(20, 1, 4, 4, kEarthGround, u"GND2", u"CHASSIS")}),
         {"power-short"}},
        {"clean: VCC on its own rail", With({Component(20, 1, -4, -4, kVcc, u"PWR1")}), {}},

        {"net-names: two labels of different texts on one net",
         With({Label(20, 1, -4, 4, u"A"), Label(21, 1, -4, 6, u"B")}),
         {"net-names"}},
        {"clean: two labels of one text on one net",
         With({Label(20, 1, -4, 4, u"A"), Label(21, 1, -4, 6, u"A")}),
         {}},

        // The label stands on the rail of V1's + pin, a net apart from the GND symbol's.
        {"label-power-name: a label GND on a net apart from the ground",
         With({Label(20, 1, -4, 4, u"GND")}),
         {"label-power-name"}},
        {"label-power-name: a label Gnd, in another case",
         With({Label(20, 1, -4, 4, u"Gnd")}),
         {"label-power-name"}},
        {"label-power-name: a label +5V while a +5V symbol is elsewhere",
         With({Label(20, 1, -4, 4, u"+5V"), Component(21, 2, 0, 0, kVcc, u"PWR1", u"+5V"),
               Component(22, 2, 0, 8, kResistor, u"R2", u"1k", 1),
               Component(23, 2, 0, 16, kGnd, u"GND2")}),
         {"label-power-name"},
         2},
        {"clean: a label GND on the grounded rail", With({Label(20, 1, 4, 4, u"GND")}), {}},
        {"clean: a label VCC where no power symbol is VCC",
         With({Label(20, 1, -4, 4, u"VCC")}),
         {}},

        {"single-label: a label that touches no wire",
         With({Label(20, 1, 50, 50, u"FLOAT")}),
         {"single-label"}},
        {"single-label: alone on its page, over a stub of one pin",
         With({Component(20, 1, 20, 0, kResistor, u"R2", u"1k"),
               Component(21, 1, 24, 4, kGnd, u"GND2"), Wire(22, 1, 16, 0, 16, -6),
               Label(23, 1, 16, -6, u"LONE")}),
         {"single-label"}},
        {"clean: the stub's label has a partner on the page",
         With({Component(20, 1, 20, 0, kResistor, u"R2", u"1k"),
               Component(21, 1, 24, 4, kGnd, u"GND2"), Wire(22, 1, 16, 0, 16, -6),
               Label(23, 1, 16, -6, u"LINK"), Label(24, 1, -4, 4, u"LINK")}),
         {}},

        {"single-page-connector: an OUT whose value nothing shares",
         With({Component(20, 1, 0, 4, kPageOut, u"OUT1", u"LONELY")}),
         {"single-page-connector"}},
        {"clean: an OUT with its IN on another page",
         With({Component(20, 1, 0, 4, kPageOut, u"OUT1", u"LINK"),
               Component(21, 2, 0, 0, kPageIn, u"IN1", u"LINK"),
               Component(22, 2, 8, 0, kResistor, u"R2", u"1k"),
               Component(23, 2, 12, 4, kGnd, u"GND2")}),
         {},
         2},

        {"wire-on-bus: a wire from V1 ends on a bus",
         With({Bus(20, 1, -20, -10, 20, -10), Wire(21, 1, -4, 0, -4, -10)}),
         {"wire-on-bus"}},
        {"clean: a stub carrying a label taps a bus",
         With({Bus(20, 1, -20, -10, 20, -10), Wire(21, 1, -4, 0, -4, -10),
               Label(22, 1, -4, -6, u"D0")}),
         {}},
        {"clean: a wire crosses a bus and ends at a label",
         With({Bus(20, 1, -20, -10, 20, -10), Wire(21, 1, -4, 0, -4, -12),
               Label(22, 1, -4, -12, u"TOP")}),
         {}},

        {"overlapping-components: two resistors at one anchor",
         With({Component(20, 1, 0, 8, kResistor, u"R2", u"1k")}),
         {"overlapping-components"}},
        {"overlapping-components: a pin on another's body",
         With({Component(20, 1, 2, 8, kResistor, u"R2", u"1k")}),
         // R2 also lies across GND1's pin on R1's end
         {"overlapping-components", "overlapping-components", "unconnected-pin",
          "unconnected-pin"}},
        {"clean: resistors in a row, pin on pin",
         With({Component(20, 1, 8, 8, kResistor, u"R2", u"1k"),
               Component(21, 1, 12, 4, kVcc, u"PWR1")}),
         {}},

        // A wire that leaves V1's + rail to the left, ending at a label, and parts on it.
        {"shorted-component: a resistor dropped onto a wire",
         With({Wire(20, 1, -4, 4, -20, 4), Label(21, 1, -20, 4, u"TAP"),
               Component(22, 1, -12, 4, kResistor, u"R2", u"1k")}),
         {"shorted-component"}},
        {"shorted-source: a source dropped onto a wire",
         With({Wire(20, 1, -4, 4, -20, 4), Label(21, 1, -20, 4, u"TAP"),
               Component(22, 1, -12, 4, kVoltageSource, u"V2", u"5")}),
         {"shorted-source"}},
        {"parallel-sources: a second source across V1's nets",
         With({Component(20, 1, 0, 4, kVoltageSource, u"V2", u"3")}),
         {"parallel-sources"}},
        {"parallel-sources: turned round, still across the same nets",
         With({Component(20, 1, 0, 4, kVoltageSource, u"V2", u"3", 2)}),
         {"parallel-sources"}},
        {"clean: a second source sharing only the ground with V1",
         With({Component(20, 1, 20, 0, kVoltageSource, u"V2", u"3"),
               Component(21, 1, 24, 4, kGnd, u"GND2"),
               Component(22, 1, 12, 0, kResistor, u"R2", u"1k"),
               Component(23, 1, 8, 4, kGnd, u"GND3")}),
         {}},
        // Op amps: inverting input (-4,-1), non-inverting (-4,1), output (4,0) from the anchor.
        {"output-conflict: two op-amp outputs joined",
         With({Component(20, 1, 20, 0, kOpAmp, u"U1", u""),
               Component(21, 1, 20, 10, kOpAmp, u"U2", u""), Wire(22, 1, 24, 0, 24, 10),
               Wire(23, 1, 16, -1, 16, 11)}),
         {"output-conflict"}},
        {"clean: one op amp's output drives another's inputs",
         With({Component(20, 1, 20, 0, kOpAmp, u"U1", u""), Wire(21, 1, 16, -1, 16, 1),
               Component(22, 1, 32, 0, kOpAmp, u"U2", u""), Wire(23, 1, 24, 0, 28, 0),
               Wire(24, 1, 28, -1, 28, 1), Component(25, 1, 36, 4, kResistor, u"R3", u"1k", 1),
               Component(26, 1, 36, 12, kGnd, u"GND2")}),
         {}},

        {"junction-without-wires: on nothing, and on one wire",
         With({Junction(20, 1, 30, 30), Junction(21, 1, -4, 4)}),
         {"junction-without-wires", "junction-without-wires"}},
        {"clean: a junction on a wire and a pin", With({Junction(20, 1, -4, 0)}), {}},

        {"no-ground: the circuit without its ground",
         {Component(1, 1, 0, 0, kVoltageSource, u"V1", u"5"),
          Component(2, 1, 0, 8, kResistor, u"R1", u"1k"), Wire(3, 1, -4, 0, -4, 8),
          Wire(4, 1, 4, 0, 4, 8)},
         {"no-ground"}},
        {"clean: an earth ground without a value is the ground",
         {Component(1, 1, 0, 0, kVoltageSource, u"V1", u"5"),
          Component(2, 1, 0, 8, kResistor, u"R1", u"1k"), Wire(3, 1, -4, 0, -4, 8),
          Wire(4, 1, 4, 0, 4, 8), Component(5, 1, 4, 12, kEarthGround, u"GND1")},
         {}},
    };
    // A wrong, missing or extra code fails with the case name and every finding line.
    for (const Case& k : cases) {
        const Checked c = Check(k.objects, k.pages);
        EXPECT_EQ(Codes(c.findings), k.codes) << k.name << Describe(c);
    }
}

// For resistors, capacitors and coils, an empty or blank value is an Info finding and unread text
// is a Warning. A source without a value is a Warning. kIc8 is never flagged, whatever its value.
TEST(DesignCheck, ValuesAsTheSpiceWriterReadsThem) {
    struct Case {
        uint32_t symbol;
        std::u16string value;
        bool found;
        Severity severity;
    };
    const Case cases[] = {
        {kResistor, u"4k7", false, {}},
        {kResistor, u"10k 1%", true, Severity::Warning},
        {kResistor, u"", true, Severity::Info},
        {kResistor, u"   ", true, Severity::Info},
        {kCapacitor, u"100n", false, {}},
        {kCapacitor, u"100nH", true, Severity::Warning},
        {kCapacitor, u"", true, Severity::Info},
        {kCoil, u"", true, Severity::Info},
        {kVoltageSource, u"DC 5 AC 1", false, {}},
        {kVoltageSource, u"five volts", true, Severity::Warning},
        {kVoltageSource, u"", true, Severity::Warning},  // only passives are merely unfinished
        {kCrystal, u"16MHz", false, {}},
        {kCrystal, u"fast", true, Severity::Warning},
        {kIc8, u"NE555", false, {}},  // no element at all: not a question of its value
        {kZener, u"3V3", false, {}},
        {kZener, u"BZX84C3V3", true, Severity::Warning},
    };
    for (const Case& k : cases) {
        std::vector<SchematicObject> objects = Base();
        // The new part keeps R1's place and id 2, so a finding about it lists object 2.
        objects[1] = Component(2, 1, 0, 8, k.symbol, u"X1", k.value);
        // The IC is put apart from the loop. Only value-unreadable findings are counted below, so
        // its other findings do not affect the case.
        if (k.symbol == kIc8) {
            objects[1] = Component(2, 1, 30, 30, kIc8, u"U1", k.value);
        }
        const Checked c = Check(objects);
        std::vector<const Finding*> found;
        for (const Finding& f : c.findings) {
            if (f.code == "value-unreadable") {
                found.push_back(&f);
            }
        }
        const std::string label = Narrow(k.value) + " on symbol " + std::to_string(k.symbol);
        ASSERT_EQ(found.size(), k.found ? 1u : 0u) << label << Describe(c);
        if (k.found) {
            EXPECT_EQ(found[0]->severity, k.severity) << label;
            EXPECT_EQ(found[0]->objectIds, std::vector<uint32_t>{2}) << label;
            // rfind from position 0 checks that the message begins with the reference X1.
            EXPECT_EQ(found[0]->message.rfind("X1", 0), 0u) << found[0]->message;
        }
    }
}

// A component with a model of its own is simulated by that model, whatever its value says.
TEST(DesignCheck, AValueBesideAnOwnModelIsNotRead) {
    std::vector<SchematicObject> objects = Base();
    // The value BZX84C3V3 alone is unreadable. Once object 2 has a SpiceModel field, the same
    // design gives no findings.
    objects[1] = Component(2, 1, 0, 8, kZener, u"X1", u"BZX84C3V3");
    Checked c = Check(objects);
    ASSERT_EQ(Codes(c.findings), std::vector<std::string>{"value-unreadable"}) << Describe(c);
    ASSERT_TRUE(FieldSet(*c.project, 2, FieldTag::SpiceModel, ".model BZX84C3V3 D(BV=3.3)"));
    EXPECT_EQ(Codes(CheckDesign(*c.project)), std::vector<std::string>{});
}

TEST(DesignCheck, FindingsNameTheirObjectsPlacesAndTheNetlistsName) {
    const Checked c =
        Check(With({Component(20, 1, 20, 0, kResistor, u"R2", u"1k"), Wire(21, 1, -4, 8, -10, 8),
                    Label(22, 1, -4, 4, u"A"), Label(23, 1, -4, 6, u"B"),
                    Component(24, 1, 4, -4, kVcc, u"PWR1")}));
    // Findings come in place order: the short, R2's two pins at y 0 (x 16 then 24), the losing
    // label at y 6, and the loose wire end at y 8.
    ASSERT_EQ(c.findings.size(), 5u) << Describe(c);
    // By position: row first, then column.
    const Finding& shortCircuit = c.findings[0];
    EXPECT_EQ(shortCircuit.code, "power-short");
    EXPECT_EQ(shortCircuit.severity, Severity::Error);
    // GND comes before VCC in the message, and GND1's id 5 before PWR1's 24.
    EXPECT_EQ(shortCircuit.message, "the power nets GND and VCC are joined");
    EXPECT_EQ(shortCircuit.objectIds, (std::vector<uint32_t>{5, 24}));
    EXPECT_EQ(FindingLine(*c.project, c.findings[1]),
              "Schematic Page 1:16,0: error: unconnected-pin: R2 pin 1 is not connected");
    EXPECT_EQ(c.findings[2].objectIds, std::vector<uint32_t>{20});
    EXPECT_EQ(c.findings[2].x, 24);
    const Finding& names = c.findings[3];
    EXPECT_EQ(names.code, "net-names");
    EXPECT_EQ(names.message,
              "one net carries the names \"A\" (label), \"B\" (label); the netlist calls it A");
    EXPECT_EQ(names.objectIds, (std::vector<uint32_t>{22, 23}));
    EXPECT_EQ(names.y, 6);  // where the name that lost stands
    const Finding& dangling = c.findings[4];
    EXPECT_EQ(dangling.code, "dangling-wire");
    EXPECT_EQ(dangling.severity, Severity::Warning);
    EXPECT_EQ(std::make_pair(dangling.x, dangling.y), std::make_pair(-10, 8));
    EXPECT_EQ(dangling.objectIds, std::vector<uint32_t>{21});
    // Three errors: the short and R2's two pins. The net-names and dangling-wire findings are not
    // errors.
    EXPECT_EQ(CountFindings(c.findings, Severity::Error), 3u);
}

TEST(DesignCheck, ShortsAndFightingOutputsNameTheirPartsAndNets) {
    // C1 stands on a wire from V1's - pin to its own pin 1.
    const Checked c =
        Check(With({Component(20, 1, 0, 4, kVoltageSource, u"V2", u"3"), Wire(21, 1, 4, 0, 4, -8),
                    Component(22, 1, 4, -4, kCapacitor, u"C1", u"1u", 1)}));
    // V2 at (0,4) spans V1's two nets, and C1 has both pins on the grounded wire 21, giving
    // exactly two findings.
    ASSERT_EQ(c.findings.size(), 2u) << Describe(c);
    EXPECT_EQ(c.findings[0].message,
              "C1 has both its pins on the net GND, so it is bridged (was it dropped onto a "
              "wire?)");
    EXPECT_EQ(c.findings[0].severity, Severity::Warning);
    EXPECT_EQ(c.findings[0].objectIds, std::vector<uint32_t>{22});
    // The net not named by any label appears under the name N-R1-1.
    EXPECT_EQ(c.findings[1].message,
              "the sources V1 and V2 are in parallel: each holds its voltage across the nets GND "
              "and N-R1-1");
    EXPECT_EQ(c.findings[1].severity, Severity::Error);
    EXPECT_EQ(c.findings[1].objectIds, (std::vector<uint32_t>{1, 20}));

    // The outputs at (4,0), (4,10) and (4,20) share wire 4, which label OUT names. Wire 5 runs
    // through every input from (-4,-1) to (-4,21), and wires 8 and 9 take that net to GND1's pin
    // at (-8,26). Only the outputs conflict.
    const Checked amps = Check(
        {Component(1, 1, 0, 0, kOpAmp, u"U1"), Component(2, 1, 0, 10, kOpAmp, u"U2"),
         Component(3, 1, 0, 20, kOpAmp, u"U3"), Wire(4, 1, 4, 0, 4, 20), Wire(5, 1, -4, -1, -4, 21),
         Label(6, 1, 4, 5, u"OUT"), Component(7, 1, -8, 30, kGnd, u"GND1"),
         Wire(8, 1, -4, 21, -4, 26), Wire(9, 1, -4, 26, -8, 26)});
    ASSERT_EQ(amps.findings.size(), 1u) << Describe(amps);
    EXPECT_EQ(amps.findings[0].code, "output-conflict");
    EXPECT_EQ(amps.findings[0].message,
              "the outputs U1 pin 3 (output), U2 pin 3 (output) and U3 pin 3 (output) drive the "
              "net OUT against each other");
    EXPECT_EQ(amps.findings[0].objectIds, (std::vector<uint32_t>{1, 2, 3}));
    // The finding is placed at (4,10), the output of U2.
    EXPECT_EQ(std::make_pair(amps.findings[0].x, amps.findings[0].y), std::make_pair(4, 10));
}

TEST(DesignCheck, ALabelSpelledLikeThePowerNetSaysWhatTheNetlistCallsItsNet) {
    // The label at (-4,4) sits on wire 3, V1's + rail, not the grounded rail, so it names a
    // separate net on its page.
    const Checked c = Check(With({Label(20, 1, -4, 4, u"GND")}));
    ASSERT_EQ(c.findings.size(), 1u) << Describe(c);
    EXPECT_EQ(FindingLine(*c.project, c.findings[0]),
              "Schematic Page 1:-4,4: warning: label-power-name: label \"GND\" is spelled like "
              "the power net GND but does not join it (a label names a net of its own page "
              "only): the netlist calls this net GND-P1; use a power symbol to join the power "
              "net");
    EXPECT_EQ(c.findings[0].objectIds, std::vector<uint32_t>{20});
}

TEST(DesignCheck, AProjectOfSeveralPagesIsCheckedWhole) {
    // Page 1 is clean and joined to page 3 by a page connector; page 2 and page 3 have mistakes.
    std::vector<SchematicObject> objects = Base();
    objects.push_back(Wire(20, 3, 0, 0, 10, 0));                              // page 3
    objects.push_back(Component(21, 2, 0, 0, kCapacitor, u"C1", u"1u"));      // page 2
    objects.push_back(Component(22, 1, 0, 4, kPageOut, u"OUT1", u"ACROSS"));  // page 1
    objects.push_back(Component(23, 3, 20, 0, kPageIn, u"IN1", u"ACROSS"));   // page 3
    objects.push_back(Wire(24, 3, 24, 0, 30, 0));                             // to R3 on page 3
    objects.push_back(Component(25, 3, 34, 0, kResistor, u"R3", u"1k"));
    objects.push_back(Component(26, 3, 38, 4, kGnd, u"GND2"));
    // Findings come ordered by page. Page 2's capacitor has both pins free, and wire 20 on page 3
    // is loose at both ends. Page 1, the connector pair and R3 give nothing.
    const Checked c = Check(objects, 3);
    std::vector<std::pair<uint32_t, std::string>> got;
    for (const Finding& f : c.findings) {
        got.push_back({f.pageId, f.code});
    }
    const std::vector<std::pair<uint32_t, std::string>> want = {
        {2, "unconnected-pin"}, {2, "unconnected-pin"}, {3, "dangling-wire"}, {3, "dangling-wire"}};
    EXPECT_EQ(got, want) << Describe(c);
    // FindingPageName looks pages up by id, here 3.
    EXPECT_EQ(FindingPageName(*c.project, 3), "Schematic Page 3");
}

TEST(DesignCheck, JsonCarriesTheSameFieldsEscaped) {
    // The label text holds quotes and a backslash. JSON escapes each with a backslash, and the C++
    // literal below escapes those again.
    auto objects = With({Label(20, 1, 50, 50, u"say \"hi\"\\")});
    const Checked c = Check(objects);
    ASSERT_EQ(c.findings.size(), 1u);
    EXPECT_EQ(FindingsJson(*c.project, c.findings),
              "[\n  {\"code\": \"single-label\", \"severity\": \"warning\", \"message\": "
              "\"label \\\"say \\\"hi\\\"\\\\\\\" touches no wire, so it names nothing\", "
              "\"page\": \"Schematic Page 1\", \"pageId\": 1, \"x\": 50, \"y\": 50, "
              "\"objects\": [20]}\n]\n");
    // An empty findings list still gives an array and a newline.
    EXPECT_EQ(FindingsJson(*c.project, {}), "[]\n");
}

TEST(DesignCheck, AFullProjectOfEveryKindIsCheckedWithoutFault) {
    // 128 pages and 2048 objects with every kind and odd texts: the rules run to the end and
    // every finding points at a page of the project.
    const auto project = FullProject();
    const std::vector<Finding> findings = CheckDesign(*project);
    EXPECT_FALSE(findings.empty());
    for (const Finding& f : findings) {
        // An empty page name is taken here to mean the finding points outside the project's pages.
        EXPECT_FALSE(FindingPageName(*project, f.pageId).empty()) << f.code << ": " << f.message;
    }
}

}  // namespace
}  // namespace kes
