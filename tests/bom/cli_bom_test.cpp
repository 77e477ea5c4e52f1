// kestrine-cli bom run as scripts run it, and the formula guard of kestrine-cli parts export.
#include <gtest/gtest.h>

#include "document/atomic_save.h"
#include "document/extensions.h"
#include "document/part_link.h"
#include "support/fixtures.h"
#include "symbols/symbol_catalog.h"

namespace kes {
namespace {

using namespace kes::test;

// A project file with a linked nrnd op amp, two linked resistors and an unlinked capacitor.
struct ProjectFile : TempDir {
    std::string path = File("p.kschm");
    // This is appended to each command so the CLI reads the starter catalogue, unless a case names
    // its own home.
    std::string starter = " --home " + BinDir() + "/../isqldbhome";
    ProjectFile() {
        auto p = NewProject();
        Append(*p, Component(1, 1, 0, 0, kOpAmp, u"U1", u"LM741"));
        Append(*p, Component(2, 1, 20, 0, kResistor, u"R2", u"10k"));
        Append(*p, Component(3, 1, 40, 0, kResistor, u"R1", u"10k"));
        Append(*p, Component(4, 1, 60, 0, kCapacitor, u"C1", u"100n"));
        // GND1 has no value and no link, so it is neither listed nor warned about.
        Append(*p, Component(5, 1, 80, 0, kGnd, u"GND1"));
        for (auto [id, maker, number] : {std::tuple{1u, "Texas Instruments", "LM741CN"},
                                         std::tuple{2u, "Yageo", "RC0603FR-0710KL"},
                                         std::tuple{3u, "Yageo", "RC0603FR-0710KL"}})
            EXPECT_TRUE(FieldSet(*p, id, FieldTag::PartLink, EncodePartLink({maker, number})));
        char16_t m[512];
        // Every test reads the project back from this saved file, just as a script would run the
        // CLI on it.
        EXPECT_TRUE(SaveProjectAtomically(Wide(path).c_str(), *p, m, 512));
    }
};

TEST(CliBom, WritesTheBillAndWarnsOnStandardError) {
    ProjectFile f;
    const ProgramResult r = Cli("bom " + f.path + " --output " + f.File("bom.csv") + f.starter);
    EXPECT_EQ(r.code, 0) << r.err;
    // With --output naming a file, standard output stays empty. Warnings go to standard error in
    // bill order, C1 before U1, and the exit code is still 0.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "kestrine-cli: warning: C1: no part linked\n"
              "kestrine-cli: warning: U1: Texas Instruments LM741CN is nrnd (not recommended for "
              "new designs)\n");
    EXPECT_EQ(ReadText(f.File("bom.csv")),
              "Item,Quantity,References,Value,Symbol,Manufacturer,Part Number,Package,Lifecycle,"
              "Description\r\n"
              "1,1,C1,100n,Capacitor,,,,,\r\n"
              "2,1,U1,LM741,Op amp,Texas Instruments,LM741CN,DIP-8,nrnd,General purpose op amp\r\n"
              "3,2,\"R1, R2\",10k,Resistor,Yageo,RC0603FR-0710KL,0603,active,Resistor 10k 1% "
              "0603\r\n");

    // JSON by the extension or by --format; standard output for a pipe.
    for (const std::string& args :
         {" --output " + f.File("b.JSON"), " --format json --output " + f.File("b.txt")}) {
        // "b.JSON" gives JSON by its extension, case aside, and --format json overrides the ".txt"
        // name. The two files must match byte for byte.
        EXPECT_EQ(Cli("bom " + f.path + args + f.starter).code, 0) << args;
    }
    EXPECT_EQ(ReadText(f.File("b.JSON")).substr(0, 12), "{\"lines\": [\n");
    EXPECT_EQ(ReadText(f.File("b.txt")), ReadText(f.File("b.JSON")));
    // "-" as the output sends the bill to standard output, the same bytes as the CSV file written
    // above.
    const ProgramResult out = Cli("bom " + f.path + " --output - --format csv" + f.starter);
    EXPECT_EQ(out.code, 0);
    EXPECT_EQ(out.out, ReadText(f.File("bom.csv")));

    // Without a reachable database the bill is still written, its database columns empty.
    const ProgramResult bare =
        Cli("bom " + f.path + " --output " + f.File("bare.csv") + " --home " + f.File("nohome"));
    EXPECT_EQ(bare.code, 0) << bare.err;
    EXPECT_EQ(bare.err.rfind("kestrine-cli: warning: the parts database cannot be read (", 0), 0u)
        << bare.err;
    EXPECT_NE(ReadText(f.File("bare.csv"))
                  .find("\r\n3,2,\"R1, R2\",10k,Resistor,Yageo,RC0603FR-0710KL,,,\r\n"),
              std::string::npos);
}

TEST(CliBom, ExitCodes) {
    ProjectFile f;
    WriteText(f.File("old.csv"), "old bill\n");
    WriteText(f.File("bad.kschm"), "not a project");
    const std::vector<uint8_t> project = ReadBytes(f.path);
    // One invocation: its arguments, the expected exit code, and the start of standard error. An
    // empty err matches any error text.
    struct Case {
        std::string args;
        int code;
        std::string err;  // the start of standard error
    };
    // Exit code 2 is for argument errors. Exit code 1 is for a project that cannot be read or an
    // output that cannot be written.
    const Case cases[] = {
        {"bom " + f.path, 2, "kestrine-cli: --output OUT is required"},
        {"bom " + f.path + " --output", 2, "kestrine-cli: missing value"},
        {"bom " + f.path + " --output x.csv --format xlsx", 2, "kestrine-cli: --format is csv"},
        {"bom " + f.path + " --output x.csv --sort 1", 2, "kestrine-cli: unknown option: --sort"},
        {"bom " + f.path + " --output x.csv --home ''", 2, "kestrine-cli: --home names no"},
        {"bom " + f.File("bad.kschm") + " --output " + f.File("old.csv"), 1, ""},
        {"bom " + f.File("missing.kschm") + " --output " + f.File("old.csv"), 1, ""},
        // Never over the project itself; a directory or a missing folder cannot be written.
        {"bom " + f.path + " --output " + f.path, 1, "kestrine-cli: cannot write "},
        {"bom " + f.path + " --output " + f.path + "/../", 1, "kestrine-cli: cannot write "},
        {"bom " + f.path + " --output " + f.File("no/b.csv"), 1, "kestrine-cli: cannot write "},
    };
    for (const Case& c : cases) {
        // The starter home, unless the case names one.
        const bool home = c.args.find("--home") != std::string::npos;
        // Adding the starter home to a case that already has --home would give it twice, so it is
        // added only when the case names none.
        const ProgramResult r = Cli(c.args + (home ? "" : f.starter));
        EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.err;
        // rfind(x, 0) == 0 checks that err starts with x.
        EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << c.args << "\n" << r.err;
        EXPECT_EQ(r.out, "") << c.args;
    }
    // The two runs that could not read their project left the existing old.csv untouched.
    EXPECT_EQ(ReadText(f.File("old.csv")), "old bill\n");

    // Nor over a file of the parts database it reads.
    TempDir home;
    // schemaforge builds a fresh home; the database file it creates there is the output target
    // below.
    ASSERT_EQ(RunCommand(BinDir() + "/schemaforge " + home.path()).code, 0);
    const std::vector<uint8_t> database = ReadBytes(home.File("default.sqlite3"));
    // The bill must not replace the very database file it reads: the run exits 1, and the file and
    // the project keep their bytes.
    const ProgramResult r = Cli("bom " + f.path + " --output " + home.File("default.sqlite3") +
                                " --home " + home.path());
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err.rfind("kestrine-cli: cannot write " + home.File("default.sqlite3"), 0), 0u)
        << r.err;
    EXPECT_EQ(ReadBytes(home.File("default.sqlite3")), database);
    EXPECT_EQ(ReadBytes(f.path), project);
    // No bill file was left in the project folder by any of the cases.
    EXPECT_EQ(f.Names(), (std::vector<std::string>{"bad.kschm", "old.csv", "p.kschm"}));
}

// kestrine-cli parts export guards what a spreadsheet would run, and an import of its file gives
// back the same values.
TEST(CliPartsExport, FormulaCellsAreGuardedAndRoundTrip) {
    // There are two separate homes, so the round trip below imports the export into an empty
    // database.
    TempDir first, second;
    for (const TempDir* home : {&first, &second})
        ASSERT_EQ(RunCommand(BinDir() + "/schemaforge " + home->path()).code, 0);
    WriteText(first.File("in.csv"),
              "manufacturer_part_number,manufacturer,generic_name,package_code\n"
              "-P1,@Maker,=1+1,+SOT\nP2,TI,'=x,-\n");
    ASSERT_EQ(Cli("parts import " + first.File("in.csv") + " --home " + first.path()).code, 0);
    const ProgramResult out = Cli("parts export - --home " + first.path());
    ASSERT_EQ(out.code, 0) << out.err;
    EXPECT_NE(out.out.find("\r\n'-P1,'@Maker,'=1+1,"), std::string::npos) << out.out;
    // "'=x" appears with just one apostrophe in the export.
    EXPECT_NE(out.out.find("\r\nP2,TI,'=x,"), std::string::npos) << out.out;
    EXPECT_NE(out.out.find(",'-,"), std::string::npos) << out.out;
    EXPECT_NE(out.out.find(",'+SOT,"), std::string::npos) << out.out;
    WriteText(second.File("out.csv"), out.out);
    ASSERT_EQ(Cli("parts import " + second.File("out.csv") + " --home " + second.path()).code, 0);
    // Exporting the second home must give back exactly the first export, so the guard survives an
    // import and export.
    EXPECT_EQ(Cli("parts export - --home " + second.path()).out, out.out);
}

}  // namespace
}  // namespace kes
