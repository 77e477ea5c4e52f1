// The four writers on small fixtures of nets made by hand: what each file says, names made safe
// for each format, and the components SPICE leaves out.
#include <sqlite3.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "netlist/json_writer.h"
#include "netlist/netlist.h"
#include "netlist/pcb_writer.h"
#include "netlist/spice_writer.h"
#include "netlist_fixtures.h"
#include "support/fixtures.h"
#include "symbols/symbol_catalog.h"

namespace kes {
namespace {

using namespace kes::test;

// Cuts at each '\n', dropping the newlines; text after the last newline is not returned, so "a\nb"
// gives only "a".
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

// Matches whole lines only, so a fragment inside a longer line does not count.
bool HasLine(const std::string& text, const std::string& line) {
    const auto lines = Lines(text);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// A 10 V source over 1k and 4k7 in series, with its ground symbol.
struct Divider {
    // Built fresh per Divider, so a test may change its project without touching others.
    std::unique_ptr<Project> project = NewProject();
    Connectivity nets;
    Divider() {
        // V1 and R2 are turned a quarter (rotation 1); the nets below are given by hand, so the
        // positions matter only where a test reads pin positions.
        Append(*project, Component(1, 1, 0, 0, kVoltageSource, u"V1", u"10V", 1));
        Append(*project, Component(2, 1, 10, -4, kResistor, u"R1", u"1k"));
        Append(*project, Component(3, 1, 14, 4, kResistor, u"R2", u"4k7", 1));
        Append(*project, Component(4, 1, 0, 10, kGnd, u"GND1"));
        // Pin indices are 0-based: {1, 1} is V1's pin 2 and {4, 0} the ground symbol's only pin.
        nets = HandMadeNets(*project, {{"GND", {{1, 1}, {3, 1}, {4, 0}}},
                                       {"VIN", {{1, 0}, {2, 0}}},
                                       {"N-R1-2", {{2, 1}, {3, 0}}}});
    }
};

// Ground is node 0 with a comment naming it; other nodes come from net names with '-' made '_', so
// N-R1-2 is N_R1_2; 10V becomes DC 10, 4k7 becomes 4.7k, and the ground symbol writes no line.
TEST(SpiceWriter, WritesElementsOnNodesWithGroundAsZero) {
    Divider d;
    NetlistReport report;
    EXPECT_EQ(SpiceNetlist(*d.project, d.nets, report),
              "* SPICE netlist written by Kestrine\n"
              "* net \"GND\" is node 0 (ground)\n"
              "V1 VIN 0 DC 10\n"
              "R1 VIN N_R1_2 1k\n"
              "R2 N_R1_2 0 4.7k\n"
              ".end\n");
    // The ground symbol is not counted as a component in SPICE.
    EXPECT_EQ(report.components, 3u);
    EXPECT_EQ(report.nets, 3u);
    EXPECT_TRUE(report.leftOut.empty());
}

TEST(SpiceWriter, WritesEveryKindOfElementWithTheModelsItUses) {
    // HandMadeNets with no specs below puts every pin alone on a net named after its reference and
    // pin number.
    auto p = NewProject();
    struct Case {
        uint32_t symbol;
        const char16_t* ref;
        const char16_t* value;
        std::vector<std::string> lines;
    };
    // Among the cases: a fuse is a 10m resistor whatever its rating, transistors list collector,
    // base, emitter, MOS parts repeat the source as bulk, the op amp is a gain-1Meg controlled
    // source, a 1:2 transformer's secondary has four times the primary's 10m and 100m, and
    // connectors, antennas and open switches are only comments.
    const Case cases[] = {
        {kCapacitor, u"C1", u"100n", {"C1 N_C1_1 N_C1_2 100n"}},
        {kPolarizedCapacitor, u"C2", u"10\u00b5F", {"C2 N_C2_1 N_C2_2 10u"}},
        {kCoil, u"L1", u"10mH", {"L1 N_L1_1 N_L1_2 10m"}},
        {kFerrite, u"L2", u"1uH", {"L2 N_L2_1 N_L2_2 1u"}},
        {kResistor, u"R1", u"1M", {"R1 N_R1_1 N_R1_2 1Meg"}},
        {kFuse, u"F1", u"500mA", {"RF1 N_F1_1 N_F1_2 10m"}},
        {kDiode, u"D1", u"1N4148", {"D1 N_D1_1 N_D1_2 KES_D"}},
        {kLed, u"D2", u"LED", {"D2 N_D2_1 N_D2_2 KES_LED"}},
        {kZener, u"D3", u"ZENER", {"D3 N_D3_1 N_D3_2 KES_ZENER_5V1"}},
        {kVoltageSource,
         u"V1",
         u"DC 5 AC 1 SIN(0 1 1k)",
         {"V1 N_V1_1 N_V1_2 DC 5 AC 1 SIN(0 1 1k)"}},
        {kBjtNpn, u"Q1", u"NPN", {"Q1 N_Q1_2 N_Q1_1 N_Q1_3 KES_NPN"}},
        {kBjtPnp, u"Q2", u"PNP", {"Q2 N_Q2_2 N_Q2_1 N_Q2_3 KES_PNP"}},
        {kNmos, u"Q3", u"NMOS", {"MQ3 N_Q3_2 N_Q3_1 N_Q3_3 N_Q3_3 KES_NMOS"}},
        {kPmos, u"Q4", u"PMOS", {"MQ4 N_Q4_2 N_Q4_1 N_Q4_3 N_Q4_3 KES_PMOS"}},
        {kJfetN, u"Q5", u"JFET", {"JQ5 N_Q5_2 N_Q5_1 N_Q5_3 KES_NJF"}},
        {kOpAmp, u"U1", u"OP AMP", {"EU1 N_U1_3 0 N_U1_2 N_U1_1 1Meg"}},
        {kTransformer,
         u"T1",
         u"1:2",
         {"XT1 N_T1_1 N_T1_2 N_T1_3 N_T1_4 KES_XFMR_XT1", ".subckt KES_XFMR_XT1 1 2 3 4",
          "Lp 1 5 10m", "Rp 5 2 100m", "Ls 3 6 40m", "Rs 6 4 400m", "K1 Lp Ls 0.999",
          ".ends KES_XFMR_XT1"}},
        {kTransformer,
         u"T2",
         u"TRANSFORMER",
         {"XT2 N_T2_1 N_T2_2 N_T2_3 N_T2_4 KES_XFMR_XT2", "Ls 3 6 10m", "Rs 6 4 100m"}},
        {kCrystal,
         u"Y1",
         u"16MHz",
         {"XY1 N_Y1_1 N_Y1_2 XTAL_XY1", ".subckt XTAL_XY1 1 2", "C0 1 2 5p"}},
        {kSwitch, u"SW1", u"closed", {"RSW1 N_SW1_1 N_SW1_2 1m"}},
        {kSwitch, u"SW2", u"OPEN", {"* SW2 switch, open: N_SW2_1 N_SW2_2"}},
        {kConnector2, u"J1", u"USB", {"* J1 connector \"USB\": 1=N_J1_1 2=N_J1_2"}},
        {kAntenna, u"A1", u"ANTENNA", {"* A1 antenna \"ANTENNA\": 1=N_A1_1"}},
    };
    // Each part sits 20 units from the last; positions do not matter here since the nets are made
    // by hand.
    uint32_t id = 1;
    for (const Case& c : cases) {
        Append(*p, Component(id, 1, int32_t(id) * 20, 0, c.symbol, c.ref, c.value));
        ++id;
    }
    NetlistReport report;
    const std::string text = SpiceNetlist(*p, HandMadeNets(*p, {}), report);
    for (const Case& c : cases) {
        for (const std::string& line : c.lines) {
            EXPECT_TRUE(HasLine(text, line)) << line << "\n" << text;
        }
    }
    // The motional inductance that resonates with 10 fF at 16 MHz.
    EXPECT_NE(text.find("\nLm 3 4 9.89"), std::string::npos) << text;
    // Each model used once, none unused; the connectors and the open switch are no elements.
    for (const char* model : {"KES_D", "KES_LED", "KES_ZENER_5V1", "KES_NPN", "KES_PNP", "KES_NMOS",
                              "KES_PMOS", "KES_NJF"}) {
        const std::string line = std::string(".model ") + model + " ";
        // The first and last place being equal means at most one card; with the next check,
        // exactly one.
        EXPECT_EQ(text.find(line), text.rfind(line)) << model;
        EXPECT_NE(text.find(line), std::string::npos) << model;
    }
    EXPECT_TRUE(report.leftOut.empty());
    // Three cases write no element: the open switch, the connector and the antenna.
    EXPECT_EQ(report.components, std::size(cases) - 3);

    // A netlist of resistors only carries no models.
    Divider d;
    // The same report is reused; a deck of a source and resistors needs no .model card.
    EXPECT_EQ(SpiceNetlist(*d.project, d.nets, report).find(".model"), std::string::npos);
}

// Each case must be left out with a reason holding its fragment; R9 is the one part that should
// remain.
TEST(SpiceWriter, NamesWhatItLeavesOutAndWhy) {
    auto p = NewProject();
    struct Case {
        uint32_t symbol;
        const char16_t* ref;
        const char16_t* value;
        const char* reason;  // a part of the reason
    };
    const Case cases[] = {
        {kIc8, u"U1", u"IC", "\"IC (8-pin)\" has no SPICE element and no model"},
        {kIgbt, u"Q1", u"IGBT", "\"IGBT\" has no SPICE element"},
        {kScr, u"Q2", u"SCR", "\"SCR\" has no SPICE element"},
        {kTriac, u"Q3", u"TRIAC", "\"Triac\" has no SPICE element"},
        {kResistor, u"R1", u"10k 1%", "its value \"10k 1%\" is not a resistance"},
        {kResistor, u"R2", u"-5", "is negative"},
        {kResistor, u"R3", u"", "it has no value (a resistance)"},
        {kCapacitor, u"C1", u"10k\u03a9", "is not a capacitance"},
        {kCapacitor, u"C2", u"0", "is not above zero"},
        {kCoil, u"L1", u"1uF", "is not an inductance"},
        {kFerrite, u"L2", u"FERRITE", "is not an inductance"},
        {kVoltageSource, u"V1", u"battery", "\"battery\""},
        {kVoltageSource, u"V2", u"", "it has no value"},
        {kTransformer, u"T1", u"big", "turns ratio"},
        {kCrystal, u"Y1", u"", "a crystal's value is its frequency"},
        {kSwitch, u"SW1", u"", "OPEN or CLOSED"},
        {kZener, u"D1", u"BZX84C3V3", "a Zener's value is its breakdown voltage"},
        {kZener, u"D2", u"3.3mA", "\"3.3mA\""},
        {kZener, u"D3", u"0V", "breakdown voltage"},
    };
    uint32_t id = 1;
    for (const Case& c : cases) {
        Append(*p, Component(id, 1, int32_t(id) * 20, 0, c.symbol, c.ref, c.value));
        ++id;
    }
    // R9 is placed on another row so its nets cannot meet the others.
    Append(*p, Component(id, 1, 0, 40, kResistor, u"R9", u"4k7"));
    NetlistReport report;
    const std::string text = SpiceNetlist(*p, HandMadeNets(*p, {}), report);
    // Left-out parts are reported in object order, which the indexed loop below relies on.
    ASSERT_EQ(report.leftOut.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(report.leftOut[i].reference, Narrow(cases[i].ref));
        EXPECT_NE(report.leftOut[i].reason.find(cases[i].reason), std::string::npos)
            << report.leftOut[i].reason;
        // Each omission also appears in the deck as a comment line carrying the same reason.
        EXPECT_TRUE(HasLine(
            text, "* " + report.leftOut[i].reference + " left out: " + report.leftOut[i].reason));
    }
    // Only the good resistor is an element.
    EXPECT_EQ(report.components, 1u);
    EXPECT_TRUE(HasLine(text, "R9 N_R9_1 N_R9_2 4.7k")) << text;
    // Besides R9's element, every line must be a comment or a dot card.
    for (const std::string& line : Lines(text)) {
        EXPECT_TRUE(line[0] == '*' || line[0] == '.' || line.starts_with("R9 ")) << line;
    }
}

// A Zener breaks down at the voltage its value gives; Zeners of one voltage share a model.
TEST(SpiceWriter, ZenerBreaksDownAtItsValue) {
    // The model name carries the breakdown voltage with V as decimal point: 3V3, 5.1V gives 5V1, a
    // bare 12 gives 12V; "ZENER" falls back to 5V1, and 3V3 and 3.3v share one model.
    struct Case {
        const char16_t* value;
        const char* model;
        const char* breakdown;
    };
    const Case cases[] = {
        {u"3V3", "KES_ZENER_3V3", "BV=3.3)"},   {u"5.1V", "KES_ZENER_5V1", "BV=5.1)"},
        {u"12", "KES_ZENER_12V", "BV=12)"},     {u"3.3v", "KES_ZENER_3V3", "BV=3.3)"},
        {u"ZENER", "KES_ZENER_5V1", "BV=5.1)"}, {u"", "KES_ZENER_5V1", "BV=5.1)"},
        {u"200V", "KES_ZENER_200V", "BV=200)"},
    };
    auto p = NewProject();
    uint32_t id = 1;
    for (const Case& c : cases) {
        Append(*p, Component(id, 1, int32_t(id) * 20, 0, kZener, Wide("D" + std::to_string(id)),
                             c.value));
        ++id;
    }
    NetlistReport report;
    const std::string text = SpiceNetlist(*p, HandMadeNets(*p, {}), report);
    EXPECT_TRUE(report.leftOut.empty());
    id = 1;
    for (const Case& c : cases) {
        const std::string d = "D" + std::to_string(id++);
        EXPECT_TRUE(HasLine(text, d + " N_" + d + "_1 N_" + d + "_2 " + c.model)) << text;
        const std::string card = std::string(".model ") + c.model + " D(";
        ASSERT_NE(text.find(card), std::string::npos) << text;
        // Written once even where two Zeners use the same model.
        EXPECT_EQ(text.find(card), text.rfind(card)) << text;  // written once
        // The card runs from ".model" to its newline and must end with the breakdown parameter.
        const std::string line =
            text.substr(text.find(card), text.find('\n', text.find(card)) - text.find(card));
        EXPECT_TRUE(line.ends_with(c.breakdown)) << line;
    }
}

// Names that SPICE would split, fold together or take for ground become safe and stay apart.
TEST(SpiceWriter, MakesNodeAndElementNamesSafeAndUnique) {
    // Nets named so SPICE would misread them: "0" is ground, spaces split words, a non-ASCII
    // character, and names that equal others apart from case or once made safe.
    auto p = NewProject();
    const char* names[] = {"0", "VIN", "Vin \xC2\xB5", "a b", "a_b", "gnd", "vin"};
    // "a b" made safe would equal the net "a_b", which keeps its name while the changed one gets
    // "_2"; "vin" gets "_2" beside "VIN"; the space and the non-ASCII character in "Vin …" each
    // become one underscore.
    const char* nodes[] = {"0_2", "VIN", "Vin__", "a_b_2", "a_b", "gnd_2", "vin_2"};
    std::vector<NetSpec> specs;
    for (uint32_t i = 0; i < std::size(names); ++i) {
        Append(*p, Component(i + 1, 1, int32_t(i) * 20, 0, kResistor,
                             Wide("R" + std::to_string(i + 1)), u"1k"));
        // Each net holds just the pin at index 0 of its resistor; pin index 1 stays on a generated
        // net.
        specs.push_back({names[i], {{i + 1, 0}}});
    }
    // References SPICE cannot carry, and one that would clash with another once prefixed.
    Append(*p, Component(20, 1, 0, 40, kResistor, u"R x;1", u"1k"));
    // The fuse's element name would be R plus F1, the same as the next resistor's reference.
    Append(*p, Component(21, 1, 20, 40, kFuse, u"F1", u""));
    Append(*p, Component(22, 1, 40, 40, kResistor, u"RF1", u"1k"));
    NetlistReport report;
    const std::string text = SpiceNetlist(*p, HandMadeNets(*p, specs), report);
    for (uint32_t i = 0; i < std::size(names); ++i) {
        EXPECT_TRUE(HasLine(text, "R" + std::to_string(i + 1) + " " + nodes[i] + " N_R" +
                                      std::to_string(i + 1) + "_2 1k"))
            << names[i] << "\n"
            << text;
    }
    // A renamed net is listed in a comment with its original name.
    EXPECT_TRUE(HasLine(text, "* net \"Vin \xC2\xB5\" is node Vin__")) << text;
    EXPECT_TRUE(HasLine(text, "R_x_1 N_R_x_1_1 N_R_x_1_2 1k")) << text;
    // The user's RF1 keeps its name; the fuse's derived name gives way.
    EXPECT_TRUE(HasLine(text, "RF1 N_RF1_1 N_RF1_2 1k")) << text;
    // The derived name takes the "_2" suffix, not the reference the user gave.
    EXPECT_TRUE(HasLine(text, "RF1_2 N_F1_1 N_F1_2 10m")) << text;
}

// One line per net: its name, then REF-NUMBER for each part pin in the order the net lists them;
// power, ground and page-link symbols are not listed, a net of only such symbols (LONELY) is
// dropped, and nets come in name order, upper case before lower.
TEST(PcbWriter, WritesOneLinePerNetOfThePartsPins) {
    auto p = NewProject();
    Append(*p, Component(1, 1, 0, 0, kVoltageSource, u"V1", u"5"));
    Append(*p, Component(2, 1, 10, 0, kResistor, u"R1", u"1k"));
    Append(*p, Component(3, 1, 20, 0, kResistor, u"R2", u"1k"));
    Append(*p, Component(4, 1, 0, 10, kGnd, u"GND1"));
    // The VCC symbol's pin is on the VCC net, but the written line lists only R1-1.
    Append(*p, Component(5, 1, 0, -10, kVcc, u"PWR1", u"VCC"));
    Append(*p, Component(6, 1, 30, 0, kPageIn, u"IN1", u"MID"));
    Append(*p, Component(7, 1, 40, 0, kPageOut, u"OUT1", u"LONELY"));
    // '-' and space in the reference become '_', since '-' joins reference and pin number.
    Append(*p, Component(8, 1, 50, 0, kResistor, u"R-3 x", u"1k"));
    Append(*p, Component(9, 1, 60, 0, kOpAmp, u"U1", u"OP AMP"));
    const Connectivity nets = HandMadeNets(*p, {{"GND", {{1, 1}, {3, 1}, {4, 0}, {9, 1}}},
                                                {"VCC", {{5, 0}, {2, 0}}},
                                                {"MID", {{2, 1}, {3, 0}, {6, 0}, {9, 0}}},
                                                {"LONELY", {{7, 0}}},
                                                {"my net\\", {{8, 0}, {1, 0}}},
                                                {"OUT", {{9, 2}, {8, 1}}}});
    NetlistReport report;
    EXPECT_EQ(PcbNetlist(*p, nets, report),
              "GND V1-2 R2-2 U1-2\n"
              "MID R1-2 R2-1 U1-1\n"
              "OUT U1-3 R_3_x-2\n"
              "VCC R1-1\n"
              "my_net_ R_3_x-1 V1-1\n");
    EXPECT_EQ(report.nets, 5u);
    // The ground, power and page-link symbols are not counted.
    EXPECT_EQ(report.components, 5u);  // V1, R1, R2, R-3 x, U1
}

TEST(JsonWriter, WritesNetsAndComponentsAsValidJson) {
    // Two pages; the second is renamed with quotes to check escaping in page fields.
    auto p = NewProject(2);
    SetText(p->pages[1].name, kPageNameUnits, u"Power \"B\"");
    Append(*p, Component(1, 1, 0, 0, kResistor, u"R1", u"4k7 \u03a9"));
    Append(*p, Component(2, 2, 0, 0, kGnd, u"GND1"));
    // A name with quotes, a backslash, a tab's escape and bytes that are not UTF-8.
    const std::string odd = "say \"hi\" \\ \xC3\xBC \x01 \xFF";
    // GND holds R1's pin 2 and the ground symbol on page 2; the odd name holds R1's pin 1.
    const Connectivity nets = HandMadeNets(*p, {{"GND", {{1, 1}, {2, 0}}}, {odd, {{1, 0}}}});
    NetlistReport report;
    // Qt's JSON parser must read the output with no error, which proves the escaping.
    const std::string text = JsonNetlist(*p, nets, report);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << text;
    const QJsonArray netArray = doc.object()["nets"].toArray();
    ASSERT_EQ(netArray.size(), 2);
    // Nets come in name order, so "GND" precedes the odd name.
    EXPECT_EQ(netArray[0].toObject()["name"].toString(), "GND");
    EXPECT_TRUE(netArray[0].toObject()["ground"].toBool());
    const QJsonArray groundPins = netArray[0].toObject()["pins"].toArray();
    ASSERT_EQ(groundPins.size(), 2);
    // Pins come in the net's own order, R1 before GND1.
    EXPECT_EQ(groundPins[0].toObject()["ref"].toString(), "R1");
    EXPECT_EQ(groundPins[0].toObject()["pin"].toString(), "2");
    EXPECT_EQ(groundPins[1].toObject()["ref"].toString(), "GND1");
    // Quotes, backslash, control byte and the valid multibyte character survive the trip; the byte
    // that is not UTF-8 is replaced.
    EXPECT_EQ(netArray[1].toObject()["name"].toString(),
              QString::fromUtf8("say \"hi\" \\ \xC3\xBC \x01 \xEF\xBF\xBD"));

    const QJsonArray components = doc.object()["components"].toArray();
    ASSERT_EQ(components.size(), 2);
    const QJsonObject r1 = components[0].toObject();
    EXPECT_EQ(r1["ref"].toString(), "R1");
    EXPECT_EQ(r1["symbol"].toString(), "Resistor");
    EXPECT_EQ(r1["value"].toString(), QString::fromUtf8("4k7 \xCE\xA9"));
    EXPECT_EQ(r1["page"].toString(), "Schematic Page 1");
    // pageId is a number, page the page's name as text.
    EXPECT_EQ(r1["pageId"].toInt(), 1);
    // Each component maps pin numbers, as text, to the name of the net on that pin.
    EXPECT_EQ(r1["pins"].toObject()["1"].toString(), netArray[1].toObject()["name"].toString());
    EXPECT_EQ(r1["pins"].toObject()["2"].toString(), "GND");
    // The component on page 2 carries that page's new name.
    EXPECT_EQ(components[1].toObject()["page"].toString(), "Power \"B\"");
    EXPECT_EQ(report.nets, 2u);
    EXPECT_EQ(report.components, 2u);
}

// Opens the file read-only and fails the test if it cannot; the handle is closed on destruction.
struct Database {
    sqlite3* db = nullptr;
    explicit Database(const std::string& path) {
        EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    }
    ~Database() { sqlite3_close(db); }
    // The rows of a query, columns joined by '|'.
    std::vector<std::string> Rows(const char* sql) {
        std::vector<std::string> rows;
        sqlite3_stmt* s = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &s, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        // If prepare failed, s stays null and no row is read; stepping stops at the first result
        // that is not a row.
        while (s != nullptr && sqlite3_step(s) == SQLITE_ROW) {
            std::string row;
            for (int c = 0; c < sqlite3_column_count(s); ++c) {
                // A NULL column reads as an empty string.
                const unsigned char* text = sqlite3_column_text(s, c);
                row +=
                    (c ? "|" : "") + std::string(text ? reinterpret_cast<const char*>(text) : "");
            }
            rows.push_back(row);
        }
        // Called on a null statement too, which SQLite treats as a no-op.
        sqlite3_finalize(s);
        return rows;
    }
};

// objects[1] is R1 (id 2), whose value is replaced by text that would end a SQL statement if
// pasted into one.
TEST(SqliteWriter, WritesTheTablesThatSqlQueries) {
    Divider d;
    // A value that would be SQL if it were pasted into a statement stays a value.
    SetText(d.project->objects[1].value, kValueUnits, u"1k'); DROP TABLE nets; --");
    TempDir dir;
    NetlistReport report;
    std::string error;
    // An empty list of files to protect.
    ASSERT_TRUE(WriteNetlistFile(*d.project, d.nets, NetlistFormat::Sqlite, dir.File("n.sqlite3"),
                                 {}, false, report, error))
        << error;
    EXPECT_EQ(report.nets, 3u);
    // Four components here, the ground symbol included, where the SPICE writer counts three for
    // the same divider.
    EXPECT_EQ(report.components, 4u);
    Database db(dir.File("n.sqlite3"));
    // The schema version is stored in SQLite's user_version.
    EXPECT_EQ(db.Rows("PRAGMA user_version"), std::vector<std::string>{"1"});
    // Net ids start at 1 in name order, and only GND has the ground flag.
    EXPECT_EQ(db.Rows("SELECT id, name, ground FROM nets ORDER BY id"),
              (std::vector<std::string>{"1|GND|1", "2|N-R1-2|0", "3|VIN|0"}));
    // The value comes back as stored, and the nets table still exists for the query above.
    EXPECT_EQ(db.Rows("SELECT ref, symbol, symbol_kind, value, page FROM components WHERE id = 2"),
              std::vector<std::string>{"R1|Resistor|0|1k'); DROP TABLE nets; --|Schematic Page 1"});
    // Every pin of R2, where it lies on the page (turned a quarter), and on which net.
    EXPECT_EQ(db.Rows("SELECT p.number, p.x, p.y, p.kind, n.name FROM pins p "
                      "JOIN components c ON c.id = p.component_id "
                      "JOIN connections k ON k.component_id = p.component_id AND k.pin = p.number "
                      "JOIN nets n ON n.id = k.net_id WHERE c.ref = 'R2' ORDER BY p.number"),
              (std::vector<std::string>{"1|14|0|passive|N-R1-2", "2|14|8|passive|GND"}));
    // Net 1's pins in component-id order; the ground symbol's pin is a connection as well.
    EXPECT_EQ(db.Rows("SELECT group_concat(pin, ' ') FROM (SELECT c.ref || '-' || k.pin AS pin "
                      "FROM connections k JOIN components c ON c.id = k.component_id "
                      "WHERE k.net_id = 1 ORDER BY c.id)"),
              std::vector<std::string>{"V1-2 R2-2 GND1-1"});
    // No rows means every stored reference points at an existing row.
    EXPECT_EQ(db.Rows("PRAGMA foreign_key_check"), std::vector<std::string>{});
}

// The text and database netlists of one drawing report one count of nets: those that join a
// pin of a part to another pin. A connector's net counts though SPICE has no element for it (and
// the nets of a component it leaves out count alike); a stray wire, a power symbol standing
// alone and a pin joined to nothing connect nothing and count in no format.
TEST(NetlistFile, EveryFormatReportsTheSameNets) {
    // Unlike the writer tests, the nets here are traced from the drawing by ComputeConnectivity.
    auto p = NewProject();
    // V1 and R1 across each other, the lower rail grounded: the nets N-R1-1 and GND.
    Append(*p, Component(1, 1, 0, 0, kVoltageSource, u"V1", u"5"));
    Append(*p, Component(2, 1, 0, 8, kResistor, u"R1", u"1k"));
    Append(*p, Wire(3, 1, -4, 0, -4, 8));
    Append(*p, Wire(4, 1, 4, 0, 4, 8));
    // The ground pin, offset (0, -4) from (4, 12), lands on (4, 8), the lower rail at R1's pin 2.
    Append(*p, Component(5, 1, 4, 12, kGnd, u"GND1"));
    // J1's pin 1 on a VCC symbol, its pin 2 joined to nothing.
    Append(*p, Component(6, 1, 40, 0, kConnector2, u"J1"));
    // The VCC pin, offset (0, 4) from (36, -5), lands on J1's pin 1 at (36, -1).
    Append(*p, Component(7, 1, 36, -5, kVcc, u"PWR1"));
    Append(*p, Wire(8, 1, 60, 20, 70, 20));             // joins nothing
    Append(*p, Component(9, 1, 80, 0, kVdd, u"PWR2"));  // stands alone
    const Connectivity nets = ComputeConnectivity(*p);
    // Six nets: the two rails, J1 with VCC, J1's free pin, the stray wire and the lone VDD symbol;
    // only the first three join pins.
    ASSERT_EQ(nets.nets.size(), 6u);
    for (const NetlistFormat format :
         {NetlistFormat::Spice, NetlistFormat::Pcb, NetlistFormat::Json, NetlistFormat::Sqlite}) {
        std::string bytes, error;
        NetlistReport report;
        ASSERT_TRUE(BuildNetlist(*p, nets, format, bytes, report, error)) << error;
        // The extension names the format whose count differs.
        EXPECT_EQ(report.nets, 3u) << NetlistExtension(format);
    }
}

// GND shorted to a supply whose name sorts first, or bonded to an earth symbol of another name,
// is still node 0 of the deck.
TEST(SpiceWriter, AGroundShortedToAnotherPowerNameStaysNodeZero) {
    // Each variant adds one power symbol; the supply's pin, offset (0, 4) from (4, -4), lands on
    // (4, 0), on the rail that wire 4 ties to GND1.
    for (const SchematicObject& other :
         {Component(6, 1, 4, -4, kVcc, u"PWR1", u"+5V"),
          Component(6, 1, 4, 4, kEarthGround, u"GND2", u"CHASSIS")}) {
        auto p = NewProject();
        Append(*p, Component(1, 1, 0, 0, kVoltageSource, u"V1", u"5"));
        Append(*p, Component(2, 1, 0, 8, kResistor, u"R1", u"1k"));
        Append(*p, Wire(3, 1, -4, 0, -4, 8));
        Append(*p, Wire(4, 1, 4, 0, 4, 8));
        Append(*p, Component(5, 1, 4, 12, kGnd, u"GND1"));
        Append(*p, other);
        NetlistReport report;
        const std::string deck = SpiceNetlist(*p, ComputeConnectivity(*p), report);
        EXPECT_TRUE(HasLine(deck, "* net \"GND\" is node 0 (ground)")) << deck;
        // R1's pin 2 is still written as node 0, not as the other power net.
        EXPECT_TRUE(HasLine(deck, "R1 N_R1_1 0 1k")) << deck;
    }
}

// Only the last path component's extension counts, in either case; a name that is only an
// extension, or has none, is not known.
TEST(NetlistFile, FormatFollowsTheExtension) {
    struct Case {
        const char* name;
        bool known;
        NetlistFormat format;
    };
    const Case cases[] = {
        {"a.cir", true, NetlistFormat::Spice},
        {"dir.x/A.CIR", true, NetlistFormat::Spice},
        {"a.net", true, NetlistFormat::Pcb},
        {"a.json", true, NetlistFormat::Json},
        {"a.sqlite3", true, NetlistFormat::Sqlite},
        {"a.db", true, NetlistFormat::Sqlite},
        {"a.txt", false, {}},
        {"cir", false, {}},
        {".cir", false, {}},
        {"dir.cir/a", false, {}},
    };
    for (const Case& c : cases) {
        // Initialised so the value is defined even when the name is refused.
        NetlistFormat f{};
        EXPECT_EQ(NetlistFormatFromName(c.name, f), c.known) << c.name;
        if (c.known) {
            EXPECT_EQ(f, c.format) << c.name;
        }
    }
}

// A refused output leaves everything as it was: the project file is never written over, and a
// directory is no netlist.
TEST(NetlistFile, RefusedOutputsLeaveFilesAlone) {
    // Two targets that must be refused: the project file, passed in the list of files to protect,
    // and a directory named like a netlist.
    Divider d;
    TempDir dir;
    const std::string project = dir.File("p.kschm");
    WriteText(project, "the project");
    ASSERT_EQ(::mkdir(dir.File("d.cir").c_str(), 0755), 0);
    for (const std::string& target : {project, dir.File("d.cir")}) {
        NetlistReport report;
        std::string error;
        EXPECT_FALSE(WriteNetlistFile(*d.project, d.nets, NetlistFormat::Spice, target, {project},
                                      false, report, error));
        // rfind with position 0 succeeds only at the start, so this is a starts-with test.
        EXPECT_EQ(error.rfind("cannot write " + target + ": ", 0), 0u) << error;
    }
    EXPECT_EQ(ReadText(project), "the project");
    // Neither refusal left a file behind.
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"d.cir", "p.kschm"}));

    // A good one replaces the old file whole, keeping its mode.
    const std::string out = dir.File("n.net");
    // The old file is longer than the new netlist, so leftover bytes from a write in place would
    // show.
    WriteText(out, "old netlist that is longer than the new one, much longer");
    ASSERT_EQ(::chmod(out.c_str(), 0640), 0);
    NetlistReport report;
    std::string error;
    ASSERT_TRUE(WriteNetlistFile(*d.project, d.nets, NetlistFormat::Pcb, out, {project}, false,
                                 report, error));
    // The divider's nets in PCB form, in name order.
    EXPECT_EQ(ReadText(out), "GND V1-2 R2-2\nN-R1-2 R1-2 R2-1\nVIN V1-1 R1-1\n");
    struct stat info;
    ASSERT_EQ(::stat(out.c_str(), &info), 0);
    // The mode set before the write is kept on the replacing file.
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

}  // namespace
}  // namespace kes
