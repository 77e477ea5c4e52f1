// kestrine-cli erc run as scripts and CI run it.
#include <gtest/gtest.h>

#include "document/atomic_save.h"
#include "support/fixtures.h"
#include "symbols/symbol_catalog.h"

namespace kes {
namespace {

using namespace kes::test;

// A project file of a source and a resistor to ground, with what a case adds.
struct ProjectFile : TempDir {
    // The path comes from this object's TempDir, so each ProjectFile writes its own p.kschm.
    std::string path = File("p.kschm");
    explicit ProjectFile(std::vector<SchematicObject> more = {}) {
        auto p = NewProject();
        Append(*p, Component(1, 1, 0, 0, kVoltageSource, u"V1", u"5"));
        Append(*p, Component(2, 1, 0, 8, kResistor, u"R1", u"1k"));
        Append(*p, Wire(3, 1, -4, 0, -4, 8));
        Append(*p, Wire(4, 1, 4, 0, 4, 8));
        Append(*p, Component(5, 1, 4, 12, kGnd, u"GND1"));
        for (const SchematicObject& o : more) {
            Append(*p, o);
        }
        // m has room for a 512-unit message from the save. EXPECT_TRUE reports a failed save
        // without stopping the test.
        char16_t m[512];
        EXPECT_TRUE(SaveProjectAtomically(Wide(path).c_str(), *p, m, 512));
    }
};

// Warnings and notes alone still exit 0, and an error finding gives 1. Each finding is printed as
// a line on standard output, and standard error stays empty.
TEST(CliErc, ExitCodesFollowTheWorstSeverity) {
    struct Case {
        const char* name;
        std::vector<SchematicObject> more;
        int code;
        std::string out;
    };
    const Case cases[] = {
        {"clean", {}, 0, ""},
        {"a warning alone",
         {Wire(20, 1, -4, 8, -10, 8)},
         0,
         "Schematic Page 1:-10,8: warning: dangling-wire: a wire end meets no pin, wire, junction "
         "or label\n"},
        {"a note alone",
         {Component(20, 1, 0, 16, kResistor, u"R2", u""), Wire(21, 1, -4, 8, -4, 16),
          Wire(22, 1, 4, 8, 4, 16)},
         0,
         "Schematic Page 1:0,16: info: value-unreadable: R2 has no value\n"},
        {"an error",
         {Component(20, 1, 20, 0, kResistor, u"R3", u"1k")},
         1,
         "Schematic Page 1:16,0: error: unconnected-pin: R3 pin 1 is not connected\n"
         "Schematic Page 1:24,0: error: unconnected-pin: R3 pin 2 is not connected\n"},
    };
    for (const Case& k : cases) {
        ProjectFile f(k.more);
        const ProgramResult r = Cli("erc " + f.path);
        // r.err is appended so a wrong exit code shows what the program complained about.
        EXPECT_EQ(r.code, k.code) << k.name << r.err;
        EXPECT_EQ(r.out, k.out) << k.name;
        EXPECT_EQ(r.err, "") << k.name;
    }
}

TEST(CliErc, JsonListsTheFindings) {
    ProjectFile f({Component(20, 1, 20, 0, kResistor, u"R3", u"1k")});
    // With --json the same two findings come as a JSON array, one object per line, and an error
    // still exits 1.
    const ProgramResult r = Cli("erc " + f.path + " --json");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(
        r.out,
        "[\n  {\"code\": \"unconnected-pin\", \"severity\": \"error\", \"message\": \"R3 pin 1 "
        "is not connected\", \"page\": \"Schematic Page 1\", \"pageId\": 1, \"x\": 16, "
        "\"y\": 0, \"objects\": [20]},\n  {\"code\": \"unconnected-pin\", \"severity\": "
        "\"error\", \"message\": \"R3 pin 2 is not connected\", \"page\": \"Schematic Page "
        "1\", \"pageId\": 1, \"x\": 24, \"y\": 0, \"objects\": [20]}\n]\n");
    ProjectFile clean;
    // A project with no findings prints an empty array and exits 0.
    const ProgramResult c = Cli("erc " + clean.path + " --json");
    EXPECT_EQ(c.code, 0);
    EXPECT_EQ(c.out, "[]\n");
}

// A file that is not a project, or that is missing, exits 1 with a message on standard error only.
// A wrong command line exits 2 with usage on standard error.
TEST(CliErc, ARefusedFileGivesOneAndAWrongCallTwo) {
    TempDir dir;
    WriteText(dir.File("bad.kschm"), "not a project");
    const ProgramResult bad = Cli("erc " + dir.File("bad.kschm"));
    EXPECT_EQ(bad.code, 1);
    EXPECT_EQ(bad.out, "");
    EXPECT_NE(bad.err, "");
    EXPECT_EQ(Cli("erc " + dir.File("missing.kschm")).code, 1);

    ProjectFile f;
    // A missing path, an unknown option, a repeated --json and an extra argument each count as a
    // wrong call.
    for (const std::string& args :
         std::vector<std::string>{"erc", "erc " + f.path + " --xml",
                                  "erc " + f.path + " --json --json", "erc " + f.path + " extra"}) {
        const ProgramResult r = Cli(args);
        EXPECT_EQ(r.code, 2) << args;
        EXPECT_NE(r.err.find("usage:"), std::string::npos) << args;
        EXPECT_EQ(r.out, "") << args;
    }
}

}  // namespace
}  // namespace kes
