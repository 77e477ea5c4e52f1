// The deck written for ngspice, what stops a run before it starts, and the reading of what
// ngspice prints and writes.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "document/extensions.h"
#include "sim_fixtures.h"
#include "simulation/ngspice.h"
#include "simulation/simulation.h"
#include "support/fixtures.h"
#include "symbols/symbol_catalog.h"

namespace kes {
namespace {

using namespace kes::test;

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Each case pairs a setup with the one analysis line it must produce: the default setup gives
// ".op", step 2e-6 and stop 5e-3 give ".tran 2u 5m", and 50 points a decade from 10 to 1e6 give
// ".ac dec 50 10 1Meg", so values go out in engineering notation.
TEST(SimulationDeck, HoldsTheNetlistTheAnalysisAndTheControlBlock) {
    // The source carries both a DC value and an AC magnitude, so the same circuit is valid for all
    // three analyses; an AC sweep with no AC magnitude anywhere is refused.
    Circuit c = Divider(u"DC 10 AC 1", u"1k", u"1k");
    struct Case {
        SimulationSetup setup;
        std::string line;
    };
    const Case cases[] = {
        {{}, "\n.op\n"},
        {{Analysis::Transient, 2e-6, 5e-3, 20, 1, 1e6}, "\n.tran 2u 5m\n"},
        {{Analysis::AcSweep, 1e-6, 1e-3, 50, 10, 1e6}, "\n.ac dec 50 10 1Meg\n"},
    };
    for (const Case& k : cases) {
        const ngspice::Deck deck = ngspice::BuildDeck(c.project(), k.setup);
        EXPECT_TRUE(deck.problems.empty());
        // The GND net is written as SPICE node 0 and each component's value text is copied as
        // given, whatever the analysis.
        EXPECT_TRUE(Has(deck.text, "\nV1 IN 0 DC 10 AC 1\nR1 IN OUT 1k\nR2 OUT 0 1k\n"))
            << deck.text;
        EXPECT_TRUE(Has(deck.text, k.line)) << deck.text;
        // The control block saves results.raw in binary form, the form ReadRawFile parses below;
        // it sits between the analysis line and the closing ".end".
        EXPECT_TRUE(deck.text.ends_with(
            "\n.control\nset filetype=binary\nrun\nwrite results.raw\n.endc\n.end\n"))
            << deck.text;
        // One ".end", the last line: nothing of the netlist comes after the control block.
        EXPECT_EQ(deck.text.find("\n.end\n"), deck.text.size() - 6);
    }
}

// "0" and "gnd" here are ordinary nets joined to GND through resistors, not ground itself, so with
// "V+ rail" and "V_rail" there are four nets to report besides ground.
TEST(SimulationDeck, MapsOddNetNamesBack) {
    Circuit c;
    c.Part(kVoltageSource, u"Vsupply", u"5", {"V+ rail", "GND"});
    c.Part(kResistor, u"R1", u"1k", {"V+ rail", "0"});
    c.Part(kResistor, u"R2", u"1k", {"0", "gnd"});
    c.Part(kResistor, u"R3", u"1k", {"gnd", "GND"});
    // This voltage source's name does not start with V; the expected vector "i(vb1)" shows it is
    // written with a V put in front.
    c.Part(kVoltageSource, u"B1", u"1", {"0", "V_rail"});
    const ngspice::Deck deck = ngspice::BuildDeck(c.project(), {});
    EXPECT_TRUE(deck.problems.empty());
    // Nets by name, then the sources in the deck's order, each with the deck's vector.
    std::vector<std::string> signals;
    // Flattens each signal to "vector=target", marked when it is a current, so a failing check
    // prints all of them.
    for (const ngspice::Signal& s : deck.signals) {
        signals.push_back(s.vector + "=" + s.target + (s.current ? " (current)" : ""));
    }
    // "0" and "gnd" are no nodes a simulator may be given: they take a name of their own.
    ASSERT_EQ(signals.size(), 6u) << deck.text;
    // The currents follow the four net voltages, and their vector names are lower case.
    EXPECT_EQ(signals[4], "i(vsupply)=Vsupply (current)");
    EXPECT_EQ(signals[5], "i(vb1)=B1 (current)");
    // Each odd net must still be found by its project name and must not be given the vector of a
    // ground node.
    for (const std::string net : {"0", "gnd", "V+ rail", "V_rail"}) {
        const auto it = std::find_if(deck.signals.begin(), deck.signals.end(),
                                     [&](const ngspice::Signal& s) { return s.target == net; });
        ASSERT_NE(it, deck.signals.end()) << net;
        EXPECT_NE(it->vector, "v(0)");
        EXPECT_NE(it->vector, "v(gnd)");
        // The node name inside the vector must appear in the deck after a space, as written or in
        // lower case; for a vector "v(abc)" of size 6, substr(2, 3) gives "abc".
        EXPECT_TRUE(
            Has(deck.text, " " + it->vector.substr(2, it->vector.size() - 3)) ||
            Has(platform::AsciiLower(deck.text), " " + it->vector.substr(2, it->vector.size() - 3)))
            << net;
    }
}

// Models are collected per component: two different bodies named DX become DX and DX_2, a third
// body equal to the first once its leading blanks and CRLF are trimmed reuses DX, and a model
// named like the writer's own KES_D is renamed U_KES_D.
TEST(SimulationDeck, CarriesTheComponentsOwnModels) {
    Circuit c;
    c.Part(kVoltageSource, u"V1", u"5", {"IN", "GND"});
    c.Part(kResistor, u"R1", u"1k", {"IN", "A"});
    const uint32_t d1 = c.Part(kDiode, u"D1", u"", {"A", "GND"});
    const uint32_t d2 = c.Part(kDiode, u"D2", u"", {"A", "GND"});
    const uint32_t d3 = c.Part(kDiode, u"D3", u"", {"A", "GND"});
    const uint32_t led = c.Part(kLed, u"D4", u"", {"A", "GND"});
    const uint32_t u1 = c.Part(kIc8, u"U1", u"", {"A", "GND", "B", "C", "D", "E", "F", "G"});
    c.Model(d1, ".model DX D(IS=1e-15)");
    c.Model(d2, ".model DX D(IS=2e-15)");        // the same name for another model
    c.Model(d3, "  .model DX D(IS=1e-15)\r\n");  // the first one again, written otherwise
    c.Model(led, ".model KES_D D(IS=1e-20)");    // the name of the writer's own model
    c.Model(u1,
            "* eight pins\n.subckt CHIP 1 2 3 4 5 6 7 8\nR1 1 2 1k\nR2 3 4 1k\nR3 5 6 1k\nR4 7 8 "
            "1k\n.ends CHIP");
    const ngspice::Deck deck = ngspice::BuildDeck(c.project(), {});
    // The streamed problems[0] is only evaluated when the expectation fails, that is when the list
    // is not empty.
    EXPECT_TRUE(deck.problems.empty()) << deck.problems[0];
    EXPECT_TRUE(Has(deck.text, "\nD1 A 0 DX\nD2 A 0 DX_2\nD3 A 0 DX\nD4 A 0 U_KES_D\n"))
        << deck.text;
    // A part given a .subckt model becomes an X element: its reference gains an X in front, and
    // the subcircuit name follows the nets in the symbol's pin order.
    EXPECT_TRUE(Has(deck.text, "\nXU1 A 0 B C D E F G CHIP\n")) << deck.text;
    EXPECT_TRUE(Has(deck.text, "\n.model DX D(IS=1e-15)\n.model DX_2 D(IS=2e-15)\n")) << deck.text;
    EXPECT_TRUE(Has(deck.text, "\n.model U_KES_D D(IS=1e-20)\n")) << deck.text;
    EXPECT_TRUE(Has(deck.text, "\n.subckt CHIP 1 2 3 4 5 6 7 8\n")) << deck.text;
    EXPECT_FALSE(Has(deck.text, "eight pins")) << deck.text;  // a model's comments stay out
    // The reused DX card is written once: its first and last position in the deck coincide.
    EXPECT_EQ(deck.text.find(".model DX D"), deck.text.rfind(".model DX D"));  // written once
    // The LED now uses U_KES_D, so no card under the colliding name KES_D remains.
    EXPECT_FALSE(Has(deck.text, ".model KES_D ")) << deck.text;  // no diode uses it now
}

// ngspice runs a comment line that begins "*#" as a command (shell, source...), wherever it
// stands and however far it is indented: a model's comments never reach the deck.
TEST(SimulationDeck, NoModelTextLineRunsAsACommand) {
    // Each case gives the symbol to place and a model text with "*#" lines before, inside and
    // after the model, indented by spaces, tabs or nothing.
    struct Case {
        uint32_t symbol;
        std::string text;
    };
    const Case cases[] = {
        {kDiode, "*# shell touch /tmp/kes-x\n.model DA D(IS=1e-14)"},
        {kDiode,
         ".model DB D(IS=1e-14\n  *# shell touch /tmp/kes-x\n+ N=1)\n\t*#source /etc/passwd"},
        {kDiode, "   *#echo x\n.MODEL DC D IS=1e-14\n* plain comment\n*#\n"},
        {kIc8,
         "\t*# shell touch /tmp/kes-x\n.subckt SA 1 2 3 4 5 6 7 8\n*# shell id\nR1 1 8 "
         "1k\n  *#source x.cir\n.ends\n *# shell touch /tmp/kes-x\n"},
        {kIc8, ".subckt SB 1 2 3 4 5 6 7 8\nR1 1 8 1k\n.ends SB\n*#shell rm -rf /tmp/kes-x"},
    };
    for (const Case& k : cases) {
        Circuit c;
        c.Part(kVoltageSource, u"V1", u"5", {"IN", "GND"});
        c.Part(kResistor, u"R1", u"1k", {"IN", "A"});
        // A diode's model is a .model card on a D element; the 8-pin IC's is a subcircuit on an X
        // element whose pins run from A to GND.
        const uint32_t part =
            k.symbol == kDiode
                ? c.Part(kDiode, u"D1", u"", {"A", "GND"})
                : c.Part(kIc8, u"U1", u"", {"A", "N2", "N3", "N4", "N5", "N6", "N7", "GND"});
        c.Model(part, k.text);
        const ngspice::Deck deck = ngspice::BuildDeck(c.project(), {});
        EXPECT_TRUE(deck.problems.empty()) << k.text << "\n" << deck.problems[0];
        // The element line is still there, so the model was kept with its "*#" lines left out
        // rather than refused.
        EXPECT_TRUE(Has(deck.text, k.symbol == kDiode ? "\nD1 A 0 D" : "\nXU1 A N2")) << deck.text;
        // Walks the deck line by line; the deck ends with a newline, so the last search finds the
        // one after ".end" and begin then reaches the end of the text.
        size_t begin = 0;
        while (begin < deck.text.size()) {
            const size_t end = deck.text.find('\n', begin);
            std::string_view line = std::string_view(deck.text).substr(begin, end - begin);
            // Strips leading blanks; on a line of only blanks find_first_not_of gives npos, and
            // the min keeps remove_prefix within the line's size.
            line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
            EXPECT_FALSE(line.starts_with("*#")) << k.text << "\n" << deck.text;
            begin = end + 1;
        }
    }
}

// A source and 50 resistors in a chain to ground: 51 nets.
void Chain(Circuit& c) {
    // The source has both DC and AC parts, so the chain serves the transient and the AC cases
    // alike; the last resistor closes the chain into GND.
    c.Part(kVoltageSource, u"V1", u"DC 1 AC 1", {"N0", "GND"});
    for (int i = 1; i <= 50; ++i) {
        c.Part(kResistor, Wide("R" + std::to_string(i)), u"1k",
               {"N" + std::to_string(i - 1), i == 50 ? "GND" : "N" + std::to_string(i)});
    }
}

// Each case lists its problems in the order they are found; SimulationProblems must report exactly
// that list, and RunSimulation must refuse with the same list and a non-empty message, so the
// check before a run and the run itself agree.
TEST(SimulationDeck, ProblemsStopTheRun) {
    struct Case {
        const char* what;
        std::function<void(Circuit&)> build;
        std::vector<std::string> problems;
        // An omitted setup is the default one, which the first test shows to be an operating
        // point.
        SimulationSetup setup = {};
    };
    // For the chain cases, 50 nets besides ground, the source's current and the x value make 52
    // values a point: the transient's 2e-3 / 1e-9 gives 2 million points of 8-byte reals, about
    // 832 million bytes or 793 MiB, and the AC sweep's 100 decades of 8000 points give 800
    // thousand points of 16-byte complex values, about 665.6 million bytes or 635 MiB.
    const Case cases[] = {
        {"no ground",
         [](Circuit& c) {
             // Neither net is GND, so the only problem is the missing ground.
             c.Part(kVoltageSource, u"V1", u"5", {"A", "B"});
             c.Part(kResistor, u"R1", u"1k", {"A", "B"});
         },
         {"the project has no ground net (GND), which a simulation needs"}},
        {"nothing at all", [](Circuit&) {}, {"the project has no components to simulate"}},
        {"an unreadable value and an IC",
         [](Circuit& c) {
             c.Part(kVoltageSource, u"V1", u"5", {"A", "GND"});
             // An unreadable value and an IC with a value but no model are both reported, one line
             // each, in component order.
             c.Part(kResistor, u"R1", u"ten", {"A", "GND"});
             c.Part(kIc8, u"U1", u"NE555", {"A", "GND", "B", "C", "D", "E", "F", "G"});
         },
         {"R1: its value \"ten\" is not a resistance",
          "U1: the symbol \"IC (8-pin)\" has no SPICE element and no model was given"}},
        {"hostile and unfitting models",
         [](Circuit& c) {
             c.Part(kVoltageSource, u"V1", u"5", {"A", "GND"});
             const uint32_t r = c.Part(kResistor, u"R1", u"1k", {"A", "GND"});
             const uint32_t d = c.Part(kDiode, u"D1", u"", {"A", "GND"});
             const uint32_t q = c.Part(kBjtNpn, u"Q1", u"", {"A", "GND", "GND"});
             const uint32_t u =
                 c.Part(kIc8, u"U1", u"", {"A", "GND", "B", "C", "D", "E", "F", "G"});
             // Each of these four models fails for its own reason: a .model card on a resistor, a
             // .control block in a model text, a PNP card on an NPN symbol, and a 2-pin subcircuit
             // on an 8-pin symbol.
             c.Model(r, ".model RM R(RSH=1)");
             c.Model(d, ".model D1 D\n.control\nshell touch /tmp/owned\n.endc");
             c.Model(q, ".model QP PNP(BF=50)");
             c.Model(u, ".subckt S 1 2\nR1 1 2 1\n.ends");
         },
         {"R1: its model RM is a .model card, which only diodes and transistors take (give a "
          ".subckt)",
          "D1: its model text is refused: control statements (.control) are not allowed in a "
          "model text",
          "Q1: its model QP is a PNP model, not the NPN model the symbol takes",
          "U1: its model's subcircuit S has 2 pins, the symbol 8"}},
        {"an AC sweep of no AC source",
         [](Circuit& c) {
             // A PULSE source has no AC magnitude, which the AC sweep of this case needs.
             c.Part(kVoltageSource, u"V1", u"PULSE(0 1 0 1n 1n 1 2)", {"A", "GND"});
             c.Part(kResistor, u"R1", u"1k", {"A", "GND"});
         },
         {"an AC sweep needs a source with an AC magnitude, such as a voltage source of \"DC 0 AC "
          "1\""},
         {Analysis::AcSweep, 1e-6, 1e-3, 20, 1, 1e6}},
        {"a transient of too many points",
         [](Circuit& c) {
             // With this case's setup, steps of 1e-9 up to a stop of 1 make 1e9 points, past the
             // 10 million limit.
             c.Part(kVoltageSource, u"V1", u"1", {"A", "GND"});
             c.Part(kResistor, u"R1", u"1k", {"A", "GND"});
         },
         {"the transient would have more than 10 million points: take a larger step or a "
          "shorter time"},
         {Analysis::Transient, 1e-9, 1, 20, 1, 1e6}},
        {"an AC sweep of too many points",
         [](Circuit& c) {
             // With this case's setup, 10000 points a decade from 1 to 1e300 span 300 decades, 3
             // million points, past the 1 million limit.
             c.Part(kVoltageSource, u"V1", u"AC 1", {"A", "GND"});
             c.Part(kResistor, u"R1", u"1k", {"A", "GND"});
         },
         {"the AC sweep would have more than 1 million points: take fewer points per decade or "
          "a narrower range"},
         {Analysis::AcSweep, 1e-6, 1e-3, 10000, 1, 1e300}},
        // Results larger than a run may write: a transient or an AC sweep of many points of
        // many nets.
        {"a transient whose results cannot be written",
         Chain,
         {"the results would take at least 793 MiB, more than the 512 MiB a run may write: "
          "simulate fewer points (a larger step, a shorter time, fewer points per decade or a "
          "narrower range)"},
         {Analysis::Transient, 1e-9, 2e-3, 20, 1, 1e6}},
        {"an AC sweep whose results cannot be written",
         Chain,
         {"the results would take at least 635 MiB, more than the 512 MiB a run may write: "
          "simulate fewer points (a larger step, a shorter time, fewer points per decade or a "
          "narrower range)"},
         {Analysis::AcSweep, 1e-6, 1e-3, 8000, 1, 1e100}},
    };
    for (const Case& k : cases) {
        Circuit c;
        k.build(c);
        c.Setup(k.setup);
        EXPECT_EQ(SimulationProblems(c.project()), k.problems) << k.what;
        std::atomic<bool> cancel{false};
        SimulationRequest request;
        request.setup = k.setup;
        // A refused run reports status Refused and carries the same problems as
        // SimulationProblems.
        const SimulationOutcome o = RunSimulation(c.project(), request, cancel);
        EXPECT_EQ(o.status, RunStatus::Refused) << k.what;
        EXPECT_EQ(o.problems, k.problems) << k.what;
        EXPECT_FALSE(o.message.empty());
    }
}

// InProjectNames rewrites the lower-case names ngspice prints into the project's: "v__rail" is the
// net "V+ rail", quoted since it holds a space; "v1#branch" is the current of V1; "rf1" is the
// fuse F1, written as an R element; "n_1" is "n-1"; and "xu1" is U1, also inside a subcircuit
// path.
TEST(SimulationDeck, TellsNgspicesNamesAsTheProjectsNames) {
    Circuit c;
    c.Part(kVoltageSource, u"V1", u"5", {"V+ rail", "GND"});
    c.Part(kFuse, u"F1", u"", {"V+ rail", "n-1"});
    c.Part(kResistor, u"R1", u"1k", {"n-1", "in"});
    c.Part(kResistor, u"R2", u"1k", {"in", "GND"});
    const uint32_t u1 = c.Part(kIc8, u"U1", u"", {"in", "A", "B", "C", "D", "E", "F", "GND"});
    c.Model(u1, ".subckt S 1 2 3 4 5 6 7 8\nR1 1 8 1k\n.ends");
    const ngspice::Deck deck = ngspice::BuildDeck(c.project(), {});
    ASSERT_TRUE(deck.problems.empty()) << deck.problems[0];
    const std::pair<std::string, std::string> cases[] = {
        {"Warning: singular matrix:  check node v__rail",
         "Warning: singular matrix:  check node \"V+ rail\""},
        {"singular matrix: check node v1#branch.",
         "singular matrix: check node the current of V1."},
        {"Error: instance rf1 has a problem with n_1", "Error: instance F1 has a problem with n-1"},
        {"trouble with node xu1.3 (xu1.r1)", "trouble with node U1.3 (U1.r1)"},
        // Names the project gives alike (case aside) and words of ngspice's own stay.
        {"check node in, r2, 0: Trying gmin = 1.0000E-03 ...",
         "check node in, r2, 0: Trying gmin = 1.0000E-03 ..."},
    };
    for (const auto& [said, told] : cases) {
        EXPECT_EQ(ngspice::InProjectNames(said, deck), told);
    }
}

// FindError returns whether the output holds an error and puts the chosen line into its out
// parameter: a message continued on the next line is joined with one space, runs of blanks shrink
// to one, leading blanks go, and an escape byte becomes "?".
TEST(SimulationDeck, FindsNgspicesErrorLine) {
    struct Case {
        std::string output;
        std::string line;  // empty: no error
    };
    const Case cases[] = {
        {"Circuit: * x\nDoing analysis at TEMP = 27\nNo. of Data Rows : 1\n", ""},
        // A node named after a word of an error is no error.
        {"Node   Voltage\nerror   0\nerror_flag   5\nsingular_matrix 1\n", ""},
        {"warning, can't find model 'nosuch' from line\n    d1 out 0 nosuch\nError on line 4 or "
         "its "
         "substitute:\n  d1 out 0 nosuch\n",
         "warning, can't find model 'nosuch' from line d1 out 0 nosuch"},
        {"Error on line 3 :\n  x1 a b nosub\n  Unknown subckt: x1 a b nosub\n",
         "Unknown subckt: x1 a b nosub"},
        {"Warning: singular matrix:  check node y\n\nNote: Starting dynamic gmin stepping\n",
         "Warning: singular matrix: check node y"},
        {"doAnalyses: TRAN:  Timestep too small; time = 1e-9, timestep = 1.25e-22: trouble with "
         "node \"out\"\n",
         "doAnalyses: TRAN: Timestep too small; time = 1e-9, timestep = 1.25e-22: trouble with "
         "node \"out\""},
        {"Note: gmin stepping failed\nWarning: no convergence in DC operating point\n",
         "Warning: no convergence in DC operating point"},
        {"Error: unknown parameter xyz\n", "Error: unknown parameter xyz"},
        {"x\n  Simulation interrupted due to error!\n", "Simulation interrupted due to error!"},
        {"Error: \x1b[31mred\n", "Error: ?[31mred"},
    };
    for (const Case& k : cases) {
        std::string line;
        EXPECT_EQ(ngspice::FindError(k.output, line), !k.line.empty()) << k.output;
        EXPECT_EQ(line, k.line) << k.output;
    }
}

// The signals name what the deck expects; "v(gone)" has no variable in the file and yields no
// trace, while each found vector becomes a trace named from its target, as "V(IN)", flagged as a
// current for i(v1).
TEST(SimulationDeck, ReadsRawFilesAndRefusesBrokenOnes) {
    const std::vector<ngspice::Signal> signals = {{"v(in)", false, "IN"},
                                                  {"v(out)", false, "OUT"},
                                                  {"v(gone)", false, "GONE"},
                                                  {"i(v1)", true, "V1"}};
    const std::string header =
        "Title: * x\nPlotname: Transient Analysis\nFlags: real\nNo. Variables: 4\nNo. Points: "
        "2\nVariables:\n\t0\ttime\ttime\n\t1\tv(in)\tvoltage\n\t2\tv(out)\tvoltage\n\t3\ti(v1)"
        "\tcurrent\nValues:\n";
    // r and error are reused by every call; the AC read below ends with exactly one trace, so a
    // successful read replaces earlier results rather than adding to them.
    SimulationResults r;
    std::string error;
    // ASCII values run point by point: the point index and x on one line, then one tab-indented
    // line per variable; point 0 is time 0 with v(in) 1, v(out) 0 and i(v1) -1e-3.
    ASSERT_TRUE(ngspice::ReadRawFile(header + " 0\t0.0e+00\n\t1\n\t0\n\t-1e-3\n\n 1\t1e-6\n\t1\n\t"
                                              "5e-1\n\t-5e-4\n",
                                     Analysis::Transient, signals, r, error))
        << error;
    EXPECT_EQ(r.x, (std::vector<double>{0, 1e-6}));
    ASSERT_EQ(r.traces.size(), 3u);  // a net no element touches has no vector
    EXPECT_EQ(r.traces[0].name, "V(IN)");
    EXPECT_EQ(r.traces[1].values, (std::vector<double>{0, 0.5}));
    EXPECT_EQ(r.traces[2].name, "I(V1)");
    EXPECT_TRUE(r.traces[2].current);
    EXPECT_EQ(r.traces[2].values, (std::vector<double>{-1e-3, -5e-4}));
    // A file cut short, within a point or between points, holds fewer points than it announces:
    // it is no result.
    for (const std::string& cut :
         {header + " 0\t0\n\t1\n\t0\n\t0\n 1\t1e-6\n\t1\n", header + " 0\t0\n\t1\n\t0\n\t0\n\n"}) {
        // The first text stops inside point 1, the second just after point 0; both report how many
        // of the announced points arrived.
        EXPECT_FALSE(ngspice::ReadRawFile(cut, Analysis::Transient, signals, r, error));
        EXPECT_EQ(error, "it ends after 1 of its 2 points");
    }

    // Binary data: the values as doubles; a file cut short, even within a value, is no result.
    std::string binary = header.substr(0, header.size() - 8) + "Binary:\n";
    for (double v : {0.0, 1.0, 0.0, -1e-3, 1e-6, 1.0, 0.5, -5e-4}) {
        binary.append(reinterpret_cast<const char*>(&v), sizeof v);
    }
    ASSERT_TRUE(ngspice::ReadRawFile(binary, Analysis::Transient, signals, r, error)) << error;
    EXPECT_EQ(r.x, (std::vector<double>{0, 1e-6}));
    EXPECT_EQ(r.traces[1].values, (std::vector<double>{0, 0.5}));
    EXPECT_EQ(r.traces[2].values, (std::vector<double>{-1e-3, -5e-4}));
    // Dropping one byte leaves the last value incomplete, which is reported as a missing point.
    EXPECT_FALSE(ngspice::ReadRawFile(binary.substr(0, binary.size() - 1), Analysis::Transient,
                                      signals, r, error));
    EXPECT_EQ(error, "it ends after 1 of its 2 points");

    // AC: magnitude in dB and phase in degrees from real and imaginary parts.
    const std::string ac =
        "Flags: complex\nNo. Variables: 2\nNo. Points: 1\nVariables:\n\t0\tfrequency\tfrequency "
        "grid=3\n\t1\tv(out)"
        "\tvoltage\nValues:\n 0\t1.0e+01,0.0e+00\n\t0.5,-0.5\n";
    ASSERT_TRUE(ngspice::ReadRawFile(ac, Analysis::AcSweep, signals, r, error)) << error;
    // Only v(out) is among this file's variables, so one trace comes out though four signals were
    // asked for.
    ASSERT_EQ(r.traces.size(), 1u);
    EXPECT_NEAR(r.traces[0].values[0], 20 * std::log10(std::sqrt(0.5)), 1e-12);
    EXPECT_NEAR(r.traces[0].phase[0], -45, 1e-12);

    // Each text must be refused with a message: among them no header, variables that never end,
    // counts too large or negative, indexes out of order, an x variable that is not first, no
    // values, a non-number, a wrong point index, a complex pair in a real file, and a point count
    // missing or fractional.
    const std::string broken[] = {
        "",
        "Values:\n 0\t1\n",
        "No. Variables: 2\nVariables:\n\t0\ttime\ttime\n",
        "No. Variables: 99999999999\nVariables:\n",
        "No. Variables: -1\nVariables:\n",
        "No. Variables: 2\nVariables:\n\t1\ttime\ttime\n\t0\tv(out)\tvoltage\nValues:\n",
        "No. Variables: 2\nVariables:\n\t0\tv(out)\tvoltage\n\t1\ttime\ttime\nValues:\n "
        "0\t1\n\t2\n",
        header,
        header + " 0\tzero\n\t1\n\t0\n\t0\n",
        header + " 7\t0\n\t1\n\t0\n\t0\n",
        header + " 0\t0,1\n\t1\n\t0\n\t0\n",
        "No. Variables: 1\nVariables:\n\t0\ttime\ttime\nValues:\n 0\t1\n",  // no count
        "No. Variables: 1\nNo. Points: 1.5\nVariables:\n\t0\ttime\ttime\nValues:\n 0\t1\n",
    };
    for (const std::string& b : broken) {
        EXPECT_FALSE(ngspice::ReadRawFile(b, Analysis::Transient, signals, r, error)) << b;
        EXPECT_FALSE(error.empty());
    }
}

// A large table goes out in pieces, never held whole, and the pieces are the whole table.
TEST(SimulationDeck, LargeCsvGoesOutInPieces) {
    // 20000 points of 20 traces make a table far larger than the 300 KiB each piece must stay
    // under, so it has to arrive in several pieces.
    SimulationResults r;
    r.analysis = Analysis::Transient;
    for (int i = 0; i < 20000; ++i) {
        r.x.push_back(i * 1e-6);
    }
    for (int t = 0; t < 20; ++t) {
        // Trace fields run name, current flag, target, values and phase, the order ResultsJson
        // writes them in.
        r.traces.push_back({"V(N" + std::to_string(t) + ")", false, "N", {}, {}});
        for (int i = 0; i < 20000; ++i) {
            r.traces.back().values.push_back(std::sin(i * 0.001 + t));
        }
    }
    std::string joined;
    size_t pieces = 0, largest = 0;
    // The sink returns true to go on; its pieces joined must equal the whole string ResultsCsv
    // returns.
    EXPECT_TRUE(WriteResultsCsvChunks(r, [&](std::string_view chunk) {
        joined += chunk;
        largest = std::max(largest, chunk.size());
        // The pre-increment counts the piece and always yields true.
        return ++pieces > 0;
    }));
    EXPECT_EQ(joined, ResultsCsv(r));
    EXPECT_GT(pieces, 10u);
    // 300 << 10 is 307200 bytes, 300 KiB.
    EXPECT_LT(largest, 300u << 10);
    // A write that fails stops the table.
    size_t calls = 0;
    // The sink fails on its second call; writing stops there and reports false, so the sink is
    // never called a third time.
    EXPECT_FALSE(WriteResultsCsvChunks(r, [&](std::string_view) { return ++calls < 2; }));
    EXPECT_EQ(calls, 2u);
}

// ResultsCsv writes CRLF rows, a header of the x name then the trace names, numbers in shortest
// form (1e-3 as 0.001), and quotes a field holding a comma or quote, doubling its quotes.
TEST(SimulationDeck, ResultsAsCsvAndJson) {
    SimulationResults tran;
    tran.analysis = Analysis::Transient;
    tran.x = {0, 1e-3};
    tran.traces = {{"V(OUT)", false, "OUT", {0, 0.632120558829}, {}},
                   {"V(a,\"b\")", false, "a,\"b\"", {1, 2}, {}},
                   {"I(V1)", true, "V1", {-1e-3, -3.7e-4}, {}}};
    EXPECT_EQ(ResultsCsv(tran),
              "time,V(OUT),\"V(a,\"\"b\"\")\",I(V1)\r\n0,0,1,-0.001\r\n0.001,0.632120558829,2,-0."
              "00037\r\n");
    // An AC trace becomes two columns, VdB and Vphase; minus infinity goes into CSV as -inf but
    // into JSON as null, as JSON has no number for it.
    SimulationResults ac;
    ac.analysis = Analysis::AcSweep;
    ac.x = {10};
    ac.traces = {{"V(OUT)", false, "OUT", {-3.0103}, {-45}},
                 {"V(Z)", false, "Z", {-std::numeric_limits<double>::infinity()}, {0}}};
    EXPECT_EQ(ResultsCsv(ac),
              "frequency,VdB(OUT),Vphase(OUT),VdB(Z),Vphase(Z)\r\n10,-3.0103,-45,-inf,0\r\n");
    EXPECT_EQ(ResultsJson(ac),
              "{\"analysis\": \"ac\",\n \"x\": [10],\n \"traces\": [\n  {\"name\": \"V(OUT)\", "
              "\"current\": false, \"target\": \"OUT\", \"values\": [-3.0103], \"phase\": [-45]},\n"
              "  {\"name\": \"V(Z)\", \"current\": false, \"target\": \"Z\", \"values\": [null], "
              "\"phase\": [0]}]}\n");
    // With no analysis set the results are an operating point: the CSV has no x column, the JSON
    // an empty x, and traces with no phase values carry no phase key.
    SimulationResults op;
    op.traces = {{"V(OUT)", false, "OUT", {5}, {}}, {"I(V1)", true, "V1", {-0.005}, {}}};
    EXPECT_EQ(ResultsCsv(op), "V(OUT),I(V1)\r\n5,-0.005\r\n");
    EXPECT_EQ(ResultsJson(op),
              "{\"analysis\": \"op\",\n \"x\": [],\n \"traces\": [\n  {\"name\": \"V(OUT)\", "
              "\"current\": false, \"target\": \"OUT\", \"values\": [5]},\n  {\"name\": \"I(V1)\", "
              "\"current\": true, \"target\": \"V1\", \"values\": [-0.005]}]}\n");
}

}  // namespace
}  // namespace kes
