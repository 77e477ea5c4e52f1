// kestrine-cli run as a program, as scripts run it.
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

struct Sample : TempDir {
    std::string path = File("s.kschm");
    Sample() {
        auto p = NewProject(2);
        SetText(p->pages[1].name, kPageNameUnits, u"Power \"A\"");
        Append(*p, Wire(1, 1, 0, 0, 5, 0));
        Append(*p, Component(2, 2, 3, 4, 7, u"R1", u"4k7 \u03a9", 1));
        Append(*p, Label(3, 2, -1, 9, u"VCC"));
        char16_t m[512];
        EXPECT_TRUE(SaveProjectAtomically(Wide(path).c_str(), *p, m, 512));
    }
};

TEST(KestrineCli, CheckAcceptsAndRefuses) {
    Sample s;
    Outcome ok = Cli("check " + s.path);
    EXPECT_EQ(ok.code, 0);
    EXPECT_EQ(ok.out, "ok\n");

    WriteBytes(s.File("bad.kschm"), {'K', 'S', 'C', 'H', 'M', 0, 9, 0});
    Outcome bad = Cli("check " + s.File("bad.kschm"));
    EXPECT_EQ(bad.code, 1);
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(
        bad.err,
        "Invalid, damaged, or unsupported project file. The current project was preserved.\n");

    Outcome missing = Cli("check " + s.File("none.kschm"));
    EXPECT_EQ(missing.code, 1);
    EXPECT_EQ(missing.err, "Cannot open project (system error 2: No such file or directory).\n");
}

TEST(KestrineCli, InfoPrintsEveryField) {
    Sample s;
    Outcome r = Cli("info " + s.path);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out,
              "version 3\n"
              "identifier a0a1a2a3a4a5a6a7a8a9aaabacadaeaf\n"
              "nextPageId 3\n"
              "nextObjectId 4\n"
              "pages 2\n"
              "  page 1 \"Schematic Page 1\"\n"
              "  page 2 \"Power \\\"A\\\"\"\n"
              "objects 3\n"
              "  object 1 page 1 Wire (0, 0)-(5, 0) symbol 0 rotation 0 reference \"\" value \"\"\n"
              "  object 2 page 2 Component (3, 4)-(3, 4) symbol 7 rotation 1 reference \"R1\" "
              "value \"4k7 \xce\xa9\"\n"
              "  object 3 page 2 Label (-1, 9)-(-1, 9) symbol 0 rotation 0 reference \"\" value "
              "\"VCC\"\n");
}

// Exit 0 means the output was written; the file is read once (a pipe is no project file).
TEST(KestrineCli, LostOutputAndPipes) {
    Sample s;
    for (const std::string& args : {"check " + s.path, "info " + s.path,
                                    "info " + s.path + " --json", std::string("--help")}) {
        Outcome full = Cli(args + " > /dev/full");
        EXPECT_EQ(full.code, 1) << args;
        EXPECT_NE(full.err.find("cannot write the output"), std::string::npos) << args;
    }
    Outcome piped =
        RunCommand("cat " + s.path + " | " + BinDir() + "/kestrine-cli info /dev/stdin");
    EXPECT_EQ(piped.code, 1);
    EXPECT_EQ(piped.out, "");
    EXPECT_EQ(piped.err, "Cannot open project (system error 22: Invalid argument).\n");
}

// A project of three pages, a resistor with its value on each.
struct ThreePages : TempDir {
    std::string path = File("three.kschm");
    ThreePages() {
        auto p = NewProject(3);
        for (uint32_t page = 1; page <= 3; ++page) {
            const std::u16string ref = u"R" + std::u16string(1, char16_t(u'0' + page));
            Append(*p, Component(page, page, 4, 4, 0, ref, u"470"));
            Append(*p, Wire(10 + page, page, 8, 4, 20, 4));
        }
        char16_t m[512];
        EXPECT_TRUE(SaveProjectAtomically(Wide(path).c_str(), *p, m, 512));
    }
};

TEST(KestrineCliExport, PdfOfEveryPageWithRealText) {
    ThreePages s;
    const std::string pdf = s.File("all.pdf");
    // No display is needed, whatever the environment says.
    Outcome r = RunCommand("env DISPLAY=:99 WAYLAND_DISPLAY=none QT_QPA_PLATFORM=xcb " + BinDir() +
                           "/kestrine-cli export " + s.path + " --output " + pdf);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(PdfInfo(pdf, "Pages"), "3");
    EXPECT_EQ(PdfInfo(pdf, "Page size").rfind("842 x 595 pts", 0), 0u) << "A4 across";
    const std::string text = RunCommand("pdftotext " + pdf + " -").out;
    for (const char* word : {"R1", "R2", "R3", "470"})
        EXPECT_NE(text.find(word), std::string::npos) << word;
    const std::string fonts = RunCommand("pdffonts " + pdf).out;
    EXPECT_NE(fonts.find("DejaVuSansMono"), std::string::npos) << fonts;
    EXPECT_NE(fonts.find(" yes "), std::string::npos) << "embedded";

    // Chosen pages in the order given, on other paper.
    const std::string two = s.File("two.pdf");
    ASSERT_EQ(Cli("export " + s.path + " --output " + two +
                  " --page 3 --page 1 --paper letter "
                  "--portrait")
                  .code,
              0);
    EXPECT_EQ(PdfInfo(two, "Pages"), "2");
    EXPECT_EQ(PdfInfo(two, "Page size").rfind("612 x 792 pts", 0), 0u);
    const std::string order = RunCommand("pdftotext " + two + " -").out;
    EXPECT_LT(order.find("R3"), order.find("R1"));
}

TEST(KestrineCliExport, SvgAndPng) {
    ThreePages s;
    const std::string svg = s.File("page.svg");
    ASSERT_EQ(Cli("export " + s.path + " --output " + svg + " --page 2").code, 0);
    EXPECT_EQ(RunCommand("xmllint --noout " + svg).code, 0);
    const std::string body = RunCommand("cat " + svg).out;
    EXPECT_NE(body.find(">R2</text>"), std::string::npos);
    EXPECT_EQ(body.find(">R1</text>"), std::string::npos) << "one page";

    const std::string png = s.File("page.data");
    ASSERT_EQ(Cli("export " + s.path + " --output " + png + " --format png --dpi 100").code, 0);
    const std::vector<unsigned char> bytes = ReadBytes(png);
    ASSERT_GT(bytes.size(), 24u);
    auto be32 = [&](size_t at) {
        return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 |
               uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
    };
    EXPECT_EQ(be32(16), 1169u) << "A4 across at 100 dots per inch";
    EXPECT_EQ(be32(20), 826u) << "595 points high";
}

TEST(KestrineCliExport, RefusalsLeaveNoFile) {
    ThreePages s;
    WriteBytes(s.File("bad.kschm"), {'K', 'S', 'C', 'H', 'M', 0, 9, 0});
    struct Case {
        std::string args;
        int code;
    };
    const Case cases[] = {
        {"export " + s.File("bad.kschm") + " --output " + s.File("o.pdf"), 1},
        {"export " + s.path + " --output " + s.File("o.pdf") + " --page 7", 1},
        {"export " + s.path + " --output " + s.File("no/such/dir/o.pdf"), 1},
        {"export " + s.path, 2},
        {"export " + s.path + " --output " + s.File("o.txt"), 2},
        {"export " + s.path + " --output " + s.File("o.pdf") + " --dpi 300", 2},
        {"export " + s.path + " --output " + s.File("o.png") + " --dpi 20", 2},
        {"export " + s.path + " --output " + s.File("o.svg") + " --page 1 --page 2", 2},
        {"export " + s.path + " --output " + s.File("o.pdf") + " --paper b5", 2},
    };
    for (const Case& c : cases) {
        Outcome r = Cli(c.args);
        EXPECT_EQ(r.code, c.code) << c.args;
        EXPECT_FALSE(r.err.empty()) << c.args;
    }
    EXPECT_EQ(s.Names(), (std::vector<std::string>{"bad.kschm", "three.kschm"}));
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

TEST(KestrineCli, InfoJson) {
    Sample s;
    Outcome r = Cli("info " + s.path + " --json");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(
        r.out,
        "{\"version\": 3, \"identifier\": \"a0a1a2a3a4a5a6a7a8a9aaabacadaeaf\", "
        "\"nextPageId\": 3, \"nextObjectId\": 4,\n"
        " \"pages\": [\n"
        "  {\"id\": 1, \"name\": \"Schematic Page 1\"},\n"
        "  {\"id\": 2, \"name\": \"Power \\\"A\\\"\"}],\n"
        " \"objects\": [\n"
        "  {\"id\": 1, \"pageId\": 1, \"kind\": 0, \"x1\": 0, \"y1\": 0, \"x2\": 5, \"y2\": 0, "
        "\"symbol\": 0, \"rotation\": 0, \"reference\": \"\", \"value\": \"\"},\n"
        "  {\"id\": 2, \"pageId\": 2, \"kind\": 2, \"x1\": 3, \"y1\": 4, \"x2\": 3, \"y2\": 4, "
        "\"symbol\": 7, \"rotation\": 1, \"reference\": \"R1\", \"value\": \"4k7 \xce\xa9\"},\n"
        "  {\"id\": 3, \"pageId\": 2, \"kind\": 3, \"x1\": -1, \"y1\": 9, \"x2\": -1, \"y2\": 9, "
        "\"symbol\": 0, \"rotation\": 0, \"reference\": \"\", \"value\": \"VCC\"}]}\n");
}

TEST(KestrineCli, Usage) {
    for (const char* args : {"", "check", "info", "check a b", "info a --xml", "frobnicate a",
                             "info a --json extra"}) {
        Outcome r = Cli(args);
        EXPECT_EQ(r.code, 2) << args;
        EXPECT_EQ(r.err.rfind("usage: kestrine-cli", 0), 0u) << args;
        EXPECT_EQ(r.out, "") << args;
    }
    Outcome help = Cli("--help");
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find("kestrine-cli check FILE"), std::string::npos);
}

}  // namespace
}  // namespace kes
