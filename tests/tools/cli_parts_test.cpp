// kestrine-cli parts run as a program, as scripts run it, on both backends.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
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

Outcome Cli(const std::string& args) {
    return RunCommand(BinDir() + "/kestrine-cli " + args);
}

class KestrineCliParts : public ::testing::TestWithParam<Backend> {};
INSTANTIATE_TEST_SUITE_P(Backends, KestrineCliParts, ::testing::ValuesIn(kBothBackends),
                         [](const auto& info) { return BackendName(info.param); });

TEST_P(KestrineCliParts, ImportStatsExportAndRefusals) {
    TempDir dir;
    const TestHome forged(GetParam()), bareHome(GetParam());
    const std::string home = forged.path(), bare = bareHome.path();
    ASSERT_EQ(RunCommand(BinDir() + "/schemaforge " + home).code, 0);
    WriteText(dir.File("a.csv"),
              "manufacturer_part_number,manufacturer,total_pin_count\nLM358,TI,8\nX,TI,eight\n");
    Outcome r = Cli("parts import " + dir.File("a.csv") + " --home " + home);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "import job 1: 1 accepted, 1 rejected, 0 duplicates\n");
    EXPECT_NE(r.err.find("a.csv: line 3: total_pin_count is not a whole number"), std::string::npos)
        << r.err;
    r = Cli("parts stats --home " + home);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out.rfind("parts              1\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("import job 1 "), std::string::npos);
    r = Cli("parts stats --home " + home + " --json");
    EXPECT_NE(r.out.find("\"parts\": 1,"), std::string::npos) << r.out;
    ASSERT_EQ(Cli("parts export " + dir.File("out.csv") + " --home " + home).code, 0);
    EXPECT_NE(ReadText(dir.File("out.csv")).find("\r\nLM358,TI,,,,,unknown,,8,"),
              std::string::npos);

    struct Case {
        std::string args;
        int code;
        const char* says;
    };
    const Case cases[] = {
        {"parts stats --home " + bare, 1, "run \"schemaforge"},
        {"parts import " + dir.File("none.csv") + " --home " + home, 1, "cannot read"},
        {"parts import " + dir.File("out.csv") + " --home " + dir.File("missing"), 1,
         "cannot open the parts database"},
        {"parts frobnicate", 2, "import, export or stats"},
        {"parts import", 2, "give the CSV file"},
        {"parts stats --dry-run --home " + home, 2, "unknown option"},
    };
    for (const Case& c : cases) {
        Outcome o = Cli(c.args);
        EXPECT_EQ(o.code, c.code) << c.args;
        EXPECT_NE(o.err.find(c.says), std::string::npos) << c.args << ": " << o.err;
    }
}

struct CountingList : PartsListPort {
    void BeginRows() override { rows.Clear(); }
    PartsRows& Rows() override { return rows; }
    bool TakesMoreRows() const override { return true; }
    void EndRows() override {}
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

    PartsDb editors[2]{};
    for (PartsDb& db : editors)
        ASSERT_TRUE(PartsDb_Open(&db, home.path().c_str())) << PartsDb_LastError(&db);
    std::atomic<bool> done{false};
    Outcome imported{};
    std::thread import([&] {
        imported = Cli("parts import " + dir.File("big.csv") + " --home " + home.path());
        done = true;
    });
    std::set<std::string> seen;
    int searches = 0;
    bool finished = false;
    while (!finished) {
        finished = done;  // one more round after the import has ended
        for (PartsDb& db : editors) {
            CountingList list;
            SearchParts(&db, list, u"p");
            seen.insert(list.status);
            ++searches;
        }
    }
    import.join();
    EXPECT_EQ(imported.code, 0) << imported.err;
    std::set<std::string> allowed{"0 parts found", std::to_string(kParts) + " parts found"};
    if (GetParam() == Backend::File)
        allowed.insert("Database error: database is locked");
    for (const std::string& status : seen)
        EXPECT_TRUE(allowed.count(status)) << status << " in " << searches << " searches";
    EXPECT_TRUE(seen.count(std::to_string(kParts) + " parts found"));
    for (PartsDb& db : editors)
        PartsDb_Close(&db);
}

}  // namespace
}  // namespace kes
