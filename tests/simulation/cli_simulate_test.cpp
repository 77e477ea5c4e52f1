// kestrine-cli simulate run as scripts run it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "document/atomic_save.h"
#include "sim_fixtures.h"
#include "simulation/ngspice.h"
#include "support/fixtures.h"
#include "symbols/symbol_catalog.h"

namespace kes {
namespace {

using namespace kes::test;

struct ProjectFile : TempDir {
    std::string path = File("p.kschm");
    explicit ProjectFile(Circuit circuit) {
        char16_t m[512];
        EXPECT_TRUE(SaveProjectAtomically(Wide(path).c_str(), circuit.project(), m, 512));
    }
};

TEST(CliSimulate, PrintsTheOperatingPoint) {
    ProjectFile f(Divider(u"10", u"1k", u"4k"));
    const ProgramResult r = Cli("simulate " + f.path);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "IN 10\nOUT 8\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(Cli("simulate " + f.path + " --op").out, "IN 10\nOUT 8\n");
}

TEST(CliSimulate, PrintsWhatNgspiceSaysOfTheModels) {
    Circuit c = Divider(u"10", u"1k", u"4k");
    const uint32_t d1 = c.Part(kDiode, u"D1", u"", {"OUT", "GND"});
    c.Model(d1, ".model DX D(IS=1e-14 BETA=2)");
    ProjectFile f(std::move(c));
    const ProgramResult r = Cli("simulate " + f.path);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "kestrine-cli: " + f.path +
                         ": warning: D1: model DX: unrecognized parameter (beta) - ignored\n");
    EXPECT_EQ(r.out.rfind("IN 10\nOUT ", 0), 0u) << r.out;
}

TEST(CliSimulate, WritesTracesAsCsvOrJson) {
    Circuit c = LowPass(u"PULSE(0 1 0 1n 1n 1 2) AC 1", u"1k", u"1u");
    c.Setup({Analysis::AcSweep, 1e-6, 1e-3, 10, 10, 100e3});  // the saved setup
    ProjectFile f(std::move(c));
    // Without an analysis the saved one runs.
    ProgramResult r = Cli("simulate " + f.path + " --output " + f.File("ac.csv"));
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string ac = ReadText(f.File("ac.csv"));
    EXPECT_EQ(ac.substr(0, ac.find("\r\n")),
              "frequency,VdB(IN),Vphase(IN),VdB(OUT),Vphase(OUT),IdB(V1),Iphase(V1)");
    EXPECT_EQ(std::count(ac.begin(), ac.end(), '\n'), 1 + 41);  // 4 decades of 10, both ends
    EXPECT_EQ(ac.substr(ac.find('\n') + 1, 5), "10,0,");

    // Engineering notation on the command line.
    r = Cli("simulate " + f.path + " --tran 10u 2m --output " + f.File("t.json"));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(ReadText(f.File("t.json")).rfind("{\"analysis\": \"transient\",\n \"x\": [0, ", 0),
              0u);
    // Standard output takes CSV.
    r = Cli("simulate " + f.path + " --tran 100u 1m");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out.rfind("time,V(IN),V(OUT),I(V1)\r\n0,", 0), 0u) << r.out.substr(0, 100);
}

// The SPICE netlist of `kestrine-cli netlist` (and Create Netlist) is the circuit a simulation
// runs: the deck is that netlist with the analysis and the control block before its ".end".
TEST(CliNetlist, SpiceIsTheCircuitTheSimulationRuns) {
    Circuit c;
    c.Part(kVoltageSource, u"V1", u"5", {"IN", "GND"});
    c.Part(kResistor, u"R1", u"1k", {"IN", "A"});
    const uint32_t d1 = c.Part(kDiode, u"D1", u"", {"A", "GND"});
    const uint32_t d2 = c.Part(kDiode, u"D2", u"", {"A", "GND"});
    const uint32_t d3 = c.Part(kLed, u"D3", u"", {"A", "GND"});
    const uint32_t u1 = c.Part(kIc8, u"U1", u"", {"A", "GND", "B", "C", "D", "E", "F", "G"});
    c.Model(d1, ".model DSLOW D(IS=1e-9 N=2)");
    c.Model(d2, ".model DSLOW D(IS=2e-9)");   // the same name for another model
    c.Model(d3, ".model KES_D D(IS=1e-20)");  // the name of the writer's own model
    c.Model(u1, ".subckt CHIP 1 2 3 4 5 6 7 8\nR1 1 8 1Meg\n.ends CHIP");
    const ngspice::Deck deck = ngspice::BuildDeck(c.project(), {});
    ASSERT_TRUE(deck.problems.empty()) << deck.problems[0];
    ProjectFile f(std::move(c));
    const ProgramResult r = Cli("netlist " + f.path + " --output " + f.File("n.cir"));
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string netlist = ReadText(f.File("n.cir"));
    ASSERT_TRUE(netlist.ends_with("\n.end\n")) << netlist;
    EXPECT_EQ(deck.text.substr(0, netlist.size() - 5), netlist.substr(0, netlist.size() - 5));
    EXPECT_EQ(deck.text.substr(netlist.size() - 5, 4), ".op\n") << deck.text;
    for (const char* line : {"D1 A 0 DSLOW", "D2 A 0 DSLOW_2", "D3 A 0 U_KES_D",
                             ".model DSLOW_2 D(IS=2e-9)", "XU1 A 0 B C D E F G CHIP"}) {
        EXPECT_NE(netlist.find(std::string("\n") + line + "\n"), std::string::npos) << line;
    }

    // A refused model text leaves its component out of the netlist, as it stops a simulation.
    Circuit hostile;
    hostile.Part(kVoltageSource, u"V1", u"5", {"IN", "GND"});
    const uint32_t d = hostile.Part(kDiode, u"D1", u"", {"IN", "GND"});
    hostile.Model(d, ".model DX D\n.control\nshell touch /tmp/owned\n.endc");
    ProjectFile g(std::move(hostile));
    const ProgramResult refused = Cli("netlist " + g.path + " --output " + g.File("n.cir"));
    EXPECT_EQ(refused.code, 1);
    EXPECT_NE(refused.err.find("D1 left out of the SPICE netlist: its model text is refused: "),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(ReadText(g.File("n.cir")).find("shell"), std::string::npos);
}

TEST(CliSimulate, RefusalsAndFailuresExitOneAndKeepTheOldOutput) {
    Circuit noGround;
    noGround.Part(kVoltageSource, u"V1", u"5", {"A", "B"});
    noGround.Part(kResistor, u"R1", u"1k", {"A", "B"});
    ProjectFile f(std::move(noGround));
    const std::string old = "old,results\n1,2\n";
    WriteText(f.File("out.csv"), old);
    ProgramResult r = Cli("simulate " + f.path + " --output " + f.File("out.csv"));
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("error: the project has no ground net (GND), which a simulation needs\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(ReadText(f.File("out.csv")), old);
    EXPECT_EQ(f.Names(), (std::vector<std::string>{"out.csv", "p.kschm"}));

    // Results larger than a run may write: refused before ngspice starts.
    Circuit chain;  // 14 nets, the source and the time: 16 values a point
    chain.Part(kVoltageSource, u"V1", u"1", {"N0", "GND"});
    for (int i = 1; i <= 14; ++i) {
        chain.Part(kResistor, Wide("R" + std::to_string(i)), u"1k",
                   {"N" + std::to_string(i - 1), i == 14 ? "GND" : "N" + std::to_string(i)});
    }
    ProjectFile big(std::move(chain));
    WriteText(big.File("out.csv"), old);
    r = Cli("simulate " + big.path + " --tran 1n 10m --output " + big.File("out.csv"));
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("error: the results would take at least 1221 MiB, more than the 512 MiB "
                         "a run may write"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(ReadText(big.File("out.csv")), old);

    // ngspice's own failure.
    Circuit bad;
    bad.Part(kVoltageSource, u"V1", u"5", {"IN", "GND"});
    const uint32_t u1 = bad.Part(kIc8, u"U1", u"", {"IN", "A", "B", "C", "D", "E", "F", "GND"});
    bad.Model(u1, ".subckt BAD 1 2 3 4 5 6 7 8\nD1 1 8 NOSUCH\n.ends");
    ProjectFile g(std::move(bad));
    WriteText(g.File("out.csv"), old);
    r = Cli("simulate " + g.path + " --output " + g.File("out.csv"));
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("The simulation failed: ngspice: "), std::string::npos) << r.err;
    EXPECT_EQ(ReadText(g.File("out.csv")), old);

    // No simulator on the PATH.
    ProjectFile h(Divider(u"1", u"1k", u"1k"));
    r = RunCommand("PATH=" + h.path + " " + BinDir() + "/kestrine-cli simulate " + h.path);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("ngspice is not installed. Install it with: sudo apt install ngspice"),
              std::string::npos)
        << r.err;
    // A file that is no project.
    WriteText(h.File("x.kschm"), "not a project");
    EXPECT_EQ(Cli("simulate " + h.File("x.kschm")).code, 1);
    // The project file is never the output.
    r = Cli("simulate " + h.path + " --output " + h.path);
    EXPECT_EQ(r.code, 2) << r.err;  // not a .csv or .json name
}

// What a traced run did: each line of strace's output "PID syscall(...) = ...".
struct TracedCall {
    std::string pid, call, path;  // path: the first quoted argument
    bool unnamed = false;         // a file with no name (O_TMPFILE), which no other can open
};
std::vector<TracedCall> ReadTrace(const std::string& text) {
    std::vector<TracedCall> calls;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t blank = line.find(' ');
        const size_t callAt = line.find_first_not_of(' ', blank);
        const size_t paren = line.find('(');
        const size_t quote = line.find('"');
        if (blank == std::string::npos || paren == std::string::npos || paren < blank ||
            quote == std::string::npos) {
            continue;  // "<... resumed>", exits, signals
        }
        const size_t close = line.find('"', quote + 1);
        calls.push_back({line.substr(0, blank), line.substr(callAt, paren - callAt),
                         line.substr(quote + 1, close - quote - 1),
                         line.find("O_TMPFILE") != std::string::npos});
    }
    return calls;
}

// A project's model texts carry lines ngspice would run as commands ("*#" comments, before,
// inside and after a subcircuit, indented or not), and a start-up file lies in the home: traced,
// the whole run starts no program but ngspice, and ngspice opens no file but its own
// installation's and those of its run folder.
TEST(CliSimulate, HostileModelTextsRunNothingAndReadNothing) {
    if (RunCommand("command -v strace").code != 0) {
        GTEST_SKIP() << "strace is not installed (scripts/setup.sh installs it)";
    }
    TempDir t;
    // Paths from ngspice's folder (which it reads in lower case): TMPDIR is t/tmp.
    const std::string touch = "shell touch ../../ran-", canary = "../../canary.cir";
    Circuit c;
    c.Part(kVoltageSource, u"V1", u"5", {"IN", "GND"});
    c.Part(kResistor, u"R1", u"1k", {"IN", "A"});
    const uint32_t d1 = c.Part(kDiode, u"D1", u"", {"A", "GND"});
    const uint32_t u1 =
        c.Part(kIc8, u"U1", u"", {"IN", "N2", "N3", "MID", "N5", "N6", "N7", "GND"});
    c.Model(d1, "*# " + touch + "d1\n.model DHOST D(IS=1e-14\n  *# " + touch +
                    "d2\n+ N=1)\n\t*#source " + canary + "\n");
    c.Model(u1, "   *#" + touch + "u1\n.subckt HOST 1 2 3 4 5 6 7 8\n*# " + touch +
                    "u2\nRa 1 4 2k\n\t *# source " + canary + "\nRb 4 8 1k\n.ends HOST\n *# " +
                    touch + "u3\n*#" + touch + "u4");
    WriteText(t.File("canary.cir"), "* a file a project must not make ngspice read\n.control\n" +
                                        touch + "canary\n.endc\n");
    std::filesystem::create_directories(t.File("home"));
    std::filesystem::create_directories(t.File("tmp"));
    WriteText(t.File("home/.spiceinit"), touch + "home\n");
    const std::string project = t.File("p.kschm");
    char16_t m[512];
    ASSERT_TRUE(SaveProjectAtomically(Wide(project).c_str(), c.project(), m, 512));

    // A leak check cannot run under a tracer; a sanitized build would abort at the end.
    const ProgramResult r =
        RunCommand("cd " + t.path() + " && HOME=" + t.File("home") + " TMPDIR=" + t.File("tmp") +
                   " ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\"" +
                   " strace -f -e trace=execve,openat -o " + t.File("trace") + " " + BinDir() +
                   "/kestrine-cli simulate " + project);
    EXPECT_EQ(r.code, 0) << r.err;  // the models without their comments simulate
    EXPECT_NE(r.out.find("\nMID 1.66666"), std::string::npos) << r.out;
    const std::vector<TracedCall> calls = ReadTrace(ReadText(t.File("trace")));
    ASSERT_FALSE(calls.empty());
    const std::string cli = calls[0].pid;
    const std::string runFolder = t.File("tmp/kestrine-sim-");
    bool ranNgspice = false, readDeck = false;
    for (const TracedCall& call : calls) {
        if (call.call == "execve") {
            const std::string program = call.path.substr(call.path.rfind('/') + 1);
            EXPECT_TRUE(program == "kestrine-cli" || program == "ngspice") << call.path;
            ranNgspice = ranNgspice || program == "ngspice";
        } else if (call.pid != cli) {
            const std::string& p = call.path;
            const bool own = p.starts_with(runFolder) ||
                             (!p.starts_with("/") && p.find("..") == std::string::npos);
            const bool system = p.starts_with("/usr/") || p.starts_with("/lib") ||
                                p.starts_with("/etc/") || p.starts_with("/proc/") ||
                                p.starts_with("/sys/") || p.starts_with("/dev/");
            EXPECT_TRUE(own || system || call.unnamed) << call.call << " " << p;
            readDeck = readDeck || p == "deck.cir";
        }
    }
    EXPECT_TRUE(ranNgspice);
    EXPECT_TRUE(readDeck);
    EXPECT_EQ(t.Names(),
              (std::vector<std::string>{"canary.cir", "home", "p.kschm", "tmp", "trace"}));
}

TEST(CliSimulate, WrongCalls) {
    ProjectFile f(Divider(u"1", u"1k", u"1k"));
    const std::string file = "simulate " + f.path;
    const std::vector<std::string> calls = {"",
                                            " --op --op",
                                            " --op --tran 1u 1m",
                                            " --tran",
                                            " --tran 1u",
                                            " --tran 1x 1m",
                                            " --tran 1m 1u",
                                            " --tran 1V 1m",
                                            " --ac 10 1 ",
                                            " --ac ten 1 1Meg",
                                            " --ac 0 1 1Meg",
                                            " --ac 10001 1 1Meg",
                                            " --ac 10 1Meg 1",
                                            " --ac 10 1s 1Meg",
                                            " --output",
                                            " --output " + f.File("out.txt"),
                                            " --frobnicate"};
    for (const std::string& args : calls) {
        const ProgramResult r = Cli(args.empty() ? "simulate" : file + args);
        EXPECT_EQ(r.code, 2) << args;
        EXPECT_NE(r.err.find("usage: kestrine-cli"), std::string::npos) << args;
        EXPECT_EQ(r.out, "") << args;
    }
    EXPECT_EQ(f.Names(), std::vector<std::string>{"p.kschm"});
}

}  // namespace
}  // namespace kes
