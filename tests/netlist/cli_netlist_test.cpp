// kestrine-cli netlist run as scripts run it.
#include <gtest/gtest.h>

#include "document/atomic_save.h"
#include "support/fixtures.h"
#include "symbols/symbol_catalog.h"

namespace kes {
namespace {

using namespace kes::test;

// A project file with a source, a resistor to ground and, when asked, an IC that SPICE cannot
// simulate.
struct ProjectFile : TempDir {
    std::string path = File("p.kschm");
    explicit ProjectFile(bool withIc = false) {
        auto p = NewProject();
        // V1's upper pin joins R1's lower pin through wire 4; R1's upper pin reaches GND at (0,4)
        // through wires 5 to 7, so the page has two nets.
        Append(*p, Component(1, 1, 0, 0, kVoltageSource, u"V1", u"5", 1));  // (0,-4), (0,4)
        Append(*p, Component(2, 1, 4, -8, kResistor, u"R1", u"1k", 1));     // (4,-12), (4,-4)
        Append(*p, Component(3, 1, 0, 8, kGnd, u"GND1"));                   // (0,4)
        Append(*p, Wire(4, 1, 0, -4, 4, -4));
        Append(*p, Wire(5, 1, 4, -12, 8, -12));
        Append(*p, Wire(6, 1, 8, -12, 8, 4));
        Append(*p, Wire(7, 1, 8, 4, 0, 4));
        if (withIc) {
            // U1 sits at (40,0), away from every wire, so each of its pins ends up alone on a net.
            Append(*p, Component(8, 1, 40, 0, kIc8, u"U1", u"NE555"));
        }
        char16_t m[512];
        // The save's message goes into m, of at most 512 characters; a failed save fails the test
        // that built the fixture.
        EXPECT_TRUE(SaveProjectAtomically(Wide(path).c_str(), *p, m, 512));
    }
};

// The extension picks the format, in either letter case, and --format overrides it in any
// position: b.cir holds JSON.
TEST(CliNetlist, WritesTheFormatOfTheExtensionOrOfFormat) {
    ProjectFile f;
    struct Case {
        std::string args;  // after FILE
        std::string file;
        std::string begins;
    };
    const Case cases[] = {
        {"--output " + f.File("a.cir"), f.File("a.cir"), "* SPICE netlist written by Kestrine\n"},
        {"--output " + f.File("a.net"), f.File("a.net"), "GND "},
        {"--output " + f.File("a.json"), f.File("a.json"), "{\"nets\": ["},
        {"--output " + f.File("a.sqlite3"), f.File("a.sqlite3"),
         std::string("SQLite format 3\0", 16)},
        {"--output " + f.File("a.DB"), f.File("a.DB"), std::string("SQLite format 3\0", 16)},
        {"--output " + f.File("a.txt") + " --format spice", f.File("a.txt"), "* SPICE"},
        {"--format JSON --output " + f.File("b.cir"), f.File("b.cir"), "{\"nets\": ["},
    };
    for (const Case& c : cases) {
        const ProgramResult r = Cli("netlist " + f.path + " " + c.args);
        EXPECT_EQ(r.code, 0) << c.args << r.err;
        EXPECT_EQ(r.err, "") << c.args;
        // Only the start of each file is compared, enough to tell the format: SQLite's 16-byte
        // header ends in a NUL, hence the explicit length.
        EXPECT_EQ(ReadText(c.file).substr(0, c.begins.size()), c.begins) << c.args;
    }
    // Standard output, for a pipe.
    const ProgramResult out = Cli("netlist " + f.path + " --output - --format pcb");
    EXPECT_EQ(out.code, 0);
    // Unlabeled nets get a name from one of their pins, as N-R1-2, and pins are listed in sorted
    // order.
    EXPECT_EQ(out.out, "GND R1-1 V1-2\nN-R1-2 R1-2 V1-1\n");
}

TEST(CliNetlist, NamesWhatSpiceLeavesOutAndExitsOne) {
    ProjectFile f(true);
    // The exit code is 1 for a netlist with an element left out, yet the file is still written.
    const ProgramResult r = Cli("netlist " + f.path + " --output " + f.File("a.cir"));
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err,
              "kestrine-cli: U1 left out of the SPICE netlist: the symbol \"IC (8-pin)\" has no "
              "SPICE element and no model was given\n");
    // The rest is written all the same, and the other formats carry the IC.
    EXPECT_NE(ReadText(f.File("a.cir")).find("\nR1 "), std::string::npos);
    const ProgramResult pcb = Cli("netlist " + f.path + " --output " + f.File("a.net"));
    EXPECT_EQ(pcb.code, 0) << pcb.err;
    // Pin 8 is found as the last entry on its line, which shows U1 reached the PCB netlist.
    EXPECT_NE(ReadText(f.File("a.net")).find(" U1-8\n"), std::string::npos);
}

TEST(CliNetlist, RefusalsAndWrongCalls) {
    ProjectFile f;
    const std::string file = "netlist " + f.path;
    // Each call lacks a file, lacks an output, has an unknown option or format, or has an
    // extension that names no format; all of these exit with 2 and print the usage.
    const std::vector<std::string> wrongCalls = {
        file,
        file + " --output",
        file + " --output a.cir --bad x",
        file + " --output a.cir --format spicy",
        file + " --output a.txt",
        "netlist",
    };
    for (const std::string& args : wrongCalls) {
        const ProgramResult r = Cli(args);
        EXPECT_EQ(r.code, 2) << args;
        EXPECT_NE(r.err.find("usage: kestrine-cli"), std::string::npos) << args;
    }
    const std::vector<uint8_t> before = ReadBytes(f.path);
    struct Case {
        std::string args;
        std::string err;
    };
    // Only the prefix is compared, since the operating system's reason after the colon differs
    // from case to case.
    const Case cases[] = {
        {"netlist " + f.File("none.kschm") + " --output " + f.File("a.cir"),
         "kestrine-cli: cannot read " + f.File("none.kschm") + ": No such file or directory\n"},
        {"netlist " + f.path + " --output " + f.path + " --format json",
         "kestrine-cli: cannot write " + f.path + ": "},
        {"netlist " + f.path + " --output " + f.File("no/dir.cir"),
         "kestrine-cli: cannot write " + f.File("no/dir.cir") + ": "},
    };
    for (const Case& c : cases) {
        const ProgramResult r = Cli(c.args);
        EXPECT_EQ(r.code, 1) << c.args;
        EXPECT_EQ(r.err.substr(0, c.err.size()), c.err) << r.err;
    }
    // Even with the project itself named as output, its bytes stay the same and the directory
    // holds no other file.
    EXPECT_EQ(ReadBytes(f.path), before);
    EXPECT_EQ(f.Names(), std::vector<std::string>{"p.kschm"});
}

}  // namespace
}  // namespace kes
