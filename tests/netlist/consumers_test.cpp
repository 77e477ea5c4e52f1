// The real programs that read our netlists: ngspice simulates the SPICE netlist, and the layout
// program pcb-rnd imports the PCB netlist. Both are installed by scripts/setup.sh.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <sstream>

#include "netlist/netlist.h"
#include "netlist_fixtures.h"
#include "support/fixtures.h"
#include "symbols/symbol_catalog.h"

namespace kes {
namespace {

using namespace kes::test;

bool Installed(const std::string& program) {
    return RunCommand("command -v " + program).code == 0;
}

// The netlist as the file its writer writes.
std::string Netlist(const Project& project, const Connectivity& nets, NetlistFormat format,
                    const std::string& path) {
    NetlistReport report;
    std::string error;
    EXPECT_TRUE(WriteNetlistFile(project, nets, format, path, {}, false, report, error)) << error;
    EXPECT_TRUE(report.leftOut.empty());
    return ReadText(path);
}

// Runs ngspice in batch mode on the netlist with the analysis lines put before its .end, in the
// C locale and with a home of its own (no user's start-up file), and gives what it printed.
std::string RunNgspice(const TempDir& dir, std::string deck, const std::string& analysis) {
    const size_t end = deck.rfind(".end\n");
    EXPECT_NE(end, std::string::npos);
    deck.insert(end, analysis);
    WriteText(dir.File("deck.cir"), deck);
    const ProgramResult r = RunCommand("cd " + dir.path() + " && LC_ALL=C HOME=" + dir.path() +
                                       " timeout 60 ngspice -b deck.cir");
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    // ngspice reports most failures on its output and still ends with 0.
    for (const char* bad : {"Error", "error:", "singular", "unknown"}) {
        EXPECT_EQ(r.out.find(bad), std::string::npos) << r.out;
    }
    return r.out;
}

// The node voltages of the operating point table: "\tname   value" lines.
std::map<std::string, double> NodeVoltages(const std::string& out) {
    std::map<std::string, double> nodes;
    std::istringstream in(out.substr(out.find("Node")));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string name, value, extra;
        if (words >> name >> value && !(words >> extra) && name != "----" &&
            name.find('#') == std::string::npos) {
            char* end = nullptr;
            const double v = std::strtod(value.c_str(), &end);
            if (end != value.c_str() && *end == '\0') {
                nodes[name] = v;
            }
        }
        if (line.find("Source") != std::string::npos) {
            break;
        }
    }
    return nodes;
}

#define REQUIRE_PROGRAM(program)                                                                \
    if (!Installed(program)) {                                                                  \
        FAIL() << program << " is not installed; scripts/setup.sh installs it (Debian package " \
               << program << ")";                                                               \
    }

// 10 V over 1k and 4k7: the middle sits at 10 * 4.7 / 5.7 V.
TEST(Ngspice, SimulatesTheResistorDivider) {
    REQUIRE_PROGRAM("ngspice");
    auto p = NewProject();
    Append(*p, Component(1, 1, 0, 0, kVoltageSource, u"V1", u"10V", 1));
    Append(*p, Component(2, 1, 10, -4, kResistor, u"R1", u"1k"));
    Append(*p, Component(3, 1, 14, 4, kResistor, u"R2", u"4k7", 1));
    Append(*p, Component(4, 1, 0, 10, kGnd, u"GND1"));
    const Connectivity nets = HandMadeNets(*p, {{"GND", {{1, 1}, {3, 1}, {4, 0}}},
                                                {"VIN", {{1, 0}, {2, 0}}},
                                                {"N-R1-2", {{2, 1}, {3, 0}}}});
    TempDir dir;
    const std::string deck = Netlist(*p, nets, NetlistFormat::Spice, dir.File("divider.cir"));
    const auto nodes = NodeVoltages(RunNgspice(dir, deck, ".op\n"));
    ASSERT_EQ(nodes.count("vin"), 1u) << deck;
    ASSERT_EQ(nodes.count("n_r1_2"), 1u) << deck;
    EXPECT_NEAR(nodes.at("vin"), 10.0, 1e-6);
    EXPECT_NEAR(nodes.at("n_r1_2"), 10.0 * 4700 / 5700, 1e-5);
}

// 1k and 100n: at DC the output follows the 5 V input; at the corner frequency 1/(2 pi R C) the
// output is 1/sqrt(2) of the input, 45 degrees behind. The source's AC term reaches ngspice.
TEST(Ngspice, SimulatesTheRcLowPass) {
    REQUIRE_PROGRAM("ngspice");
    auto p = NewProject();
    Append(*p, Component(1, 1, 0, 0, kVoltageSource, u"V1", u"DC 5 AC 1", 1));
    Append(*p, Component(2, 1, 10, -4, kResistor, u"R1", u"1k\u03a9"));
    Append(*p, Component(3, 1, 14, 4, kCapacitor, u"C1", u"100nF", 1));
    Append(*p, Component(4, 1, 0, 10, kGnd, u"GND1"));
    const Connectivity nets = HandMadeNets(
        *p,
        {{"GND", {{1, 1}, {3, 1}, {4, 0}}}, {"IN", {{1, 0}, {2, 0}}}, {"OUT", {{2, 1}, {3, 0}}}});
    TempDir dir;
    const std::string deck = Netlist(*p, nets, NetlistFormat::Spice, dir.File("rc.cir"));
    const auto nodes = NodeVoltages(RunNgspice(dir, deck, ".op\n"));
    ASSERT_EQ(nodes.count("out"), 1u) << deck;
    EXPECT_NEAR(nodes.at("in"), 5.0, 1e-6);
    EXPECT_NEAR(nodes.at("out"), 5.0, 1e-6);

    const double corner = 1 / (2 * M_PI * 1e3 * 100e-9);
    char analysis[128];
    std::snprintf(analysis, sizeof analysis, ".ac lin 1 %.6f %.6f\n.print ac vm(out) vp(out)\n",
                  corner, corner);
    const std::string out = RunNgspice(dir, deck, analysis);
    // The one data row: index, frequency, magnitude, phase (radians).
    const size_t row = out.find("\n0\t");
    ASSERT_NE(row, std::string::npos) << out;
    std::istringstream values(out.substr(row + 1));
    int index;
    double frequency, magnitude, phase;
    ASSERT_TRUE(values >> index >> frequency >> magnitude >> phase) << out;
    EXPECT_NEAR(frequency, corner, 1e-2);
    EXPECT_NEAR(magnitude, 1 / std::sqrt(2.0), 1e-5);
    EXPECT_NEAR(phase, -M_PI / 4, 1e-5);
}

// The nets pcb-rnd holds after importing the file: (net, "REF-PIN") pairs, from its own tEDAx
// netlist written in batch mode. pcb-rnd ends with 0 even when an action failed, so its "E:"
// lines are the verdict.
std::set<std::pair<std::string, std::string>> ImportIntoPcbRnd(const TempDir& dir,
                                                               const std::string& netlist) {
    const std::string actions =
        "LoadFrom(Netlist, " + netlist + ")\nSaveTedax(netlist, " + dir.File("back.tdx") + ")\n";
    WriteText(dir.File("actions"), actions);
    const ProgramResult r = RunCommand("cd " + dir.path() + " && HOME=" + dir.path() +
                                       " timeout 60 pcb-rnd --gui batch < actions");
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ((r.out + r.err).find("E:"), std::string::npos) << r.out << r.err;
    std::set<std::pair<std::string, std::string>> conns;
    std::istringstream in(ReadText(dir.File("back.tdx")));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string kind, net, ref, pin;
        if (words >> kind >> net >> ref >> pin && kind == "conn") {
            conns.insert({net, ref + "-" + pin});
        }
    }
    return conns;
}

TEST(PcbRnd, ImportsEveryNetWithItsPins) {
    REQUIRE_PROGRAM("pcb-rnd");
    // Two pages: a supply and a filter joined by page connectors, power and ground symbols.
    auto p = NewProject(2);
    Append(*p, Component(1, 1, 0, 0, kVoltageSource, u"V1", u"5", 1));
    Append(*p, Component(2, 1, 10, 0, kResistor, u"R1", u"1k"));
    Append(*p, Component(3, 1, 20, 0, kPageOut, u"OUT1", u"SIG"));
    Append(*p, Component(4, 1, 0, 10, kGnd, u"GND1"));
    Append(*p, Component(5, 2, 0, 0, kPageIn, u"IN1", u"SIG"));
    Append(*p, Component(6, 2, 10, 0, kCapacitor, u"C1", u"100n", 1));
    Append(*p, Component(7, 2, 20, 0, kIc8, u"U1", u"NE555"));
    Append(*p, Component(8, 2, 0, 10, kEarthGround, u"GND2"));
    Append(*p, Component(9, 2, 30, 0, kVcc, u"PWR1", u"VCC"));
    Append(*p, Component(10, 2, 40, 0, kConnector2, u"J1", u"PWR"));
    const Connectivity nets =
        HandMadeNets(*p, {{"GND", {{1, 1}, {4, 0}, {6, 1}, {7, 3}, {8, 0}, {10, 1}}},
                          {"SIG", {{2, 1}, {3, 0}, {5, 0}, {6, 0}, {7, 1}, {7, 5}}},
                          {"VCC", {{9, 0}, {7, 7}, {7, 3 + 1}, {10, 0}}},
                          {"IN+", {{1, 0}, {2, 0}}}});
    TempDir dir;
    const std::string file = dir.File("board.net");
    Netlist(*p, nets, NetlistFormat::Pcb, file);
    std::set<std::pair<std::string, std::string>> expected;
    for (const Net& net : nets.nets) {
        for (const NetPin& pin : net.pins) {
            const SchematicObject* o = nullptr;
            for (uint32_t i = 0; i < p->objectCount; ++i) {
                o = p->objects[i].id == pin.componentId ? &p->objects[i] : o;
            }
            const uint32_t s = o->symbol;
            if (s != kGnd && s != kEarthGround && s != kVcc && s != kVdd && s != kPageIn &&
                s != kPageOut) {
                expected.insert({net.name, Narrow(o->reference) + "-" +
                                               std::string(SymbolPins(s)[pin.pin].number)});
            }
        }
    }
    EXPECT_EQ(ImportIntoPcbRnd(dir, file), expected);
}

}  // namespace
}  // namespace kes
