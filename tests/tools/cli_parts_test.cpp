// kestrine-cli parts run as a program, as scripts run it, on both backends.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <thread>

#include "document/atomic_save.h"
#include "partsdb/parts_browser.h"
#include "support/backends.h"
#include "support/fixtures.h"

namespace kes {
namespace {

using namespace kes::test;

using Outcome = ProgramResult;

class KestrineCliParts : public ::testing::TestWithParam<Backend> {};
INSTANTIATE_TEST_SUITE_P(Backends, KestrineCliParts, ::testing::ValuesIn(kBothBackends),
                         [](const auto& info) { return BackendName(info.param); });

// Imports one good row and one rejected row, checks the stats text and JSON and the export, then
// runs a table of refusals: runtime failures exit 1 and bad command lines exit 2.
TEST_P(KestrineCliParts, ImportStatsExportAndRefusals) {
    TempDir dir;
    // Only `forged` gets a database from schemaforge; `bare` stays without one, so the first
    // refusal below can expect the advice to run schemaforge.
    const TestHome forged(GetParam()), bareHome(GetParam());
    const std::string home = forged.path(), bare = bareHome.path();
    // ASSERT rather than EXPECT, because every later command needs the database schemaforge
    // creates.
    ASSERT_EQ(RunCommand(BinDir() + "/schemaforge " + home).code, 0);
    WriteText(dir.File("a.csv"),
              "manufacturer_part_number,manufacturer,total_pin_count\nLM358,TI,8\nX,TI,eight\n");
    Outcome r = Cli("parts import " + dir.File("a.csv") + " --home " + home);
    EXPECT_EQ(r.code, 0) << r.err;
    // In a fresh home the first import is job 1.
    EXPECT_EQ(r.out, "import job 1: 1 accepted, 1 rejected, 0 duplicates\n");
    EXPECT_NE(r.err.find("a.csv: line 3: total_pin_count is not a whole number"), std::string::npos)
        << r.err;
    r = Cli("parts stats --home " + home);
    EXPECT_EQ(r.code, 0);
    // rfind with position 0 returns 0 only when the text starts with the given line, so this is a
    // prefix check.
    EXPECT_EQ(r.out.rfind("parts              1\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("import job 1 "), std::string::npos);
    r = Cli("parts stats --home " + home + " --json");
    EXPECT_NE(r.out.find("\"parts\": 1,"), std::string::npos) << r.out;
    ASSERT_EQ(Cli("parts export " + dir.File("out.csv") + " --home " + home).code, 0);
    // The exported row is LM358,TI, then empty columns, then "unknown" and a pin count of 8; the
    // leading "\r\n" shows that the line before it ends in CRLF.
    EXPECT_NE(ReadText(dir.File("out.csv")).find("\r\nLM358,TI,,,,,unknown,,8,"),
              std::string::npos);

    struct Case {
        std::string args;
        int code;
        const char* says;
    };
    // Exit code 1 covers conditions found at run time (no database, an unreadable CSV, a missing
    // home); exit code 2 covers command lines the program cannot parse.
    const Case cases[] = {
        {"parts stats --home " + bare, 1, "run \"schemaforge"},
        {"parts import " + dir.File("none.csv") + " --home " + home, 1, "cannot read"},
        {"parts import " + dir.File("out.csv") + " --home " + dir.File("missing"), 1,
         "cannot open the parts database"},
        {"parts frobnicate", 2, "import, export, stats, find or optimize"},
        {"parts import", 2, "give the CSV file"},
        {"parts stats --dry-run --home " + home, 2, "unknown option"},
    };
    for (const Case& c : cases) {
        Outcome o = Cli(c.args);
        EXPECT_EQ(o.code, c.code) << c.args;
        // Only a fragment of each message is matched, so the wording around it may change.
        EXPECT_NE(o.err.find(c.says), std::string::npos) << c.args << ": " << o.err;
    }
}

// Collects the rows and the status text of a search; TakesMoreRows always returns true, and the
// test reads only `status`.
struct CountingList : PartsListPort {
    void BeginRows() override { rows.Clear(); }
    PartsRows& Rows() override { return rows; }
    bool TakesMoreRows() const override { return true; }
    void EndRows() override {}
    // The status arrives as UTF-16 and is narrowed so it can be compared with std::string values.
    void SetStatus(std::u16string_view text) override { status = Narrow(text); }
    PartsRows rows;
    std::string status;
};

// Two editors search while an import runs in another process: each search sees the whole
// import or none of it. A reader of the file may also be told that the file is locked while the
// import commits; the server never turns a reader away.
TEST_P(KestrineCliParts, ReadersSeeAWholeImportOrNone) {
    TempDir dir;
    const TestHome home(GetParam());
    ASSERT_EQ(RunCommand(BinDir() + "/schemaforge " + home.path()).code, 0);
    constexpr int kParts = 20000;
    std::string csv = "manufacturer_part_number,manufacturer,total_pin_count\n";
    for (int i = 0; i < kParts; ++i)
        csv += "P" + std::to_string(i) + ",Maker " + std::to_string(i % 7) + ",8\n";
    WriteText(dir.File("big.csv"), csv);

    // Both connections are open before the import starts, as two running editors would be.
    PartsDb editors[2]{};
    for (PartsDb& db : editors)
        ASSERT_TRUE(PartsDb_Open(&db, home.path().c_str())) << PartsDb_LastError(&db);
    std::atomic<bool> done{false};
    Outcome imported{};
    // The import runs as a separate process, started from a thread, so the main thread can search
    // while it runs.
    std::thread import([&] {
        imported = Cli("parts import " + dir.File("big.csv") + " --home " + home.path());
        // `done` is atomic because the import thread writes it and the search loop reads it.
        done = true;
    });
    std::set<std::string> seen;
    int searches = 0;
    bool finished = false;
    while (!finished) {
        // `done` is read before the round, so when it is first seen true one whole round still
        // runs after the import has ended; this is what makes the check on the full count below
        // reliable.
        finished = done;  // one more round after the import has ended
        for (PartsDb& db : editors) {
            CountingList list;
            SearchParts(&db, list, u"p");
            // The set keeps each distinct status once, however many searches return it.
            seen.insert(list.status);
            ++searches;
        }
    }
    import.join();
    EXPECT_EQ(imported.code, 0) << imported.err;
    // A partial count such as "7000 parts found" is outside this set, so it would fail the check
    // below.
    std::set<std::string> allowed{"0 parts found", std::to_string(kParts) + " parts found"};
    // Only the file backend may report a lock; with the server backend that message counts as a
    // failure.
    if (GetParam() == Backend::File)
        allowed.insert("Database error: database is locked");
    for (const std::string& status : seen)
        EXPECT_TRUE(allowed.count(status)) << status << " in " << searches << " searches";
    // The full count must appear at least once, which the extra round after the import guarantees.
    EXPECT_TRUE(seen.count(std::to_string(kParts) + " parts found"));
    for (PartsDb& db : editors)
        PartsDb_Close(&db);
}

// Four imports of one file started at once, as four scripts would: they take turns, number their
// jobs 1 to 4, and the file's parts are stored once.
TEST_P(KestrineCliParts, ImportsStartedTogetherTakeTurns) {
    TempDir dir;
    const TestHome forged(GetParam());
    const std::string home = forged.path();
    ASSERT_EQ(RunCommand(BinDir() + "/schemaforge " + home).code, 0);
    constexpr int kParts = 2000;
    std::string csv = "manufacturer_part_number,manufacturer\n";
    for (int i = 0; i < kParts; ++i)
        csv += "P" + std::to_string(i) + ",TI\n";
    WriteText(dir.File("same.csv"), csv);
    // Each thread writes only its own element of `outcomes`, and the joins finish before any
    // element is read.
    std::array<Outcome, 4> outcomes{};
    std::vector<std::thread> imports;
    for (Outcome& outcome : outcomes)
        imports.emplace_back(
            [&] { outcome = Cli("parts import " + dir.File("same.csv") + " --home " + home); });
    for (std::thread& import : imports)
        import.join();
    std::set<std::string> lines;
    for (const Outcome& outcome : outcomes) {
        EXPECT_EQ(outcome.code, 0) << outcome.err;
        // The four outputs go into a set. Equality with the four expected lines means the job
        // numbers are 1 to 4 with none repeated, and only one job stored the parts.
        lines.insert(outcome.out);
    }
    const std::string all = "2000 accepted, 0 rejected, 0 duplicates\n";
    const std::string none = "0 accepted, 0 rejected, 2000 duplicates\n";
    std::set<std::string> expected;
    for (int job = 1; job <= 4; ++job)
        expected.insert("import job " + std::to_string(job) + ": " + (job == 1 ? all : none));
    // Which process comes first is open; the first job stores the parts.
    EXPECT_EQ(lines, expected);
    const Outcome stats = Cli("parts stats --home " + home);
    // 2000 rather than 8000 shows that the three later jobs counted the rows as duplicates and
    // stored nothing.
    EXPECT_EQ(stats.out.rfind("parts              2000\n", 0), 0u) << stats.out;
}

// The home the package ships is never written: an import is refused with the way to a home of
// one's own, whether the home is named or found; reading, a dry run and the export still work.
TEST_P(KestrineCliParts, ThePackagedHomeIsNeverWritten) {
    TempDir dir;
    const TestHome forged(GetParam());
    const std::string home = forged.path();
    ASSERT_EQ(RunCommand(BinDir() + "/schemaforge " + home).code, 0);
    WriteText(dir.File("a.csv"), "manufacturer_part_number,manufacturer\nLM358,TI\n");
    WriteText(dir.File("b.csv"), "manufacturer_part_number,manufacturer\nNE555,TI\n");
    // This import runs before the marker exists, so the home holds one part from here on.
    ASSERT_EQ(Cli("parts import " + dir.File("a.csv") + " --home " + home).code, 0);
    // The empty PACKAGED file marks the home as the packaged one.
    WriteText(home + "/PACKAGED", "");
    // The first call names the home with --home; the second finds it through KESTRINE_ISQL_HOME
    // and runs the program directly.
    for (const std::string& call : {"parts import " + dir.File("b.csv") + " --home " + home,
                                    "KESTRINE_ISQL_HOME=" + home + " " + BinDir() +
                                        "/kestrine-cli parts import " + dir.File("b.csv")}) {
        // Commands that start with "parts" go through Cli; the other string is already a complete
        // shell command.
        const Outcome r = call.starts_with("parts") ? Cli(call) : RunCommand(call);
        EXPECT_EQ(r.code, 1) << call;
        // The refusal must carry each step of making one's own home, not only the reason.
        for (const char* says :
             {"is the parts database the package ships", "mkdir -p ~/parts && schemaforge ~/parts",
              "parts import /opt/kestrine/share/kestrine/kestrine-starter.csv "
              "--home ~/parts",
              "KESTRINE_ISQL_HOME=~/parts"})
            EXPECT_NE(r.err.find(says), std::string::npos) << says << " in " << r.err;
    }
    // Still one part, so the refused import wrote nothing.
    EXPECT_EQ(Cli("parts stats --home " + home).out.rfind("parts              1\n", 0), 0u);
    const Outcome dry = Cli("parts import " + dir.File("b.csv") + " --home " + home + " --dry-run");
    EXPECT_EQ(dry.code, 0) << dry.err;
    // The dry run counts NE555 as accepted but prints no job number, because no job is recorded.
    EXPECT_EQ(dry.out, "dry run, nothing written: 1 accepted, 0 rejected, 0 duplicates\n");
    EXPECT_NE(Cli("parts export - --home " + home).out.find("\r\nLM358,TI,"), std::string::npos);
}

// The export never replaces a file of the home's database, nor makes one, and reports what it
// cannot write; "-" is standard output.
TEST_P(KestrineCliParts, TheExportNeverReplacesTheDatabase) {
    const TestHome forged(GetParam());
    const std::string home = forged.path();
    ASSERT_EQ(RunCommand(BinDir() + "/schemaforge " + home).code, 0);
    // A snapshot of the home's file names, compared once the refused exports have run.
    const std::vector<std::string> before = forged.Names();
    // Only the file backend has a default.sqlite3 to compare byte for byte; the server backend
    // uses an empty vector.
    const std::vector<uint8_t> database =
        GetParam() == Backend::File ? ReadBytes(home + "/default.sqlite3") : std::vector<uint8_t>{};
    // The database file and the three side-file names SQLite uses beside it.
    for (const char* name : {"default.sqlite3", "default.sqlite3-journal", "default.sqlite3-wal",
                             "default.sqlite3-shm"}) {
        const Outcome r = Cli("parts export " + home + "/" + name + " --home " + home);
        EXPECT_EQ(r.code, 1) << name;
        EXPECT_NE(r.err.find("cannot write " + home + "/" + name + ": it is"), std::string::npos)
            << r.err;
    }
    // The same names as before: no side file was created and none was replaced.
    EXPECT_EQ(forged.Names(), before);
    if (GetParam() == Backend::File) {
        EXPECT_EQ(ReadBytes(home + "/default.sqlite3"), database);
    }
    // /dev/full opens but fails every write with ENOSPC, so this shows that write errors are
    // checked and reported.
    const Outcome full = Cli("parts export /dev/full --home " + home);
    EXPECT_EQ(full.code, 1);
    EXPECT_NE(full.err.find("cannot write /dev/full: No space left on device"), std::string::npos)
        << full.err;
    const Outcome out = Cli("parts export - --home " + home);
    EXPECT_EQ(out.code, 0) << out.err;
    EXPECT_EQ(out.out.rfind("manufacturer_part_number,manufacturer,", 0), 0u);
}

// Options and the CSV come in any order; file names that cannot be shown as they are appear
// escaped, and standard input is a file too.
TEST_P(KestrineCliParts, ArgumentsNamesAndTruncation) {
    TempDir dir;
    const TestHome forged(GetParam());
    const std::string home = forged.path();
    ASSERT_EQ(RunCommand(BinDir() + "/schemaforge " + home).code, 0);
    const std::string csv = dir.File("a.csv");
    WriteText(csv, "manufacturer_part_number,manufacturer,part_description\nLM358,TI,\n" +
                       std::string("NE555,TI,") + std::string(300, 'd') + "\nX,,\n");
    struct Case {
        std::string args;
        int code;
        std::string says;
    };
    // These cases put the options before, between and after the CSV; "--home" given last has no
    // value; a source of 129 characters is one over the 128 limit.
    const Case cases[] = {
        {"parts import --home " + home, 2, "give the CSV file"},
        {"parts import " + csv + " " + csv + " --home " + home, 2, "give one CSV file"},
        {"parts import " + csv + " --home", 2, "--home needs a value"},
        {"parts import " + csv + " --source " + std::string(129, 's') + " --home " + home, 2,
         "the source name is longer than 128 characters"},
        {"parts import --home " + home + " --dry-run " + csv, 0,
         csv + ": line 3: part_description is longer than 255 characters"},
    };
    for (const Case& c : cases) {
        const Outcome o = Cli(c.args);
        EXPECT_EQ(o.code, c.code) << c.args << ": " << o.err;
        EXPECT_NE(o.err.find(c.says), std::string::npos) << c.args << ": " << o.err;
    }
    Outcome r = Cli("parts import --truncate --home " + home + " " + csv);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "import job 1: 2 accepted, 1 rejected, 0 duplicates, 1 truncated\n");
    // Standard error holds exactly these two lines, in the order of the CSV's lines.
    EXPECT_EQ(r.err, csv + ": line 3: part_description cut to 255 characters\n" + csv +
                         ": line 4: manufacturer is missing\n");

    // The file name holds the byte 0xFF and a newline.
    WriteText(dir.File("bad\xff\nname.csv"), "manufacturer_part_number,manufacturer\n1N4148,\n");
    // The shell glob bad*name.csv matches that file, so its raw name reaches the program without
    // quoting.
    r = Cli("parts import " + dir.File("bad*name.csv") + " --home " + home);
    EXPECT_EQ(r.code, 0) << r.err;
    // Both bytes are printed as escapes, \xFF and \n, so the message stays on one line.
    EXPECT_EQ(r.err, dir.File("bad\\xFF\\nname.csv") + ": line 2: manufacturer is missing\n");
    // "-" reads the CSV from standard input, and messages then name "standard input" in place of a
    // path.
    r = Cli("parts import - --home " + home + " <" + csv);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("standard input: line 3: part_description is longer"), std::string::npos);
    r = Cli("parts stats --home " + home);
    // Stats lists each job's source in parentheses: the escaped file name here, "(standard input)"
    // below.
    EXPECT_NE(r.out.find("(bad\\xFF\\nname.csv)\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("(standard input)\n"), std::string::npos) << r.out;
}

// parts find prints what Find Part lists, as text or JSON, the same before and after the search
// index is rebuilt; parts optimize can run any number of times.
TEST_P(KestrineCliParts, FindAndOptimize) {
    TempDir dir;
    const TestHome forged(GetParam());
    // The option text with its leading space, appended to each command.
    const std::string home = " --home " + forged.path();
    ASSERT_EQ(RunCommand(BinDir() + "/schemaforge " + forged.path()).code, 0);
    // The rows include a backslash, a doubled quote, an apostrophe and a non-ASCII first letter,
    // to test matching and escaping.
    WriteText(dir.File("a.csv"),
              "manufacturer_part_number,manufacturer,generic_name,package_code,total_pin_count\n"
              "LM358,TI,Dual op amp,SOIC-8,8\nlm358n,TI,Dual op amp,DIP-8,8\n"
              "\"A\\B-7\",Acme,\"say \"\"hi\"\"\",,\nit's,Acme,Quote,,\n\u00c4bc,Acme,Umlaut,,\n");
    ASSERT_EQ(Cli("parts import " + dir.File("a.csv") + home).code, 0);
    const std::string header =
        "Part Number\tManufacturer\tName\tCategory ID\tPackage\tPins\tLifecycle\tReview\n";
    // "lm358" finds both LM358 and lm358n, so matching ignores ASCII case and does not need the
    // whole part number.
    const std::string lm358 =
        "LM358\tTI\tDual op amp\t\tSOIC-8\t8\tunknown\tunreviewed\n"
        "lm358n\tTI\tDual op amp\t\tDIP-8\t8\tunknown\tunreviewed\n";
    // The JSON escapes quotes and backslashes both in the echoed search text and in the part's
    // values.
    const std::string json =
        "{\"text\": \"say \\\"\", \"parts\": [{\"manufacturer_part_number\": \"A\\\\B-7\", "
        "\"manufacturer\": \"Acme\", \"generic_name\": \"say \\\"hi\\\"\", \"category_id\": \"\", "
        "\"package_code\": \"\", \"total_pin_count\": \"\", \"lifecycle_status\": \"unknown\", "
        "\"review_status\": \"unreviewed\"}], \"count\": 1}\n";
    // Round 0 searches the index as imported; round 1 repeats every case after `parts optimize`
    // and expects the same output.
    for (int round = 0; round < 2; ++round) {
        struct Case {
            std::string args, out;
        };
        const Case cases[] = {
            {"parts find lm358" + home, header + lm358 + "2 parts found\n"},
            {"parts find" + home + " 'say \"' --json", json},
            {"parts find \"\\\\' or 1=1 --\"" + home, header + "0 parts found\n"},
            {"parts find" + home + " -- -7",
             header + "A\\B-7\tAcme\tsay \"hi\"\t\t\t\tunknown\tunreviewed\n1 part found\n"},
            {"parts find \u00e4BC" + home, header + "0 parts found\n"},
            {"parts find \u00c4bc --json" + home,
             "{\"text\": \"\u00c4bc\", \"parts\": [{\"manufacturer_part_number\": \"\u00c4bc\", "
             "\"manufacturer\": \"Acme\", \"generic_name\": \"Umlaut\", \"category_id\": \"\", "
             "\"package_code\": \"\", \"total_pin_count\": \"\", \"lifecycle_status\": "
             "\"unknown\", "
             "\"review_status\": \"unreviewed\"}], \"count\": 1}\n"},
            {"parts find zzz --json" + home, "{\"text\": \"zzz\", \"parts\": [], \"count\": 0}\n"},
        };
        for (const Case& c : cases) {
            const Outcome o = Cli(c.args);
            EXPECT_EQ(o.code, 0) << c.args << ": " << o.err;
            EXPECT_EQ(o.out, c.out) << c.args << " in round " << round;
        }
        // An empty search text lists all five parts.
        const Outcome all = Cli("parts find ''" + home);
        EXPECT_NE(all.out.find("\n5 parts found\n"), std::string::npos) << all.out;
        const Outcome optimized = Cli("parts optimize" + home);
        EXPECT_EQ(optimized.code, 0) << optimized.err;
        EXPECT_EQ(optimized.out, "search index ready\n");
    }

    struct Refusal {
        std::string args;
        int code;
        const char* says;
    };
    const Refusal refusals[] = {
        {"parts find" + home, 2, "give the search text"},
        {"parts find a b" + home, 2, "give one search text"},
        {"parts find " + std::string(256, 'a') + home, 2, "too long or invalid"},
        {"parts find \"$(printf '\\377')\"" + home, 2, "not valid UTF-8"},
        {"parts find x --dry-run" + home, 2, "unknown option"},
        {"parts optimize --json" + home, 2, "unknown option"},
        {"parts find x --home " + dir.path(), 1, "holds no parts database"},
        {"parts optimize --home " + dir.path(), 1, "holds no parts database"},
    };
    for (const Refusal& r : refusals) {
        const Outcome o = Cli(r.args);
        EXPECT_EQ(o.code, r.code) << r.args;
        EXPECT_NE(o.err.find(r.says), std::string::npos) << r.args << ": " << o.err;
        // A refused command writes nothing to standard output, so scripts that read it get no
        // partial result.
        EXPECT_EQ(o.out, "") << r.args;
    }
    // The home the package ships is only read: found in, never optimized.
    WriteText(forged.File("PACKAGED"), "");
    // Optimize writes the index, so it is refused on the packaged home, while the search below
    // still works.
    const Outcome packaged = Cli("parts optimize" + home);
    EXPECT_EQ(packaged.code, 1);
    EXPECT_NE(packaged.err.find("is the parts database the package ships"), std::string::npos);
    EXPECT_EQ(Cli("parts find lm358" + home).out, header + lm358 + "2 parts found\n");
}

// A database that cannot be written is named as such, not the CSV; a dry run still reads it.
TEST(KestrineCliPartsFile, AReadOnlyDatabaseIsNamed) {
    // Root ignores the mode bits, so the refusal this test expects would not happen.
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes read-only files";
    TempDir dir, home;
    ASSERT_EQ(RunCommand(BinDir() + "/schemaforge " + home.path()).code, 0);
    WriteText(dir.File("a.csv"), "manufacturer_part_number,manufacturer\nLM358,TI\n");
    // Both the file and its directory are made read-only, so no journal can be created beside the
    // database either.
    ASSERT_EQ(chmod(home.File("default.sqlite3").c_str(), 0444), 0);
    ASSERT_EQ(chmod(home.path().c_str(), 0555), 0);
    const Outcome r = Cli("parts import " + dir.File("a.csv") + " --home " + home.path());
    const Outcome dry =
        Cli("parts import " + dir.File("a.csv") + " --home " + home.path() + " --dry-run");
    // Write permission is restored before any check, so the directory can be removed afterwards.
    chmod(home.path().c_str(), 0755);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("the parts database in " + home.path() + ": "), std::string::npos)
        << r.err;
    // The CSV path must not appear: the fault is the database's, not the CSV's.
    EXPECT_EQ(r.err.find(dir.File("a.csv")), std::string::npos) << r.err;
    // The dry run only reads, so it succeeds on the read-only database.
    EXPECT_EQ(dry.code, 0) << dry.err;
}

// A home that holds no database, or is no usable directory, is named with its reason; nothing is
// made there (only schemaforge creates a database).
TEST(KestrineCliPartsFile, UnusableHomesAreNamedAndLeftAlone) {
    TempDir dir;
    ASSERT_EQ(mkdir(dir.File("empty").c_str(), 0755), 0);
    WriteText(dir.File("file"), "x");
    // A link that points to itself, so resolving it fails with ELOOP.
    ASSERT_EQ(symlink("loop", dir.File("loop").c_str()), 0);
    struct Case {
        std::string home, reason;
    };
    const std::vector<Case> cases = {
        {dir.File("empty"), "holds no parts database"},
        {dir.File("missing"), dir.File("missing") + " does not exist"},
        {dir.File("file"), " is not a directory"},
        {dir.File("loop"), "too many levels of symbolic links"},
        {"/" + std::string(300, 'a'), "the path is too long"},
        {"''", "the name is empty"},
    };
    for (const Case& c : cases) {
        for (const std::string& command :
             {std::string("parts stats"), "parts export " + dir.File("o.csv"),
              "parts import " + dir.File("file")}) {
            const Outcome r = Cli(command + " --home " + c.home);
            EXPECT_EQ(r.code, 1) << command << " " << c.home;
            EXPECT_NE(r.err.find(c.reason), std::string::npos) << c.home << ": " << r.err;
            // "in : " would mean an empty home name was printed into the message.
            EXPECT_EQ(r.err.find("in : "), std::string::npos) << r.err;
        }
    }
    // Nothing was created in the empty home.
    EXPECT_TRUE(std::filesystem::is_empty(dir.File("empty")));
    // Neither the export target o.csv nor a "missing" directory was created.
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"empty", "file", "loop"}));
}

}  // namespace
}  // namespace kes
