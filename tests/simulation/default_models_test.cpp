// The default models on the circuits that need what real parts have: a transformer on a voltage
// source, a bridge rectifier behind a transformer, Zeners of several voltages. Each runs through
// Kestrine and, as Create Netlist writes it, through plain ngspice, and the two agree.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "document/atomic_save.h"
#include "platform/platform.h"
#include "sim_fixtures.h"
#include "simulation/simulation.h"
#include "support/fixtures.h"
#include "symbols/symbol_catalog.h"

namespace kes {
namespace {

using namespace kes::test;

const SignalTrace& Trace(const SimulationResults& r, const std::string& name) {
    for (const SignalTrace& t : r.traces) {
        if (t.name == name) {
            return t;
        }
    }
    throw std::runtime_error("no trace " + name);
}

SimulationOutcome Simulate(Circuit& c, const SimulationSetup& setup) {
    SimulationRequest request;
    request.setup = setup;
    std::atomic<bool> cancel{false};
    return RunSimulation(c.project(), request, cancel);
}

// The circuit as `kestrine-cli netlist` writes it, run by plain ngspice with the analysis and
// `print` commands added before its ".end"; gives each printed expression's value.
struct PlainRun {
    bool ok = false;
    std::string output;
    double Value(const std::string& expression) const {
        const std::string mark = "\n" + expression + " = ";
        const size_t at = output.find(mark);
        if (at == std::string::npos) {
            ADD_FAILURE() << "ngspice printed no " << expression << ":\n" << output;
            return NAN;
        }
        return std::strtod(output.c_str() + at + mark.size(), nullptr);
    }
};

PlainRun RunPlainNgspice(Circuit& c, const std::string& analysis,
                         const std::vector<std::string>& prints) {
    TempDir dir;
    char16_t message[512];
    EXPECT_TRUE(
        SaveProjectAtomically(Wide(dir.File("p.kschm")).c_str(), c.project(), message, 512));
    const ProgramResult netlist =
        Cli("netlist " + dir.File("p.kschm") + " --output " + dir.File("n.cir"));
    EXPECT_EQ(netlist.code, 0) << netlist.err;
    std::string deck = ReadText(dir.File("n.cir"));
    EXPECT_TRUE(deck.ends_with("\n.end\n")) << deck;
    deck.resize(deck.size() - 5);
    deck += analysis + "\n.control\nset numdgt=12\nrun\n";
    for (const std::string& p : prints) {
        deck += "print " + p + "\n";
    }
    deck += ".endc\n.end\n";
    WriteText(dir.File("run.cir"), deck);
    const ProgramResult r = RunCommand("cd " + dir.path() + " && ngspice -b run.cir");
    PlainRun plain;
    plain.output = "\n" + r.out + r.err;
    // ngspice's exit code says little (a transient in batch mode ends with 1): a failed
    // analysis names itself.
    plain.ok = plain.output.find("singular matrix") == std::string::npos &&
               plain.output.find("Timestep too small") == std::string::npos &&
               plain.output.find("rror") == std::string::npos;
    return plain;
}

// A transformer on a DC source: without the windings' resistance the source meets a loop of
// inductance only, and the operating point is a singular matrix.
TEST(DefaultModels, TransformerOnAVoltageSourceHasAnOperatingPoint) {
    Circuit c;
    c.Part(kVoltageSource, u"V1", u"DC 5 AC 1", {"IN", "GND"});
    c.Part(kTransformer, u"T1", u"1:2", {"IN", "GND", "OUT", "GND"});
    c.Part(kResistor, u"R1", u"1k", {"OUT", "GND"});
    const SimulationOutcome o = Simulate(c, {});
    ASSERT_EQ(o.status, RunStatus::Done) << o.message;
    EXPECT_NEAR(Trace(o.results, "V(IN)").values.at(0), 5, 1e-9);
    EXPECT_NEAR(Trace(o.results, "V(OUT)").values.at(0), 0, 1e-6);        // DC does not cross
    EXPECT_NEAR(Trace(o.results, "I(V1)").values.at(0), -5 / 0.1, 1e-6);  // the primary's 0.1 ohm

    const PlainRun plain = RunPlainNgspice(c, ".op", {"v(out)", "i(v1)"});
    ASSERT_TRUE(plain.ok) << plain.output;
    EXPECT_NEAR(plain.Value("v(out)"), Trace(o.results, "V(OUT)").values.at(0), 1e-6);
    EXPECT_NEAR(plain.Value("i(v1)"), Trace(o.results, "I(V1)").values.at(0), 1e-6);

    // And it still transforms: 1:2 into 1k at 1 kHz, within the small losses.
    const SimulationOutcome ac = Simulate(c, {Analysis::AcSweep, 1e-6, 1e-3, 1, 1e3, 1e4});
    ASSERT_EQ(ac.status, RunStatus::Done) << ac.message;
    ASSERT_NEAR(ac.results.x.at(0), 1e3, 1e-6);
    EXPECT_NEAR(Trace(ac.results, "V(OUT)").values.at(0), 20 * std::log10(2.0), 0.05);
}

// 230 V, 50 Hz, through a 230:12 transformer into a bridge of the default diodes, a reservoir
// capacitor and a load: without the diodes' junction capacitance ngspice stops with "timestep
// too small".
TEST(DefaultModels, BridgeRectifierBehindATransformerRuns) {
    Circuit c;
    c.Part(kVoltageSource, u"V1", u"SIN(0 325 50)", {"MAINS", "GND"});
    c.Part(kTransformer, u"T1", u"230:12", {"MAINS", "GND", "A", "B"});
    c.Part(kDiode, u"D1", u"", {"A", "P"});
    c.Part(kDiode, u"D2", u"", {"B", "P"});
    c.Part(kDiode, u"D3", u"", {"GND", "A"});
    c.Part(kDiode, u"D4", u"", {"GND", "B"});
    c.Part(kPolarizedCapacitor, u"C1", u"1000u", {"P", "GND"});
    c.Part(kResistor, u"R1", u"100", {"P", "GND"});
    const SimulationSetup setup{Analysis::Transient, 10e-6, 100e-3, 20, 1, 1e6};
    const SimulationOutcome o = Simulate(c, setup);
    ASSERT_EQ(o.status, RunStatus::Done) << o.message;
    const std::vector<double>& p = Trace(o.results, "V(P)").values;
    ASSERT_FALSE(p.empty());
    double peak = 0;
    for (double v : p) {
        peak = std::max(peak, v);
    }
    // The secondary's peak, 325 V * 12 / 230 = 17 V, less two diodes' drops and the windings'.
    EXPECT_GT(peak, 14.5);
    EXPECT_LT(peak, 16.9);
    EXPECT_GT(p.back(), 12);  // the reservoir holds it between the peaks
    EXPECT_LT(p.back(), peak);

    const PlainRun plain =
        RunPlainNgspice(c, ".tran 10u 100m", {"vecmax(v(p))", "v(p)[length(v(p))-1]"});
    ASSERT_TRUE(plain.ok) << plain.output;
    EXPECT_NEAR(plain.Value("vecmax(v(p))"), peak, 1e-6 * peak);
    EXPECT_NEAR(plain.Value("v(p)[length(v(p))-1]"), p.back(), 1e-6 * peak);
}

// Each Zener breaks down at its own value, 10 mA through 1k from 20 V less its voltage.
TEST(DefaultModels, ZenersBreakDownAtTheirValues) {
    struct Case {
        const char16_t* value;
        double volts;
    };
    const Case cases[] = {{u"3V3", 3.3}, {u"5.1V", 5.1}, {u"12", 12}, {u"", 5.1}};
    Circuit c;
    c.Part(kVoltageSource, u"V1", u"20", {"IN", "GND"});
    std::vector<std::string> prints;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string net = "Z" + std::to_string(i + 1);
        c.Part(kResistor, Wide("R" + std::to_string(i + 1)), u"1k", {"IN", net});
        c.Part(kZener, Wide("D" + std::to_string(i + 1)), cases[i].value, {"GND", net});
        prints.push_back("v(" + platform::AsciiLower(net) + ")");
    }
    const SimulationOutcome o = Simulate(c, {});
    ASSERT_EQ(o.status, RunStatus::Done) << o.message;
    const PlainRun plain = RunPlainNgspice(c, ".op", prints);
    ASSERT_TRUE(plain.ok) << plain.output;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const double v = Trace(o.results, "V(Z" + std::to_string(i + 1) + ")").values.at(0);
        EXPECT_GT(v, cases[i].volts) << Narrow(cases[i].value);
        EXPECT_LT(v, cases[i].volts + 0.3) << Narrow(cases[i].value);
        EXPECT_NEAR(plain.Value(prints[i]), v, 1e-6) << Narrow(cases[i].value);
    }
}

}  // namespace
}  // namespace kes
