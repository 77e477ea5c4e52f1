// The real programs that read our netlists: ngspice simulates the SPICE netlist, and the layout
// program pcb-rnd imports the PCB netlist. Both are installed by scripts/setup.sh.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <sstream>

#include "connectivity/connectivity.h"
#include "netlist/netlist.h"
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

// A source of 10 V at the top left, R1 (1k) along the top to the lower part (a resistor or a
// capacitor, upright at the right), and ground under both, drawn with wires: the labels name
// the source's net and the middle one.
std::unique_ptr<Project> DividerPage(uint32_t lower, std::u16string_view lowerValue,
                                     std::u16string_view top, std::u16string_view middle) {
    auto p = NewProject();
    Append(*p, Component(1, 1, 0, 0, kVoltageSource, u"V1", u"10V", 1));  // + (0,-4), - (0,4)
    Append(*p, Component(2, 1, 10, -8, kResistor, u"R1", u"1k\u03a9"));   // (6,-8), (14,-8)
    Append(*p, Component(3, 1, 20, 0, lower, lower == kResistor ? u"R2" : u"C1", lowerValue,
                         1));                           // (20,-4), (20,4)
    Append(*p, Component(4, 1, 0, 12, kGnd, u"GND1"));  // (0,8)
    Append(*p, Wire(5, 1, 0, -4, 0, -8));
    Append(*p, Wire(6, 1, 0, -8, 6, -8));
    Append(*p, Wire(7, 1, 14, -8, 20, -8));
    Append(*p, Wire(8, 1, 20, -8, 20, -4));
    Append(*p, Wire(9, 1, 0, 4, 0, 8));
    Append(*p, Wire(10, 1, 20, 4, 20, 8));
    Append(*p, Wire(11, 1, 20, 8, 0, 8));
    Append(*p, Label(12, 1, 3, -8, top));
    Append(*p, Label(13, 1, 17, -8, middle));
    return p;
}

#define REQUIRE_PROGRAM(program)                                                                \
    if (!Installed(program)) {                                                                  \
        FAIL() << program << " is not installed; scripts/setup.sh installs it (Debian package " \
               << program << ")";                                                               \
    }

// 10 V over 1k and 4k7 on a drawn page: the middle sits at 10 * 4.7 / 5.7 V.
TEST(Ngspice, SimulatesTheResistorDivider) {
    REQUIRE_PROGRAM("ngspice");
    const auto p = DividerPage(kResistor, u"4k7", u"VIN", u"MID");
    TempDir dir;
    const std::string deck =
        Netlist(*p, ComputeConnectivity(*p), NetlistFormat::Spice, dir.File("divider.cir"));
    const auto nodes = NodeVoltages(RunNgspice(dir, deck, ".op\n"));
    ASSERT_EQ(nodes.count("vin"), 1u) << deck;
    ASSERT_EQ(nodes.count("mid"), 1u) << deck;
    EXPECT_NEAR(nodes.at("vin"), 10.0, 1e-6);
    EXPECT_NEAR(nodes.at("mid"), 10.0 * 4700 / 5700, 1e-5);
}

// 1k and 100n: at DC the output follows the 5 V input; at the corner frequency 1/(2 pi R C) the
// output is 1/sqrt(2) of the input, 45 degrees behind. The source's AC term reaches ngspice.
TEST(Ngspice, SimulatesTheRcLowPass) {
    REQUIRE_PROGRAM("ngspice");
    const auto p = DividerPage(kCapacitor, u"100nF", u"IN", u"OUT");
    SetText(p->objects[0].value, kValueUnits, u"DC 5 AC 1");
    TempDir dir;
    const std::string deck =
        Netlist(*p, ComputeConnectivity(*p), NetlistFormat::Spice, dir.File("rc.cir"));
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

TEST(PcbRnd, ImportsEveryNetOfAMultiPageProject) {
    REQUIRE_PROGRAM("pcb-rnd");
    // Page 1: a source and R1 whose far end leaves through the page connector SIG. Page 2: SIG
    // comes in along a wire that passes C1's pin on its way to the IC's pin 1; earth ground,
    // VCC and a connector's pins touch pins and wires directly.
    auto p = NewProject(2);
    Append(*p, Component(1, 1, 0, 0, kVoltageSource, u"V1", u"5", 1));  // + (0,-4), - (0,4)
    Append(*p, Component(2, 1, 0, 8, kGnd, u"GND1"));                   // (0,4)
    Append(*p, Component(3, 1, 10, -4, kResistor, u"R1", u"1k"));       // (6,-4), (14,-4)
    Append(*p, Component(4, 1, 18, -4, kPageOut, u"OUT1", u"SIG"));     // (14,-4)
    Append(*p, Wire(5, 1, 0, -4, 6, -4));
    Append(*p, Label(6, 1, 3, -4, u"VIN"));
    Append(*p, Component(7, 2, 0, 0, kPageIn, u"IN1", u"SIG"));        // (4,0)
    Append(*p, Component(8, 2, 8, 4, kCapacitor, u"C1", u"100n", 1));  // (8,0), (8,8)
    Append(*p, Component(9, 2, 24, 3, kIc8, u"U1", u"NE555"));         // 1 (20,0) ... 8 (28,0)
    Append(*p, Component(10, 2, 8, 12, kEarthGround, u"GND2"));        // (8,8)
    Append(*p, Component(11, 2, 32, -4, kVcc, u"PWR1", u"VCC"));       // (32,0)
    Append(*p, Component(12, 2, 40, 1, kConnector2, u"J1", u"PWR"));   // (36,0), (36,2)
    Append(*p, Component(13, 2, 36, 6, kGnd, u"GND3"));                // (36,2)
    Append(*p, Wire(14, 2, 4, 0, 20, 0));
    Append(*p, Wire(15, 2, 8, 8, 20, 8));
    Append(*p, Wire(16, 2, 20, 8, 20, 6));
    Append(*p, Wire(17, 2, 28, 0, 36, 0));
    const Connectivity nets = ComputeConnectivity(*p);
    TempDir dir;
    const std::string file = dir.File("board.net");
    Netlist(*p, nets, NetlistFormat::Pcb, file);

    std::set<std::pair<std::string, std::string>> expected = {
        {"GND", "V1-2"}, {"GND", "C1-2"}, {"GND", "U1-4"}, {"GND", "J1-2"},
        {"VIN", "V1-1"}, {"VIN", "R1-1"}, {"SIG", "R1-2"}, {"SIG", "C1-1"},
        {"SIG", "U1-1"}, {"VCC", "U1-8"}, {"VCC", "J1-1"},
    };
    // The IC's other pins are each alone on a net of their own.
    for (const char* pin : {"2", "3", "5", "6", "7"}) {
        std::string name;
        for (const Net& net : nets.nets) {
            for (const NetPin& on : net.pins) {
                if (on.componentId == 9 && SymbolPins(kIc8)[on.pin].number == pin) {
                    EXPECT_EQ(net.pins.size(), 1u) << net.name;
                    name = net.name;
                }
            }
        }
        ASSERT_FALSE(name.empty()) << pin;
        expected.insert({name, std::string("U1-") + pin});
    }
    EXPECT_EQ(ImportIntoPcbRnd(dir, file), expected) << ReadText(file);
}

}  // namespace
}  // namespace kes
