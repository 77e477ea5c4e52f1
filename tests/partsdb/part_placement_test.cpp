// Placing a part: the category's symbol, the generic value (checked over every generic name of
// the starter catalogue), the link's limits, and the category read from a real database.
#include "partsdb/part_placement.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "netlist/value.h"
#include "platform/platform.h"
#include "support/backends.h"
#include "support/fixtures.h"
#include "symbols/symbol_catalog.h"

namespace kes {
namespace {

using namespace kes::test;

// One starter-catalogue line, its first four comma-separated fields in file order.
struct CatalogueRow {
    std::string partNumber, manufacturer, genericName, category;
};

// The starter catalogue as the build ships it (plain fields: it quotes none).
std::vector<CatalogueRow> StarterCatalogue() {
    std::ifstream in(KES_STARTER_CSV);
    std::string line;
    std::getline(in, line);  // the header
    std::vector<CatalogueRow> rows;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::stringstream fields(line);
        // Splits on every comma, so a field containing a comma would shift the later fields.
        for (std::string cell; std::getline(fields, cell, ',');) {
            f.push_back(cell);
        }
        // Lines with fewer than four fields, such as blank lines, are dropped silently.
        if (f.size() >= 4) {
            rows.push_back({f[0], f[1], f[2], f[3]});
        }
    }
    return rows;
}

// A failed conversion fails the calling test, but whatever `out` holds is still returned so the
// test can go on.
std::u16string U16(const std::string& utf8) {
    std::u16string out;
    EXPECT_TRUE(platform::Utf8ToUtf16(utf8, out)) << utf8;
    return out;
}

TEST(PartPlacement, EveryStarterCategoryNamesASymbol) {
    const std::vector<CatalogueRow> rows = StarterCatalogue();
    // Guards against an empty or truncated catalogue file, which would make the per-row tests pass
    // vacuously.
    ASSERT_GT(rows.size(), 500u);
    std::set<std::string> categories;
    for (const CatalogueRow& r : rows) {
        categories.insert(r.category);
    }
    // The catalogue must use exactly 27 distinct category names, so a new or misspelt category
    // fails here first.
    EXPECT_EQ(categories.size(), 27u);
    // These categories map to a symbol whose display name differs from the category text. Every
    // other category must equal its symbol's display name exactly.
    const std::map<std::string, uint32_t> nearest{{"Inductor", kCoil},
                                                  {"Ferrite", kFerrite},
                                                  {"IC", kIc8},
                                                  {"Regulator", kIc8},
                                                  {"Test point", kConnector2}};
    for (const std::string& c : categories) {
        const std::optional<uint32_t> symbol = SymbolForCategory(c);
        ASSERT_TRUE(symbol.has_value()) << c;
        if (const auto it = nearest.find(c); it != nearest.end()) {
            EXPECT_EQ(*symbol, it->second) << c;
        } else {
            EXPECT_EQ(SymbolDisplayName(*symbol), U16(c)) << "named by its display name: " << c;
        }
    }
}

TEST(PartPlacement, OtherTextsNameNoSymbol) {
    // Matching is exact: case, surrounding blanks, a trailing newline, invalid UTF-8 and
    // quote-laden text all fail. Names of symbols the catalogue never uses also fail.
    for (const char* text : {"", "Relay", "resistor", "RESISTOR", "Resistor ", " Resistor", "Coil",
                             "GND", "VCC", "VDD", "Page connector IN", "Page connector OUT",
                             "Resistor\n", "\xff\xfe", "IC (8-pin)x", "Resistor' or '1'='1"}) {
        EXPECT_FALSE(SymbolForCategory(text).has_value()) << text;
    }
    // The symbols' own names place them too (the catalogue's categories are taken from them).
    EXPECT_EQ(SymbolForCategory("Coil / inductor"), uint32_t(kCoil));
    EXPECT_EQ(SymbolForCategory("Voltage source"), uint32_t(kVoltageSource));
}

TEST(PartPlacement, GenericValues) {
    const struct {
        uint32_t symbol;
        std::u16string name, value;
    } cases[] = {
        {kResistor, u"Resistor 10k 1% 0603", u"10k"},
        {kResistor, u"Resistor 10R 1% 0805", u"10R"},
        {kResistor, u"Resistor 1.2k 1% 0402", u"1.2k"},
        {kResistor, u"Resistor 1M 1% 0603", u"1M"},
        {kResistor, u"Resistor 0603", u""},  // a package, no value
        {kResistor, u"Resistor 1% 10k", u"10k"},
        {kCapacitor, u"Capacitor 100n 16V X7R", u"100n"},
        {kCapacitor, u"Capacitor 22p 50V C0G", u"22p"},
        {kCapacitor, u"Capacitor 10uF", u"10uF"},
        {kPolarizedCapacitor, u"Electrolytic 470u 35V low ESR", u"470u"},
        {kPolarizedCapacitor, u"Tantalum 4.7u 16V", u"4.7u"},
        {kCoil, u"Power inductor 4.7u", u"4.7u"},
        {kCoil, u"Inductor 10u shielded", u"10u"},
        {kFerrite, u"Ferrite bead 220R 1.4A", u"220R"},
        {kFerrite, u"Ferrite bead 1k", u"1k"},
        {kFerrite, u"Ferrite core", u""},
        {kZener, u"Zener 5.1V 500mW", u"5.1V"},
        {kZener, u"Zener 3.3V", u"3.3V"},
        {kCrystal, u"Crystal 32.768 kHz", u"32.768kHz"},
        {kCrystal, u"Oscillator 12 MHz", u"12MHz"},
        {kCrystal, u"Crystal 16MHz", u"16MHz"},
        {kCrystal, u"Crystal MHz 16", u""},
        {kFuse, u"Fuse 500mA 5x20 mm", u"500mA"},
        {kFuse, u"PTC resettable 0.5A", u"0.5A"},
        {kFuse, u"Fuse 5x20 mm", u""},
        // Symbols whose parts carry names, not values.
        {kIc8, u"Regulator 5V 1A", u""},
        {kBjtNpn, u"NPN 45V 100mA", u""},
        {kOpAmp, u"Dual op amp", u""},
        {kConnector2, u"Pin header 2 pins", u""},
        // Not numbers: "1.", ".5", "1.2.3"; a word too long to be a value; nothing at all.
        {kResistor, u"Resistor 1.k .5k 1.2.3k", u""},
        {kResistor, u"Resistor 12345678901234567k", u""},
        {kResistor, u"", u""},
        {kResistor, u"   ", u""},
    };
    // Worked from the table: the value is the first word that reads as a number with a unit or
    // multiplier. "Resistor 1% 10k" skips "1%" and gives "10k". For crystals, a separate unit word
    // is joined on, so "32.768 kHz" gives "32.768kHz". Symbols outside the valued set give ""
    // whatever the name holds.
    for (const auto& c : cases) {
        std::string name;
        platform::Utf16ToUtf8(c.name, name);
        EXPECT_EQ(GenericValue(c.symbol, c.name), c.value) << name;
    }
}

// Every generic name of the catalogue: the categories with values get one that the netlist reads
// as a quantity (fuses: a current, which the netlist does not read), taken from the name itself;
// the others get none.
TEST(PartPlacement, GenericValuesOverTheStarterCatalogue) {
    const std::map<uint32_t, ValueUnit> units{
        {kResistor, ValueUnit::Ohm},    {kFerrite, ValueUnit::Ohm},
        {kCapacitor, ValueUnit::Farad}, {kPolarizedCapacitor, ValueUnit::Farad},
        {kCoil, ValueUnit::Henry},      {kZener, ValueUnit::Volt},
        {kCrystal, ValueUnit::Hertz}};
    size_t valued = 0;
    for (const CatalogueRow& r : StarterCatalogue()) {
        // value_or(kSymbolCount) turns a category with no symbol into a failing ASSERT_LT that
        // prints the category, instead of a throw from value().
        const uint32_t symbol = SymbolForCategory(r.category).value_or(kSymbolCount);
        ASSERT_LT(symbol, kSymbolCount) << r.category;
        const std::u16string value = GenericValue(symbol, U16(r.genericName));
        std::string utf8;
        ASSERT_TRUE(platform::Utf16ToUtf8(value, utf8));
        const auto unit = units.find(symbol);
        // Only the valued symbols and fuses may yield text. "Ferrite core" is the one bead name
        // with no number, so it must yield "" too.
        if ((unit == units.end() && symbol != kFuse) || r.genericName == "Ferrite core") {
            EXPECT_EQ(utf8, "") << r.genericName;
            continue;
        }
        ++valued;
        ASSERT_FALSE(utf8.empty()) << r.genericName;
        // The number is the name's own: "32.768 kHz" gives 32.768kHz.
        const std::string number = utf8.substr(0, utf8.find_first_not_of("0123456789."));
        EXPECT_NE(r.genericName.find(number + (symbol == kCrystal ? " " : "")), std::string::npos)
            << r.genericName;
        if (symbol == kFuse) {
            EXPECT_TRUE(utf8.ends_with("A")) << r.genericName;
            continue;
        }
        Quantity q;
        // Each non-fuse value must parse as a positive quantity. Its unit may be none (a bare
        // multiplier), the symbol's own unit, or ohms spelt with R.
        ASSERT_TRUE(ReadValue(utf8, q)) << r.genericName << " -> " << utf8;
        EXPECT_GT(q.value, 0) << r.genericName;
        // A bare multiplier ("100n") names no unit; "10R" names ohms; any other must be the
        // symbol's own.
        EXPECT_TRUE(q.unit == ValueUnit::None || q.unit == unit->second || utf8.ends_with("R"))
            << r.genericName << " -> " << utf8;
    }
    // The expected total is 283 valued rows. Adding catalogue rows in any valued category changes
    // it.
    EXPECT_EQ(valued, 183u + 25 + 14 + 12 + 7 + 23 + 9 + 10)
        << "every resistor, capacitor, inductor, zener, crystal and fuse, and every bead but "
           "the core";
}

TEST(PartPlacement, LinkLimits) {
    PartLink link;
    std::u16string refusal;
    ASSERT_TRUE(
        PartLinkFromRow({u"RC0603FR-0710KL", u"Yageo", u"Resistor 10k", u"1"}, link, refusal));
    EXPECT_EQ(link.manufacturer, "Yageo");
    EXPECT_EQ(link.partNumber, "RC0603FR-0710KL");
    // Only the part number is required; an empty manufacturer links fine.
    ASSERT_TRUE(PartLinkFromRow({u"X1", u"", u"", u""}, link, refusal)) << "no manufacturer";
    EXPECT_EQ(link.manufacturer, "");

    // The limit is 127 bytes per field: 127 one-byte characters pass and 128 are refused.
    const std::u16string at127(127, u'A'), at128(128, u'A');
    EXPECT_TRUE(PartLinkFromRow({at127, at127, u"", u""}, link, refusal));
    const std::u16string twoByte64(64, u'é');  // 64 characters, 128 bytes
    const struct {
        PartRow row;
        const char16_t* says;
    } refused[] = {
        {{u"", u"Yageo", u"", u""}, u"no manufacturer part number"},
        {{at128, u"Yageo", u"", u""}, u"longer than 127 bytes"},
        {{u"X1", at128, u"", u""}, u"longer than 127 bytes"},
        {{twoByte64, u"Yageo", u"", u""}, u"longer than 127 bytes"},
        {{u"X\n1", u"Yageo", u"", u""}, u"control characters"},
        {{u"X1", u"Ya\tgeo", u"", u""}, u"control characters"},
        {{std::u16string(1, char16_t(0xD800)), u"Yageo", u"", u""}, u"not valid text"},
    };
    for (const auto& r : refused) {
        // Preloads the link so the check below can prove a refusal writes nothing into it.
        link = {"kept", "kept"};
        refusal.clear();
        EXPECT_FALSE(PartLinkFromRow(r.row, link, refusal));
        EXPECT_NE(refusal.find(r.says), std::u16string::npos);
        EXPECT_EQ(link.partNumber, "kept") << "a refusal leaves the link";
    }
}

// The category comes from the database by its id: any id text that is not a plain number is
// refused before a statement is made, and a name with no symbol is said in the message.
class PlacementDatabase : public ::testing::TestWithParam<Backend> {};

// Runs the schemaforge tool on a fresh home to create the schema, then opens it and inserts test
// categories. Category 2 has no symbol, category 3 has trailing blanks, and category 4 holds a
// control byte.
TEST_P(PlacementDatabase, ReadsTheCategoryAndPrepares) {
    TestHome home(GetParam());
    const ProgramResult made = RunCommand(BinDir() + "/schemaforge " + home.path());
    ASSERT_EQ(made.code, 0) << made.err;
    PartsDb db{};
    ASSERT_TRUE(PartsDb_Open(&db, home.path().c_str()));
    for (const char* sql : {
             "insert into part_categories values (1,'Resistor',0,1);",
             "insert into part_categories values (2,'Relay',0,1);",
             "insert into part_categories values (3,'Inductor  ',0,1);",
             "insert into part_categories values (4,'Bad\x01name',0,1);",
         }) {
        ASSERT_TRUE(PartsDb_Execute(&db, sql)) << PartsDb_LastError(&db);
    }
    std::string name;
    EXPECT_TRUE(ReadCategoryName(&db, u"1", name));
    EXPECT_EQ(name, "Resistor");
    EXPECT_TRUE(ReadCategoryName(&db, u"3", name));
    EXPECT_EQ(name, "Inductor") << "trailing blanks go";
    // An empty id, a missing row, a negative or hex number, an injection attempt, an overlong
    // number and a leading blank all fail. Each failure clears `name` rather than leaving its old
    // value.
    for (const char16_t* id : {u"", u"9", u"-1", u"1 or 1=1", u"1;drop table parts", u"0x1",
                               u"1234567890123456789", u" 1"}) {
        name = "kept";
        EXPECT_FALSE(ReadCategoryName(&db, id, name));
        EXPECT_EQ(name, "");
    }

    // Preparation reads the category by the row's id, picks its symbol and fills a component
    // template with the generic value and the link.
    PartPlacement placement;
    std::u16string refusal;
    ASSERT_TRUE(PreparePartPlacement(
        &db, {u"RC0603FR-0710KL", u"Yageo", u"Resistor 10k 1% 0603", u"1"}, placement, refusal));
    EXPECT_TRUE(IsKind(placement.templateObject, ObjectKind::Component));
    EXPECT_EQ(placement.templateObject.symbol, uint32_t(kResistor));
    EXPECT_EQ(std::u16string(placement.templateObject.value), u"10k");
    // The reference stays empty here and is given a number only when the part is placed.
    EXPECT_EQ(placement.templateObject.reference[0], 0) << "numbered when placed";
    EXPECT_EQ(PartLinkText(placement.link), "Yageo RC0603FR-0710KL");
    ASSERT_TRUE(
        PreparePartPlacement(&db, {u"L1", u"Acme", u"Inductor 10u", u"3"}, placement, refusal));
    EXPECT_EQ(placement.templateObject.symbol, uint32_t(kCoil));

    const struct {
        PartRow row;
        const char16_t* message;
    } refused[] = {
        {{u"K1", u"Acme", u"Relay 5V", u"2"},
         u"The category \"Relay\" has no symbol, so the part cannot be placed."},
        {{u"K1", u"Acme", u"", u"4"},
         u"The category \"Bad?name\" has no symbol, so the part cannot be placed."},
        {{u"K1", u"Acme", u"", u""},
         u"The part has no category, so there is no symbol to place it with."},
        {{u"K1", u"Acme", u"", u"1 or 1=1"},
         u"The part has no category, so there is no symbol to place it with."},
        {{std::u16string(128, u'9'), u"Acme", u"", u"1"},
         u"The part's manufacturer or part number is longer than 127 bytes, so it cannot be "
         u"linked."},
    };
    for (const auto& r : refused) {
        EXPECT_FALSE(PreparePartPlacement(&db, r.row, placement, refusal));
        EXPECT_EQ(refusal, r.message);
    }
    // A null database is refused without opening anything.
    EXPECT_FALSE(PreparePartPlacement(nullptr, {u"R1", u"Yageo", u"", u"1"}, placement, refusal));
    PartsDb_Close(&db);
}

// Runs the database test once per backend, naming each instance with BackendName.
INSTANTIATE_TEST_SUITE_P(Backends, PlacementDatabase, ::testing::ValuesIn(kBothBackends),
                         [](const auto& info) { return BackendName(info.param); });

}  // namespace
}  // namespace kes
