// Whole runs with the real ngspice, checked against hand calculations, and the runs that fail,
// are cancelled or take too long.
#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <numbers>
#include <thread>

#include "document/extensions.h"
#include "sim_fixtures.h"
#include "simulation/simulation.h"
#include "support/fixtures.h"
#include "symbols/symbol_catalog.h"

namespace kes {
namespace {

using namespace kes::test;

const SignalTrace* Trace(const SimulationResults& r, const std::string& name) {
    for (const SignalTrace& t : r.traces) {
        if (t.name == name) {
            return &t;
        }
    }
    return nullptr;
}

// Each run gets a temporary folder of its own; a test looks into it through TMPDIR.
class SimulationRun : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* old = std::getenv("TMPDIR");
        oldTmp_ = old != nullptr ? old : "";
        hadTmp_ = old != nullptr;
        setenv("TMPDIR", tmp_.path().c_str(), 1);
    }
    void TearDown() override {
        // Every run removes its folder, whatever its end.
        EXPECT_EQ(tmp_.Names(), std::vector<std::string>{});
        if (hadTmp_) {
            setenv("TMPDIR", oldTmp_.c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
    }
    SimulationOutcome Run(Circuit& c, const SimulationSetup& setup, double limit = 60) {
        SimulationRequest request;
        request.setup = setup;
        request.timeLimitSeconds = limit;
        return RunSimulation(c.project(), request, cancel_);
    }

    TempDir tmp_;
    std::string oldTmp_;
    bool hadTmp_ = false;
    std::atomic<bool> cancel_{false};
};

TEST_F(SimulationRun, DividerOperatingPoint) {
    Circuit c = Divider(u"12V", u"3k", u"1k");
    const SimulationOutcome o = Run(c, {});
    ASSERT_EQ(o.status, RunStatus::Done) << o.message;
    EXPECT_TRUE(o.results.x.empty());
    ASSERT_EQ(o.results.traces.size(), 3u);
    EXPECT_EQ(o.results.traces[0].name, "V(IN)");
    EXPECT_NEAR(o.results.traces[0].values.at(0), 12, 1e-9);
    EXPECT_EQ(o.results.traces[1].name, "V(OUT)");
    EXPECT_NEAR(o.results.traces[1].values.at(0), 12 * 1.0 / 4.0, 1e-9);
    // The source delivers 12 V / 4 kOhm; SPICE counts a current into its + terminal.
    EXPECT_EQ(o.results.traces[2].name, "I(V1)");
    EXPECT_TRUE(o.results.traces[2].current);
    EXPECT_NEAR(o.results.traces[2].values.at(0), -12.0 / 4000, 1e-12);
}

TEST_F(SimulationRun, RcLowPassStepReaches63PercentAtRc) {
    // R = 1k, C = 1u: RC = 1 ms. A 1 V step at t = 0.
    Circuit c = LowPass(u"PULSE(0 1 0 1n 1n 1 2)", u"1k", u"1u");
    const SimulationOutcome o = Run(c, {Analysis::Transient, 10e-6, 5e-3, 20, 1, 1e6});
    ASSERT_EQ(o.status, RunStatus::Done) << o.message;
    const SignalTrace* out = Trace(o.results, "V(OUT)");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(out->values.size(), o.results.x.size());
    ASSERT_GT(o.results.x.size(), 10u);
    EXPECT_NEAR(o.results.x.back(), 5e-3, 1e-9);
    const double rc = 1e-3;
    size_t k = 1;
    while (k < o.results.x.size() && o.results.x[k] < rc) {
        ++k;
    }
    ASSERT_LT(k, o.results.x.size());
    const double t0 = o.results.x[k - 1], t1 = o.results.x[k];
    const double v =
        out->values[k - 1] + (out->values[k] - out->values[k - 1]) * (rc - t0) / (t1 - t0);
    const double expected = 1 - std::exp(-1.0);  // 63.2 %
    EXPECT_NEAR(v, expected, 0.01 * expected);
    EXPECT_NEAR(out->values.back(), 1 - std::exp(-5.0), 0.01);
}

TEST_F(SimulationRun, RcLowPassCutOffFrequency) {
    // R = 1k, C = 100n: f = 1/(2 pi R C) = 1591.5 Hz.
    Circuit c = LowPass(u"DC 0 AC 1", u"1k", u"100n");
    const SimulationOutcome o = Run(c, {Analysis::AcSweep, 1e-6, 1e-3, 100, 10, 1e6});
    ASSERT_EQ(o.status, RunStatus::Done) << o.message;
    const SignalTrace* out = Trace(o.results, "V(OUT)");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(out->phase.size(), o.results.x.size());
    EXPECT_NEAR(o.results.x.front(), 10, 1e-9);
    EXPECT_NEAR(o.results.x.back(), 1e6, 1e-3);
    EXPECT_EQ(o.results.x.size(), 501u);  // 5 decades of 100 points, both ends
    // Where the magnitude crosses -3.0103 dB, on a logarithmic frequency axis.
    const double level = -10 * std::log10(2.0);
    size_t k = 1;
    while (k < out->values.size() && out->values[k] > level) {
        ++k;
    }
    ASSERT_LT(k, out->values.size());
    const double f0 = std::log10(o.results.x[k - 1]), f1 = std::log10(o.results.x[k]);
    const double fc = std::pow(
        10, f0 + (f1 - f0) * (level - out->values[k - 1]) / (out->values[k] - out->values[k - 1]));
    const double expected = 1 / (2 * std::numbers::pi * 1e3 * 100e-9);
    EXPECT_NEAR(fc, expected, 0.01 * expected);
    EXPECT_NEAR(out->phase[k], -45, 2);  // the phase there is about -45 degrees
    EXPECT_NEAR(out->values.front(), 0, 0.01);
    EXPECT_NEAR(Trace(o.results, "V(IN)")->values.front(), 0, 1e-9);
}

TEST_F(SimulationRun, DiodeForwardVoltage) {
    Circuit c;
    c.Part(kVoltageSource, u"V1", u"5", {"IN", "GND"});
    c.Part(kResistor, u"R1", u"1k", {"IN", "A"});
    c.Part(kDiode, u"D1", u"1N4148", {"A", "GND"});
    const SimulationOutcome o = Run(c, {});
    ASSERT_EQ(o.status, RunStatus::Done) << o.message;
    const double vf = Trace(o.results, "V(A)")->values.at(0);
    EXPECT_GT(vf, 0.55);
    EXPECT_LT(vf, 0.8);
    // The component's own model replaces the default: a larger saturation current, a lower drop.
    const uint32_t d2 = c.Part(kDiode, u"D2", u"", {"B", "GND"});
    c.Part(kResistor, u"R2", u"1k", {"IN", "B"});
    c.Model(d2, ".model SCHOTTKY D(IS=1u N=1.05 RS=0.1)");
    const SimulationOutcome own = Run(c, {});
    ASSERT_EQ(own.status, RunStatus::Done) << own.message;
    const double schottky = Trace(own.results, "V(B)")->values.at(0);
    EXPECT_GT(schottky, 0.1);
    EXPECT_LT(schottky, 0.4);
}

TEST_F(SimulationRun, AnEightPinIcRunsOnItsOwnSubcircuit) {
    // The IC as a divider between its pins 1 (in) and 8 (ground) with the middle on pin 4.
    Circuit c;
    c.Part(kVoltageSource, u"V1", u"9", {"IN", "GND"});
    const uint32_t u1 =
        c.Part(kIc8, u"U1", u"", {"IN", "NC2", "NC3", "MID", "NC5", "NC6", "NC7", "GND"});
    c.Model(u1, ".subckt DIV 1 2 3 4 5 6 7 8\nRa 1 4 2k\nRb 4 8 1k\n.ends DIV\n");
    const SimulationOutcome o = Run(c, {});
    ASSERT_EQ(o.status, RunStatus::Done) << o.message;
    EXPECT_NEAR(Trace(o.results, "V(MID)")->values.at(0), 3, 1e-9);
}

TEST_F(SimulationRun, OddNetNamesComeBackAsTheProjectNamesThem) {
    Circuit c;
    c.Part(kVoltageSource, u"V1", u"10", {"V+ (in)", "GND"});
    c.Part(kResistor, u"R1", u"1k", {"V+ (in)", "gnd"});
    c.Part(kResistor, u"R2", u"1k", {"gnd", "GND"});
    const SimulationOutcome o = Run(c, {});
    ASSERT_EQ(o.status, RunStatus::Done) << o.message;
    ASSERT_NE(Trace(o.results, "V(V+ (in))"), nullptr);
    EXPECT_NEAR(Trace(o.results, "V(V+ (in))")->values.at(0), 10, 1e-9);
    ASSERT_NE(Trace(o.results, "V(gnd)"), nullptr);
    EXPECT_NEAR(Trace(o.results, "V(gnd)")->values.at(0), 5, 1e-9);
}

// ngspice names its sweep "time" or "frequency" and takes a node "temper" for the temperature
// (and crashes): nets of those names, in any case, come back with their voltages all the same.
TEST_F(SimulationRun, NetsNamedAsNgspicesOwnVectorsComeBack) {
    Circuit c;
    c.Part(kVoltageSource, u"V1", u"12", {"time", "GND"});
    c.Part(kResistor, u"R1", u"1k", {"time", "Frequency"});
    c.Part(kResistor, u"R2", u"1k", {"Frequency", "TEMPER"});
    c.Part(kResistor, u"R3", u"1k", {"TEMPER", "TIME"});
    c.Part(kResistor, u"R4", u"1k", {"TIME", "GND"});
    const SimulationSetup setups[] = {{}, {Analysis::Transient, 1e-6, 1e-5, 20, 1, 1e6}};
    for (const SimulationSetup& setup : setups) {
        const SimulationOutcome o = Run(c, setup);
        ASSERT_EQ(o.status, RunStatus::Done) << o.message;
        const std::pair<const char*, double> expected[] = {
            {"V(time)", 12}, {"V(Frequency)", 9}, {"V(TEMPER)", 6}, {"V(TIME)", 3}};
        for (const auto& [name, volts] : expected) {
            const SignalTrace* t = Trace(o.results, name);
            ASSERT_NE(t, nullptr) << name;
            ASSERT_FALSE(t->values.empty()) << name;
            EXPECT_NEAR(t->values.back(), volts, 1e-9) << name;
        }
    }
}

TEST_F(SimulationRun, FailuresQuoteNgspice) {
    struct Case {
        const char* what;
        const char* model;  // the IC's own subcircuit
        const char* says;   // in the message
    };
    const Case cases[] = {
        {"a model it cannot find", ".subckt BAD 1 2 3 4 5 6 7 8\nD1 1 8 NOSUCH\n.ends",
         "can't find model 'nosuch'"},
        {"a subcircuit it cannot find", ".subckt BAD 1 2 3 4 5 6 7 8\nX1 1 8 NOWHERE\n.ends",
         "nowhere"},
        {"a node with no path to ground",
         ".subckt BAD 1 2 3 4 5 6 7 8\nR1 1 8 1k\nC1 2 3 1u\n.ends", "singular matrix"},
    };
    for (const Case& k : cases) {
        Circuit c;
        c.Part(kVoltageSource, u"V1", u"5", {"IN", "GND"});
        const uint32_t u1 = c.Part(kIc8, u"U1", u"", {"IN", "A", "B", "C", "D", "E", "F", "GND"});
        c.Model(u1, k.model);
        const SimulationOutcome o = Run(c, {});
        EXPECT_EQ(o.status, RunStatus::Failed) << k.what << ": " << o.message;
        EXPECT_EQ(o.message.rfind("The simulation failed: ngspice: ", 0), 0u) << o.message;
        EXPECT_NE(platform::AsciiLower(o.message).find(k.says), std::string::npos)
            << k.what << ": " << o.message;
        EXPECT_TRUE(o.results.traces.empty());
    }
}

// ngspice names the deck's nodes and branches; the message names the project's nets and parts.
TEST_F(SimulationRun, FailuresNameTheProjectsNetsAndComponents) {
    struct Case {
        const char* what;
        std::function<void(Circuit&)> build;
        const char* says;
    };
    const Case cases[] = {
        {"two sources in parallel",
         [](Circuit& c) {
             c.Part(kVoltageSource, u"V1", u"5", {"IN", "GND"});
             c.Part(kVoltageSource, u"B1", u"3", {"IN", "GND"});  // element VB1
             c.Part(kResistor, u"R1", u"1k", {"IN", "GND"});
         },
         "singular matrix: check node the current of "},
        {"a net with no path to ground",
         [](Circuit& c) {
             c.Part(kVoltageSource, u"V1", u"5", {"IN", "GND"});
             c.Part(kResistor, u"R1", u"1k", {"IN", "GND"});
             c.Part(kCapacitor, u"C1", u"1u", {"sense-2", "sense 3"});
             c.Part(kResistor, u"R2", u"1k", {"sense 3", "GND"});
         },
         "singular matrix: check node sense-2"},
    };
    for (const Case& k : cases) {
        Circuit c;
        k.build(c);
        const SimulationOutcome o = Run(c, {});
        EXPECT_EQ(o.status, RunStatus::Failed) << k.what;
        EXPECT_NE(o.message.find(k.says), std::string::npos) << k.what << ": " << o.message;
        EXPECT_EQ(o.message.find("#branch"), std::string::npos) << o.message;
        EXPECT_EQ(o.message.find("sense_"), std::string::npos) << o.message;
    }
}

// A transient that takes ngspice far longer than any test waits.
Circuit LongRun() {
    return LowPass(u"SIN(0 1 1Meg)", u"1k", u"1n");
}
constexpr SimulationSetup kLongSetup{Analysis::Transient, 1e-6, 1, 20, 1, 1e6};

// ngspice takes many more time steps than the step asked for on a fast sine, so its results
// outgrow what the step lets one expect: the run is stopped at the results limit and fails,
// saying why, rather than showing the first part of the time as all of it.
TEST_F(SimulationRun, ResultsCutShortAtTheLimitFail) {
    Circuit c = LongRun();
    SimulationRequest request;
    // About 76,000 points, a quarter of a second's work before the first byte is written.
    request.setup = {Analysis::Transient, 1e-5, 1e-2, 20, 1, 1e6};
    request.resultsLimitBytes = 300 << 10;
    const SimulationOutcome o = RunSimulation(c.project(), request, cancel_);
    EXPECT_EQ(o.status, RunStatus::Failed);
    EXPECT_EQ(o.message.rfind("The simulation failed: ngspice was stopped at the limit of 300 KiB "
                              "of results a run may write; simulate fewer points (it ends after ",
                              0),
              0u)
        << o.message;
    EXPECT_TRUE(o.results.traces.empty());
    EXPECT_TRUE(o.results.x.empty());
    // Results that cannot fit even as the step expects them are refused before the run.
    request.resultsLimitBytes = 16 << 10;
    const SimulationOutcome refused = RunSimulation(c.project(), request, cancel_);
    EXPECT_EQ(refused.status, RunStatus::Refused);
    EXPECT_EQ(refused.problems,
              std::vector<std::string>{
                  "the results would take at least 31 KiB, more than the 16 KiB a run may write: "
                  "simulate fewer points (a larger step, a shorter time, fewer points per decade "
                  "or a narrower range)"});
}

TEST_F(SimulationRun, CancelEndsTheRunningSimulator) {
    Circuit c = LongRun();
    std::vector<std::string> progress;
    std::thread canceller([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        cancel_ = true;
    });
    const auto start = std::chrono::steady_clock::now();
    SimulationRequest request;
    request.setup = kLongSetup;
    const SimulationOutcome o = RunSimulation(
        c.project(), request, cancel_, [&](std::string_view p) { progress.emplace_back(p); });
    const auto took = std::chrono::steady_clock::now() - start;
    canceller.join();
    EXPECT_EQ(o.status, RunStatus::Cancelled) << o.message;
    EXPECT_EQ(o.message, "The simulation was cancelled.");
    EXPECT_LT(took, std::chrono::seconds(5));
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress[0], "Simulating: 0 s");
}

TEST_F(SimulationRun, TimeLimitEndsTheRunningSimulator) {
    Circuit c = LongRun();
    const auto start = std::chrono::steady_clock::now();
    const SimulationOutcome o = Run(c, kLongSetup, 0.5);
    EXPECT_EQ(o.status, RunStatus::TimedOut) << o.message;
    EXPECT_EQ(o.message, "The simulation was stopped after its time limit of 0.5 s.");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// Whether a process is gone (or a zombie no one has reaped yet).
bool Gone(pid_t pid) {
    if (::kill(pid, 0) != 0) {
        return true;
    }
    const std::string stat = ReadText("/proc/" + std::to_string(pid) + "/stat");
    const size_t paren = stat.rfind(')');
    return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] == 'Z';
}

TEST_F(SimulationRun, CancelEndsWhatTheSimulatorStarted) {
    // A stand-in for the simulator that starts a program of its own and waits for it.
    TempDir bin;
    const std::string program = bin.File("fake-ngspice");
    const std::string pidFile = bin.File("child.pid");
    WriteText(program, "#!/bin/sh\nsleep 60 &\necho $! > '" + pidFile + "'\nwait\n");
    ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
    Circuit c = Divider(u"1", u"1k", u"1k");
    std::thread canceller([&] {
        for (int i = 0; i < 500 && ReadText(pidFile).empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        cancel_ = true;
    });
    SimulationRequest request;
    request.ngspice = program;
    const SimulationOutcome o = RunSimulation(c.project(), request, cancel_);
    canceller.join();
    EXPECT_EQ(o.status, RunStatus::Cancelled) << o.message;
    const pid_t child = pid_t(std::atoi(ReadText(pidFile).c_str()));
    ASSERT_GT(child, 0);
    bool gone = false;
    for (int i = 0; i < 500 && !gone; ++i) {
        gone = Gone(child);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(gone);
    if (!gone) {
        ::kill(child, SIGKILL);
    }
}

// The bound on what a run may write holds from the simulator's first instruction, not from a
// moment after it started: a stand-in reads its own limits as the first thing it does.
TEST_F(SimulationRun, TheResultsLimitHoldsFromTheStart) {
    TempDir bin;
    const std::string program = bin.File("limited-ngspice");
    const std::string seen = bin.File("limits");
    WriteText(program, "#!/bin/sh\ngrep 'Max file size' /proc/$$/limits > '" + seen + "'\n");
    ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
    Circuit c = Divider(u"1", u"1k", u"1k");
    SimulationRequest request;
    request.ngspice = program;
    request.resultsLimitBytes = 300 << 10;
    const SimulationOutcome o = RunSimulation(c.project(), request, cancel_);
    EXPECT_EQ(o.status, RunStatus::Failed) << o.message;
    const std::string limits = ReadText(seen);
    EXPECT_NE(limits.find(" 307200 "), std::string::npos) << limits;
    EXPECT_EQ(limits.find("unlimited"), std::string::npos) << limits;
}

TEST_F(SimulationRun, AProgramThatWritesNoResultsFails) {
    // A stand-in named by a path relative to the caller's folder, which the run's is not.
    TempDir bin;
    WriteText(bin.File("quiet-ngspice"), "#!/bin/sh\necho 'Circuit: * quiet'\n");
    ASSERT_EQ(::chmod(bin.File("quiet-ngspice").c_str(), 0755), 0);
    const std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(bin.path());
    Circuit c = Divider(u"1", u"1k", u"1k");
    SimulationRequest request;
    request.ngspice = "./quiet-ngspice";
    const SimulationOutcome o = RunSimulation(c.project(), request, cancel_);
    std::filesystem::current_path(here);
    EXPECT_EQ(o.status, RunStatus::Failed);
    EXPECT_EQ(o.message, "The simulation failed: ngspice wrote no results.");
}

TEST_F(SimulationRun, WithoutTheSimulatorSaysHowToInstallIt) {
    Circuit c = Divider(u"1", u"1k", u"1k");
    for (const std::string& program :
         {std::string("kestrine-no-such-simulator"), tmp_.File("missing/ngspice")}) {
        SimulationRequest request;
        request.ngspice = program;
        const SimulationOutcome o = RunSimulation(c.project(), request, cancel_);
        EXPECT_EQ(o.status, RunStatus::NoSimulator) << program;
        EXPECT_NE(o.message.find("ngspice is not installed. Install it with: sudo apt install "
                                 "ngspice"),
                  std::string::npos)
            << o.message;
    }
    std::string how;
    EXPECT_TRUE(SimulatorAvailable("ngspice", how));
    EXPECT_EQ(how, "");
    EXPECT_FALSE(SimulatorAvailable("kestrine-no-such-simulator", how));
    EXPECT_FALSE(SimulatorAvailable(tmp_.path(), how));  // a directory is no program
    const std::string saved = std::getenv("PATH");
    setenv("PATH", tmp_.path().c_str(), 1);
    EXPECT_FALSE(SimulatorAvailable("ngspice", how));
    setenv("PATH", saved.c_str(), 1);
    EXPECT_EQ(how, "ngspice is not installed. Install it with: sudo apt install ngspice");
}

TEST_F(SimulationRun, InvalidRequestsAreRefused) {
    Circuit c = Divider(u"1", u"1k", u"1k");
    SimulationRequest request;
    request.setup = {Analysis::Transient, 1e-3, 1e-6, 20, 1, 1e6};  // the step above the stop
    EXPECT_EQ(RunSimulation(c.project(), request, cancel_).status, RunStatus::Refused);
    request.setup = {};
    request.timeLimitSeconds = std::nan("");
    EXPECT_EQ(RunSimulation(c.project(), request, cancel_).status, RunStatus::Refused);
}

}  // namespace
}  // namespace kes
