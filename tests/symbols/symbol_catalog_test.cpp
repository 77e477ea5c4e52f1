/*
 * Checks the built-in symbol catalogue: its name, reference-prefix and default-value columns, the
 * numbering of new component references, and that every symbol's definition agrees with itself.
 * The reference tests build a project with NewProject and Append, then let AutoNumberReference
 * fill a blank reference on a detached component. The definition tests walk every symbol number
 * below kSymbolCount through FindSymbol and check that pins, net-naming roles and SPICE mappings
 * fit together, and that kSymbolCount itself finds no definition.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "support/fixtures.h"
#include "surface/recording_surface.h"
#include "symbols/symbol_catalog.h"
#include "symbols/symbol_definition.h"
#include "symbols/symbol_render.h"

namespace kes {
namespace {

using namespace kes::test;

// Gives the reference as a std::u16string so EXPECT_EQ compares whole texts.
std::u16string Reference(const SchematicObject& o) {
    return o.reference;
}

// Spot checks of single symbol numbers: an empty default value is a valid entry, as symbol 0
// shows.
TEST(SymbolCatalog, Columns) {
    EXPECT_EQ(SymbolDisplayName(0), u"Resistor");
    EXPECT_EQ(SymbolDisplayName(30), u"Earth ground");
    EXPECT_EQ(SymbolReferencePrefix(8), u"PWR");
    EXPECT_EQ(SymbolReferencePrefix(25), u"SW");
    EXPECT_EQ(SymbolDefaultValue(20), u"TRANSFORMER");
    EXPECT_EQ(SymbolDefaultValue(0), u"");
    EXPECT_EQ(SymbolDefaultValue(28), u"OP AMP");
}

// Each case starts from a fresh one-page project, so references from one case never block another.
TEST(AutoNumberReference, FirstFreeNumberOfTheSharedPrefix) {
    struct Case {
        const char* name;
        std::vector<std::u16string> present;  // components already in the project
        uint32_t symbol;
        std::u16string expected;
    };
    // Numbering works per prefix, not per symbol: a polarized capacitor follows C1 and an SCR
    // follows Q1 and Q2; "R1A" is not counted as R1, while "r1" blocks R1 regardless of case.
    const Case cases[] = {
        {"first resistor", {}, kResistor, u"R1"},
        {"first capacitor", {}, kCapacitor, u"C1"},
        {"first VCC", {}, kVcc, u"PWR1"},
        {"first page connector IN", {}, kPageIn, u"IN1"},
        {"polarized after C1", {u"C1"}, kPolarizedCapacitor, u"C2"},
        {"SCR after Q1 Q2", {u"Q1", u"Q2"}, kScr, u"Q3"},
        {"gap filled", {u"R1", u"R3"}, kResistor, u"R2"},
        {"R1A blocks nothing", {u"R1A"}, kResistor, u"R1"},
        {"hand-typed r1 blocks R1", {u"r1"}, kResistor, u"R2"},
        {"earth shares GND", {u"GND1"}, kEarthGround, u"GND2"},
    };
    for (const auto& c : cases) {
        auto p = NewProject();
        uint32_t id = 1;
        // The present components all use symbol 0; only their references matter for numbering.
        for (const auto& ref : c.present)
            Append(*p, Component(id++, 1, 0, 0, 0, ref));
        // The new object is never appended, so its own id plays no part here.
        SchematicObject o = Component(100, 1, 0, 0, c.symbol, u"");
        EXPECT_TRUE(AutoNumberReference(*p, o)) << c.name;
        EXPECT_EQ(Reference(o), c.expected) << c.name;
    }
}

TEST(AutoNumberReference, OwnIdAndNonComponents) {
    auto p = NewProject();
    Append(*p, Component(5, 1, 0, 0, kResistor, u"R1"));
    // A copy of the stored component with the same id 5: its own entry must not count as taken, so
    // it keeps R1 rather than moving to R2.
    SchematicObject self = p->objects[0];
    EXPECT_TRUE(AutoNumberReference(*p, self));
    EXPECT_EQ(Reference(self), u"R1") << "renumbering itself keeps R1";

    // A label is not a component; the call still reports success and the object must come back
    // byte for byte unchanged.
    SchematicObject label = Label(6, 1, 0, 0, u"NET");
    SchematicObject before = label;
    EXPECT_TRUE(AutoNumberReference(*p, label));
    EXPECT_TRUE(ObjectsEqual(label, before));
}

// Fills the table to kMaxObjects resistors numbered R1 upward, so the only free number is one past
// the last; 2048 references give R2049.
TEST(AutoNumberReference, AFullProjectStillLeavesOneNumber) {
    auto p = NewProject();
    for (uint32_t n = 1; n <= kMaxObjects; ++n) {
        Append(*p, Component(n, 1, 0, 0, kResistor, u"R" + Wide(std::to_string(n))));
    }
    SchematicObject o = Component(5000, 1, 0, 0, kResistor, u"");
    EXPECT_TRUE(AutoNumberReference(*p, o));
    EXPECT_EQ(Reference(o), u"R2049");
}

// Every symbol number has one definition whose parts agree: what a feature reads from it can be
// trusted without knowing which symbol it is.
TEST(BuiltinSymbols, DefinitionsAgreeWithThemselves) {
    // Every symbol number from 0 up to kSymbolCount - 1 must have a definition with a name, a
    // prefix, exactly one unit, some graphics and at least one pin.
    for (uint32_t s = 0; s < kSymbolCount; ++s) {
        const SymbolDefinition* d = FindSymbol(s);
        ASSERT_NE(d, nullptr) << s;
        EXPECT_FALSE(d->name.empty()) << s;
        EXPECT_FALSE(d->referencePrefix.empty()) << s;
        ASSERT_EQ(d->units.size(), 1u) << s;
        const SymbolUnit& unit = d->units[0];
        EXPECT_FALSE(unit.graphics.empty()) << s;
        ASSERT_FALSE(unit.pins.empty()) << s;
        std::set<std::string> numbers;
        for (const PinDefinition& pin : unit.pins) {
            // Pin numbers must be unique within the unit; the insert's second member is false for
            // a repeat.
            EXPECT_TRUE(numbers.insert(pin.number).second) << s << " pin " << pin.number;
            EXPECT_EQ(pin.length, 0) << "built-in leads are drawn by the graphics: " << s;
        }
        if (NamesNet(*d)) {
            EXPECT_FALSE(d->spice.has_value()) << s;
            EXPECT_FALSE(d->inBom) << s;
        }
        // Only power and ground symbols carry a net name for a blank value; every other role
        // leaves it empty.
        EXPECT_EQ(d->blankValueNet.empty(),
                  d->role != SymbolRole::Power && d->role != SymbolRole::Ground)
            << s;
        if (!d->spice) {
            continue;
        }
        const SpiceMapping& m = *d->spice;
        // In a SPICE mapping, letter 0, a pin note and PinNote go together, and a model exists
        // exactly when the rule is Model.
        EXPECT_EQ(m.letter == 0, m.valueRule == SpiceValueRule::PinNote) << s;
        EXPECT_EQ(m.model.has_value(), m.valueRule == SpiceValueRule::Model) << s;
        EXPECT_EQ(m.note.empty(), m.valueRule != SpiceValueRule::PinNote) << s;
        // Each node in pinOrder is either the ground node or the index of an existing pin of the
        // unit.
        for (const int pin : m.pinOrder) {
            EXPECT_TRUE(pin == kSpiceGroundNode || (pin >= 0 && size_t(pin) < unit.pins.size()))
                << s << " node " << pin;
        }
    }
    // One past the last symbol has no definition and falls back to the Graphic role.
    EXPECT_EQ(FindSymbol(kSymbolCount), nullptr);
    EXPECT_EQ(RoleOf(kSymbolCount), SymbolRole::Graphic) << "a foreign number means nothing";
}

// The net-naming symbols are the power and ground symbols and the page connectors, all six.
TEST(BuiltinSymbols, RolesThatNameNets) {
    // Collects every symbol number NamesNet accepts and compares the whole set, so an extra or
    // missing net namer fails.
    std::set<uint32_t> namers;
    for (uint32_t s = 0; s < kSymbolCount; ++s) {
        if (NamesNet(*FindSymbol(s)))
            namers.insert(s);
    }
    EXPECT_EQ(namers, (std::set<uint32_t>{kGnd, kVcc, kVdd, kPageIn, kPageOut, kEarthGround}));
    EXPECT_EQ(RoleOf(kEarthGround), SymbolRole::Ground);
    EXPECT_EQ(RoleOf(kConnector2), SymbolRole::Connector);
}

}  // namespace
}  // namespace kes
