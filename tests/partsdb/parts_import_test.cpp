#include "partsdb/parts_import.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "partsdb/parts_schema.h"
#include "support/backends.h"
#include "support/fixtures.h"

namespace kes {
namespace {

using namespace kes::test;

// A home with the full schema, opened through the adapter.
struct Home {
    TestHome dir;
    PartsDb db{};
    explicit Home(Backend backend) : dir(backend) {
        EXPECT_TRUE(PartsDb_Open(&db, dir.path().c_str()));
        std::vector<std::string> all = TableStatements();
        for (const auto& list : {IndexStatements(), InitialRowStatements()})
            all.insert(all.end(), list.begin(), list.end());
        for (const std::string& sql : all)
            EXPECT_TRUE(PartsDb_Execute(&db, sql.c_str())) << sql;
    }
    ~Home() { PartsDb_Close(&db); }
    // Every row of a table as text, for comparing states.
    std::string Dump(const char* table) {
        std::string out;
        PartsDb_Query(
            &db, (std::string("select * from ") + table + ";").c_str(),
            [](int n, const char* const*, const char* const* v, void* user) {
                for (int i = 0; i < n; ++i)
                    *static_cast<std::string*>(user) += std::string(v[i] ? v[i] : "<null>") + "|";
                *static_cast<std::string*>(user) += "\n";
                return 1;
            },
            &out);
        return out;
    }
    std::string DumpAll() {
        std::string out;
        for (const char* t : {"parts", "part_categories", "part_sources", "part_provenance",
                              "import_jobs", "import_staging", "id_sequences"})
            out += std::string(t) + ":\n" + Dump(t);
        return out;
    }
    ImportReport Import(const std::string& csv, bool dryRun = false) {
        ImportOptions options;
        options.source = "test";
        options.dryRun = dryRun;
        return ImportParts(db, csv, options);
    }
};

class PartsImport : public ::testing::TestWithParam<Backend> {};
INSTANTIATE_TEST_SUITE_P(Backends, PartsImport, ::testing::ValuesIn(kBothBackends),
                         [](const auto& info) { return BackendName(info.param); });

const std::string kHeader =
    "manufacturer_part_number,manufacturer,total_pin_count,lifecycle_status\n";

TEST_P(PartsImport, EachRuleAsARecord) {
    struct Case {
        std::string record;
        std::string status;  // accepted, rejected or duplicate
        std::string rule;    // part of the message
    };
    const Case cases[] = {
        {"LM358,Texas Instruments,8,active", "accepted", ""},
        {"\"BC547, \"\"B\"\"\",onsemi,3,Active", "accepted", ""},
        {"NE555,TI,8,", "accepted", ""},  // no lifecycle: unknown
        {",TI,8,active", "rejected", "manufacturer_part_number is missing"},
        {"X1,  ,8,active", "rejected", "manufacturer is missing"},
        {"X2,TI,8.5,active", "rejected", "total_pin_count is not a whole number"},
        {"X3,TI,1234567,active", "rejected", "at most 6 digits"},
        {"X4,TI,-8,active", "rejected", "whole number"},
        {"X5,TI,8,sold out", "rejected", "lifecycle_status is not one of"},
        {"X6,T\xff"
         "I,8,active",
         "rejected", "manufacturer is not valid UTF-8"},
        {std::string(129, 'M') + ",TI,8,active", "rejected", "longer than 128 characters"},
        {std::string(128, 'M') + ",TI,8,active", "accepted", ""},
        {"X7,TI,8", "rejected", "3 fields where the header has 4"},
        {" lm358 ,texas instruments,8,active", "duplicate", "exists already"},
        {"LM358,Texas Instruments ,8,nrnd", "duplicate", "exists already"},
    };
    Home home{GetParam()};
    std::string csv = kHeader;
    for (const Case& c : cases)
        csv += c.record + "\n";
    const ImportReport r = home.Import(csv);
    ASSERT_TRUE(r.ran) << r.error;
    EXPECT_EQ(r.accepted, 4);
    EXPECT_EQ(r.duplicates, 2);
    EXPECT_EQ(r.rejected, int(std::size(cases)) - 6);
    // Each refusal names its line (the header is line 1) and the rule.
    size_t refusal = 0;
    for (size_t i = 0; i < std::size(cases); ++i) {
        if (cases[i].status != "rejected")
            continue;
        ASSERT_LT(refusal, r.refusals.size());
        EXPECT_EQ(r.refusals[refusal].line, int(i) + 2) << cases[i].record;
        EXPECT_NE(r.refusals[refusal].message.find(cases[i].rule), std::string::npos)
            << cases[i].record << ": " << r.refusals[refusal].message;
        ++refusal;
    }
    // The staging holds every record with its status; the parts only the accepted ones.
    const std::string staging = home.Dump("import_staging");
    EXPECT_EQ(std::count(staging.begin(), staging.end(), '\n'), long(std::size(cases)));
    EXPECT_NE(staging.find("|duplicate|line 15: a part with this manufacturer"), std::string::npos);
    const std::string parts = home.Dump("parts");
    EXPECT_NE(parts.find("|BC547, \"B\"|onsemi|"), std::string::npos);
    EXPECT_NE(parts.find("|NE555|TI|<null>|<null>|<null>|<null>|unknown|"), std::string::npos);
    const std::string job = home.Dump("import_jobs");
    EXPECT_NE(job.find("|completed|4|9|2|"), std::string::npos) << job;
    const std::string provenance = home.Dump("part_provenance");
    EXPECT_EQ(std::count(provenance.begin(), provenance.end(), '\n'), 4) << "one per part";
}

TEST_P(PartsImport, ProvenanceCategoriesAndSequences) {
    Home home{GetParam()};
    const std::string csv =
        "manufacturer,manufacturer_part_number,category,source_record_id\r\n"
        "TI,LM358,Op amp,r-1\r\nTI,LM324,Op amp,r-2\r\nonsemi,1N4148,Diode,r-3\r\n";
    ASSERT_TRUE(home.Import("\xEF\xBB\xBF" + csv).ran);  // with a byte-order mark, CRLF
    EXPECT_NE(home.Dump("part_categories").find("|Op amp|"), std::string::npos);
    const std::string categories = home.Dump("part_categories");
    EXPECT_EQ(std::count(categories.begin(), categories.end(), '\n'), 2);
    const std::string provenance = home.Dump("part_provenance");
    EXPECT_EQ(std::count(provenance.begin(), provenance.end(), '\n'), 3);
    EXPECT_NE(provenance.find("|record|r-2|"), std::string::npos);
    EXPECT_NE(home.Dump("part_sources").find("|test|"), std::string::npos);
    EXPECT_NE(home.Dump("id_sequences").find("part|4|"), std::string::npos);
    // A second file from the same source keeps the one source row.
    ASSERT_TRUE(home.Import("manufacturer,manufacturer_part_number\nTI,TL072\n").ran);
    const std::string sources = home.Dump("part_sources");
    EXPECT_EQ(std::count(sources.begin(), sources.end(), '\n'), 1);
    EXPECT_NE(home.Dump("parts").find("4|TL072|TI|"), std::string::npos);
}

TEST_P(PartsImport, UnusableFilesChangeNothing) {
    Home home{GetParam()};
    const std::string before = home.DumpAll();
    struct Case {
        std::string csv;
        std::string error;
    };
    const Case cases[] = {
        {"", "no header row"},
        {"manufacturer_part_number,manufacturer,colour\nA,B,red\n", "unknown column \"colour\""},
        {"manufacturer_part_number\nA\n", "lacks the column \"manufacturer\""},
        {"manufacturer,manufacturer,manufacturer_part_number\n", "appears twice"},
        {kHeader + "A,B,1,active\n\"unterminated,B,1,active\n", "malformed CSV"},
        {kHeader + "A,\"B\"x,1,active\n", "malformed CSV"},
    };
    for (const Case& c : cases) {
        const ImportReport r = home.Import(c.csv);
        EXPECT_FALSE(r.ran) << c.csv;
        EXPECT_NE(r.error.find(c.error), std::string::npos) << c.csv << ": " << r.error;
        EXPECT_EQ(home.DumpAll(), before) << c.csv;
    }
    // 100,000 columns: refused by the first unknown name.
    std::string wide = "manufacturer_part_number,manufacturer";
    for (int i = 0; i < 100000; ++i)
        wide += ",c" + std::to_string(i);
    EXPECT_NE(home.Import(wide + "\n").error.find("unknown column \"c0\""), std::string::npos);
    EXPECT_EQ(home.DumpAll(), before);
}

TEST_P(PartsImport, HostileValuesAreOnlyValues) {
    Home home{GetParam()};
    using namespace std::string_literals;  // the NUL stays in the text
    const std::string csv =
        "manufacturer_part_number,manufacturer,generic_name\n"
        "\"x'); drop table parts; --\",TI,\"a;b\"\n"
        "\"/* c */ ' or 1=1\",TI,\"\"\"quoted\"\"\"\n"s +
        "\"NUL\0here\",TI,x\n"s + "BIG,TI," + std::string(10 * 1024 * 1024, 'z') + "\n";
    const ImportReport r = home.Import(csv);
    ASSERT_TRUE(r.ran) << r.error;
    EXPECT_EQ(r.accepted, 2);
    EXPECT_EQ(r.rejected, 2);
    const std::string parts = home.Dump("parts");
    EXPECT_NE(parts.find("|x'); drop table parts; --|TI|a;b|"), std::string::npos) << parts;
    EXPECT_NE(parts.find("|/* c */ ' or 1=1|TI|\"quoted\"|"), std::string::npos);
    EXPECT_NE(r.refusals[0].message.find("NUL"), std::string::npos);
    EXPECT_NE(r.refusals[1].message.find("longer than 128"), std::string::npos);
}

TEST_P(PartsImport, DryRunAndReimportAddNothing) {
    Home home{GetParam()};
    const std::string csv = kHeader + "LM358,TI,8,active\n1N4148,onsemi,2,active\n";
    const std::string before = home.DumpAll();
    const ImportReport dry = home.Import(csv, true);
    ASSERT_TRUE(dry.ran);
    EXPECT_EQ(dry.accepted, 2);
    EXPECT_EQ(home.DumpAll(), before) << "a dry run writes nothing";
    ASSERT_EQ(home.Import(csv).accepted, 2);
    const std::string parts = home.Dump("parts");
    const ImportReport again = home.Import(csv);
    EXPECT_EQ(again.accepted, 0);
    EXPECT_EQ(again.duplicates, 2);
    EXPECT_EQ(home.Dump("parts"), parts);
}

TEST_P(PartsImport, ExportImportRoundTrip) {
    Home first{GetParam()}, second{GetParam()};
    const std::string csv =
        "manufacturer_part_number,manufacturer,generic_name,category,revision,part_description,"
        "lifecycle_status,unit_count,total_pin_count,body_length_um,body_width_um,"
        "body_height_um,package_code,datasheet_url,source_record_id\n"
        "LM358,TI,Dual op amp,Op amp,A,\"two, amplifiers\",active,2,8,4900,3900,1750,SOIC-8,"
        "https://example.invalid/lm358.pdf,s-1\n"
        "\"R \"\"10k\"\"\",Yageo,,Resistor,,,eol,,2,,,,0603,,s-2\n";
    ASSERT_TRUE(first.Import(csv).ran);
    std::string exported, error;
    ASSERT_TRUE(ExportParts(first.db, exported, error)) << error;
    ASSERT_TRUE(second.Import(exported).ran);
    std::string again;
    ASSERT_TRUE(ExportParts(second.db, again, error));
    EXPECT_EQ(again, exported);
    EXPECT_EQ(second.Dump("parts"), first.Dump("parts"));
}

std::string SixHundredParts() {
    std::string csv = kHeader;
    for (int i = 0; i < 600; ++i)
        csv += "P" + std::to_string(i) + ",TI,1,active\n";
    return csv;
}

// Imports 600 parts with a fault at the second write of parts, after hundreds were written: the
// fault either refuses that write itself (returns true) or breaks something before it goes on.
using Fault = bool (*)();
Fault gFault;
int gFailAfter;
intptr_t (*gRealExec)(ISQL_OBJECT, const char*);
ImportReport ImportWithFault(Home& home, Fault fault) {
    gRealExec = Isql().Exec;
    gFault = fault;
    gFailAfter = 1;
    Isql().Exec = [](ISQL_OBJECT o, const char* sql) -> intptr_t {
        if (std::strncmp(sql, "insert into parts ", 18) == 0 && gFailAfter-- == 0 && gFault())
            return 0;
        return gRealExec(o, sql);
    };
    const ImportReport r = home.Import(SixHundredParts());
    Isql().Exec = gRealExec;
    return r;
}

// The engine refuses a write part-way through: every table is left as it was.
TEST_P(PartsImport, AFailurePartWayLeavesNothing) {
    Home home{GetParam()};
    const std::string before = home.DumpAll();
    const ImportReport r = ImportWithFault(home, [] { return true; });
    EXPECT_FALSE(r.ran);
    EXPECT_EQ(home.DumpAll(), before);
}

// The connection to the server is lost part-way: the server drops the open transaction, so
// nothing of the import is left, and the next import runs.
const TestHome* gDropHome;
TEST(PartsImportServer, ALostConnectionPartWayLeavesNothing) {
    Home home(Backend::Server);
    const std::string before = home.DumpAll();
    gDropHome = &home.dir;
    const ImportReport r = ImportWithFault(home, [] {
        DropServerConnections(*gDropHome);
        return false;
    });
    EXPECT_FALSE(r.ran);
    EXPECT_NE(r.error.find("connection to the database server was lost"), std::string::npos)
        << r.error;
    EXPECT_EQ(home.DumpAll(), before);
    const ImportReport again = home.Import(SixHundredParts());
    EXPECT_TRUE(again.ran) << again.error;
    EXPECT_EQ(again.accepted, 600);
}

}  // namespace
}  // namespace kes
