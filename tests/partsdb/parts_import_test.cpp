#include "partsdb/parts_import.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <latch>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <tuple>

#include "partsdb/part_keys.h"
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
        options.dryRun = dryRun;
        return Import(csv, options);
    }
    ImportReport Import(const std::string& csv, ImportOptions options) {
        if (options.source == ImportOptions{}.source)
            options.source = "test";
        return ImportParts(db, csv, options);
    }
    // The value of one column of every part, in part order.
    std::vector<std::string> Column(const char* column) {
        std::vector<std::string> out;
        PartsDb_Query(
            &db, (std::string("select ") + column + " from parts order by part_id;").c_str(),
            [](int, const char* const*, const char* const* v, void* user) {
                static_cast<std::vector<std::string>*>(user)->push_back(v[0] ? v[0] : "<null>");
                return 1;
            },
            &out);
        return out;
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
        EXPECT_EQ(r.fault, ImportFault::Input) << c.csv;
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

// Thousands of parts, more than the importer hands over at once, each twice in the file (the
// second time in other case): every accepted record has its part, provenance and staging row,
// the duplicate rule holds within the file and against the database, and values with the bulk
// copy's escapes are stored as they are.
TEST_P(PartsImport, ThousandsOfPartsKeepEveryRowAndRule) {
    Home home{GetParam()};
    constexpr int kParts = 5000;
    std::string csv = "manufacturer_part_number,manufacturer,generic_name\n";
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < kParts; ++i)
            csv += std::string(pass ? "bs\\n-" : "BS\\N-") + std::to_string(i) + "," +
                   (pass ? "ti" : "TI") + ",\"\\.\\t" + std::to_string(i) + "\"\n";
    const ImportReport dry = home.Import(csv, true);
    ASSERT_TRUE(dry.ran) << dry.error;
    EXPECT_EQ(dry.accepted, kParts);
    EXPECT_EQ(dry.duplicates, kParts);
    const ImportReport r = home.Import(csv);
    ASSERT_TRUE(r.ran) << r.error;
    EXPECT_EQ(r.accepted, kParts);
    EXPECT_EQ(r.duplicates, kParts);
    auto value = [&](const std::string& sql) {
        std::string out;
        PartsDb_Query(
            &home.db, sql.c_str(),
            [](int, const char* const*, const char* const* v, void* user) {
                *static_cast<std::string*>(user) = v[0] ? v[0] : "<null>";
                return 0;
            },
            &out);
        return out;
    };
    EXPECT_EQ(value("select count(*) from parts;"), std::to_string(kParts));
    EXPECT_EQ(value("select count(*) from import_staging;"), std::to_string(2 * kParts));
    EXPECT_EQ(value("select count(*) from import_staging where validation_status = 'duplicate';"),
              std::to_string(kParts));
    EXPECT_EQ(value("select count(*) from part_provenance v join parts p on p.part_id = "
                    "v.part_id;"),
              std::to_string(kParts));
    const std::vector<std::string> numbers = home.Column("manufacturer_part_number");
    const std::vector<std::string> names = home.Column("generic_name");
    ASSERT_EQ(numbers.size(), size_t(kParts));
    for (int i : {0, 2047, 2048, kParts - 1}) {
        EXPECT_EQ(numbers[size_t(i)], "BS\\N-" + std::to_string(i));
        EXPECT_EQ(names[size_t(i)], "\\.\\t" + std::to_string(i));
    }
    const ImportReport again = home.Import(csv);
    ASSERT_TRUE(again.ran) << again.error;
    EXPECT_EQ(again.accepted, 0);
    EXPECT_EQ(again.duplicates, 2 * kParts);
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

std::string SixHundredParts(int count = 600) {
    std::string csv = kHeader;
    for (int i = 0; i < count; ++i)
        csv += "P" + std::to_string(i) + ",TI,1,active\n";
    return csv;
}

// Imports 3,000 parts with a fault at the second write of parts, after thousands were written
// (the importer hands parts over a few thousand at a time): the fault either refuses that write
// itself (returns true) or breaks something before it goes on.
using Fault = bool (*)();
Fault gFault;
int gFailAfter;
intptr_t (*gRealExec)(ISQL_OBJECT, const char*);
intptr_t (*gRealInsertRows)(ISQL_OBJECT, const char*, int32_t, int32_t, const char* const*);
ImportReport ImportWithFault(Home& home, Fault fault) {
    gRealInsertRows = Isql().InsertRows;
    gFault = fault;
    gFailAfter = 1;
    Isql().InsertRows = [](ISQL_OBJECT o, const char* table, int32_t columns, int32_t rows,
                           const char* const* values) -> intptr_t {
        if (std::strcmp(table, "parts") == 0 && gFailAfter-- == 0 && gFault())
            return 0;
        return gRealInsertRows(o, table, columns, rows, values);
    };
    const ImportReport r = home.Import(SixHundredParts(3000));
    Isql().InsertRows = gRealInsertRows;
    EXPECT_EQ(gFailAfter, -1) << "the fault was reached";
    return r;
}

// The engine refuses a write part-way through: every table is left as it was.
TEST_P(PartsImport, AFailurePartWayLeavesNothing) {
    Home home{GetParam()};
    const std::string before = home.DumpAll();
    const ImportReport r = ImportWithFault(home, [] { return true; });
    EXPECT_FALSE(r.ran);
    EXPECT_EQ(r.fault, ImportFault::Database);
    EXPECT_EQ(home.DumpAll(), before);
}

// After an import that failed part-way, the next one on the same connection starts afresh.
TEST_P(PartsImport, AnImportAfterAFailedOneRuns) {
    Home home{GetParam()};
    ASSERT_FALSE(ImportWithFault(home, [] { return true; }).ran);
    const ImportReport r = home.Import(SixHundredParts());
    EXPECT_TRUE(r.ran) << r.error;
    EXPECT_EQ(r.accepted, 600);
    EXPECT_EQ(home.Import(SixHundredParts()).duplicates, 600);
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

// The server ended the idle session while the import read its file, before it began its
// transaction: nothing had started, so the import runs on a new connection.
TEST(PartsImportServer, ASessionEndedBeforeTheImportBeganLosesNothing) {
    Home home(Backend::Server);
    const std::string csv = SixHundredParts();
    size_t at = 0;
    ImportOptions options;
    options.source = "test";
    const ImportReport r = ImportParts(
        home.db,
        [&](char* buffer, size_t size, std::string&) -> long {
            if (at == 0) {
                EndServerConnections(home.dir);
            }
            const size_t n = std::min(size, csv.size() - at);
            std::memcpy(buffer, csv.data() + at, n);
            at += n;
            return long(n);
        },
        options);
    EXPECT_TRUE(r.ran) << r.error;
    EXPECT_EQ(r.accepted, 600);
}

// Restores the engine's Exec when a test that replaced it ends.
struct ExecGuard {
    intptr_t (*saved)(ISQL_OBJECT, const char*) = Isql().Exec;
    intptr_t (*savedRows)(ISQL_OBJECT, const char*, int32_t, int32_t,
                          const char* const*) = Isql().InsertRows;
    ~ExecGuard() {
        Isql().Exec = saved;
        Isql().InsertRows = savedRows;
    }
};

// Characters that hide, end lines or reorder what is shown are refused like the other control
// characters; a tab is no padding that could hide a guarded formula.
TEST_P(PartsImport, InvisibleAndReorderingCharactersAreRefused) {
    const char* const refused[] = {
        "\x7f",         "\xc2\x85",     "\xe2\x80\xa8", "\xe2\x80\xa9", "\xe2\x80\xaa",
        "\xe2\x80\xae", "\xe2\x81\xa6", "\xe2\x81\xa9", "\t",
    };
    Home home{GetParam()};
    std::string csv = "manufacturer_part_number,manufacturer,generic_name\n";
    for (size_t i = 0; i < std::size(refused); ++i)
        csv += "P" + std::to_string(i) + ",TI,\"a" + refused[i] + "b\"\n";
    csv += "OK,TI,\"\xc3\xa9 \xe4\xb8\xad \xe2\x80\x94 \xe2\x80\x8d\"\n";
    const ImportReport r = home.Import(csv);
    ASSERT_TRUE(r.ran) << r.error;
    EXPECT_EQ(r.accepted, 1);
    ASSERT_EQ(r.refusals.size(), std::size(refused));
    for (size_t i = 0; i < std::size(refused); ++i) {
        EXPECT_EQ(r.refusals[i].line, int(i) + 2);
        EXPECT_EQ(r.refusals[i].message, "generic_name holds a control character") << i;
    }
}

// Names that differ only in case are one part or one category, for all of Unicode (simple case
// folding: "ß" and "ss" stay different), within a file and against the database.
TEST_P(PartsImport, CaseIsFoldedForAllOfUnicode) {
    Home home{GetParam()};
    const ImportReport first = home.Import(
        "manufacturer_part_number,manufacturer,category\n"
        "\xc3\x84"
        "1,M\xc3\xbcller,Resistor\n"  // Ä1
        "\xc3\xa4"
        "1,M\xc3\x9cLLER,resistor\n"        // ä1: duplicate
        "\xce\xa3\xce\x91,Acme,RESISTOR\n"  // ΣΑ, the same category
        "\xcf\x83\xce\xb1,acme,x\n"         // σα: duplicate
        "\xcf\x82\xce\xb1,ACME,x\n"         // ςα (final sigma): duplicate
        "\xe2\x84\xaa"
        "1,Acme,\xce\xa9meter\n"  // K1 with the Kelvin sign, category Ωmeter
        "k1,Acme,x\n"             // duplicate
        "STRASSE,Acme,\n"
        "stra\xc3\x9f"
        "e,Acme,\n");  // straße: another part
    ASSERT_TRUE(first.ran) << first.error;
    EXPECT_EQ(first.accepted, 5);
    EXPECT_EQ(first.duplicates, 4);
    // The categories found in the database fold the same way.
    const ImportReport second = home.Import(
        "manufacturer_part_number,manufacturer,category\n"
        "N1,Acme,\xcf\x89METER\n"  // ωMETER
        "N2,Acme,rEsIsToR\n"
        "\xc3\xa4"
        "1,m\xc3\xbcller,\n");
    ASSERT_TRUE(second.ran) << second.error;
    EXPECT_EQ(second.accepted, 2);
    EXPECT_EQ(second.duplicates, 1);
    const std::string categories = home.Dump("part_categories");
    EXPECT_EQ(std::count(categories.begin(), categories.end(), '\n'), 2) << categories;
    EXPECT_EQ(home.Column("category_id"),
              (std::vector<std::string>{"1", "1", "2", "<null>", "<null>", "2", "1"}));
}

// Parts are one only when their folded texts are equal. The maker and number of the crafted
// record fold to a text whose 64-bit string hash equals that of the real part's, which a
// duplicate rule comparing hashes alone took for the real part, on a file and on a server.
TEST_P(PartsImport, ARecordWhoseHashMatchesARealPartBlocksNothing) {
    const std::string crafted = "ot50bimn7cs8pgvtf58wwrqf,w1qmz4he\n";
    const std::string real = "TPS7A0233PDBVR,Texas Instruments\n";
    ASSERT_EQ(std::hash<std::string>{}(std::string("w1qmz4he\x1fot50bimn7cs8pgvtf58wwrqf")),
              std::hash<std::string>{}(std::string("texas instruments\x1ftps7a0233pdbvr")))
        << "the crafted record no longer collides: the test shows nothing";
    const std::string header = "manufacturer_part_number,manufacturer\n";
    struct Case {
        const char* name;
        std::vector<std::string> files;  // imported in turn; the last one is counted
        bool dryRun;
        int accepted, duplicates;
    };
    const Case cases[] = {
        {"crafted first, then the real part", {header + crafted, header + real}, false, 1, 0},
        {"both in one file", {header + crafted + real}, false, 2, 0},
        {"both in one dry run", {header + crafted + real}, true, 2, 0},
        {"a dry run of the real part", {header + crafted, header + real}, true, 1, 0},
        {"the real part again", {header + crafted + real, header + real}, false, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Home home{GetParam()};
        ImportReport r;
        for (size_t i = 0; i < c.files.size(); ++i) {
            r = home.Import(c.files[i], c.dryRun && i + 1 == c.files.size());
            ASSERT_TRUE(r.ran) << r.error;
        }
        EXPECT_EQ(r.accepted, c.accepted);
        EXPECT_EQ(r.duplicates, c.duplicates);
    }
}

// Rows the engine hands over, counted while a guard lives.
int gRowsRead = 0;
int (*gRealNext)(ISQL_OBJECT) = nullptr;
struct RowCounter {
    int (*saved)(ISQL_OBJECT) = Isql().Next;
    RowCounter() {
        gRowsRead = 0;
        gRealNext = saved;
        Isql().Next = [](ISQL_OBJECT o) {
            const int row = gRealNext(o);
            gRowsRead += row > 0;
            return row;
        };
    }
    ~RowCounter() { Isql().Next = saved; }
};

// The duplicate rule costs the records of the file, not the parts of the catalogue: the keys of
// the parts stored are looked up in their own table, so an import or a dry run of two records
// reads a handful of rows however many parts there are.
TEST_P(PartsImport, AFewRecordsReadAFewRowsNotTheCatalogue) {
    Home home{GetParam()};
    constexpr int kParts = 3000;
    std::string csv = "manufacturer_part_number,manufacturer\n";
    for (int i = 0; i < kParts; ++i)
        csv += "P-" + std::to_string(i) + ",Maker " + std::to_string(i % 7) + "\n";
    ASSERT_EQ(home.Import(csv).accepted, kParts);
    // A stored part twice, and a new one.
    const std::string two =
        "manufacturer_part_number,manufacturer\np-17,MAKER 3\nQ-1,Maker 1\nP-17,maker 3\n";
    for (const bool dryRun : {true, false}) {
        SCOPED_TRACE(dryRun ? "dry run" : "import");
        ImportReport r;
        {
            RowCounter counter;
            r = home.Import(two, dryRun);
        }
        ASSERT_TRUE(r.ran) << r.error;
        EXPECT_EQ(r.accepted, 1);
        EXPECT_EQ(r.duplicates, 2);
        EXPECT_LT(gRowsRead, 50);
    }
}

bool KeyTable(PartsDb& db, int64_t& through) {
    bool exists = false;
    std::string error;
    EXPECT_TRUE(KeyedThrough(db, PartsDbIsServer(db), exists, through, error)) << error;
    return exists;
}

// A database whose parts were stored before the key table (or by another program) gets its keys
// from the first import, once; a dry run only reads them; parts added later by another program
// are still found; and an account that may not make the table imports all the same.
TEST_P(PartsImport, PartsWithoutKeysAreFoundAndKeyedOnce) {
    const std::string csv =
        "manufacturer_part_number,manufacturer\n"
        "\xc3\xa4"
        "bc,M\xc3\x9cLLER\n"  // äbc, MÜLLER
        "x1 ,acme\nNEW,Acme\n";
    auto olderHome = [](Backend backend) {
        auto home = std::make_unique<Home>(backend);
        EXPECT_TRUE(PartsDb_Execute(&home->db,
                                    "insert into parts(part_id, manufacturer_part_number, "
                                    "manufacturer) values(1, '\xc3\x84"
                                    "BC', 'M\xc3\xbcller'), "
                                    "(2, 'X1', 'Acme');"));
        EXPECT_TRUE(PartsDb_Execute(
            &home->db, "update id_sequences set next_id = 3 where sequence_name = 'part';"));
        return home;
    };
    {
        auto home = olderHome(GetParam());
        int64_t through = 0;
        const ImportReport dry = home->Import(csv, true);
        EXPECT_EQ(dry.accepted, 1);
        EXPECT_EQ(dry.duplicates, 2);
        EXPECT_FALSE(KeyTable(home->db, through)) << "a dry run writes nothing";
        const ImportReport r = home->Import(csv);
        ASSERT_TRUE(r.ran) << r.error;
        EXPECT_EQ(r.accepted, 1);
        EXPECT_EQ(r.duplicates, 2);
        ASSERT_TRUE(KeyTable(home->db, through));
        EXPECT_EQ(through, 3);
        // Another program adds a part behind the table's back.
        ASSERT_TRUE(PartsDb_Execute(&home->db,
                                    "insert into parts(part_id, manufacturer_part_number, "
                                    "manufacturer) values(10, 'LATE-1', 'Corp');"));
        std::vector<std::string> found;
        std::string error;
        ASSERT_TRUE(FindPartsByKey(
            home->db,
            {PartKey("corp", "late-1"), PartKey("m\xc3\xbcller",
                                                "\xc3\xa4"
                                                "bc")},
            "",
            [&](size_t key, int64_t id, const char* const* v, int) {
                found.push_back(std::to_string(key) + ":" + std::to_string(id) + ":" + v[1]);
            },
            error))
            << error;
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, (std::vector<std::string>{"0:10:LATE-1",
                                                   "1:1:\xc3\x84"
                                                   "BC"}));
        for (const bool dryRun : {true, false}) {
            const ImportReport late =
                home->Import("manufacturer_part_number,manufacturer\nlate-1,CORP\n", dryRun);
            EXPECT_EQ(late.duplicates, 1);
        }
    }
    {
        // The key table cannot be made: the import keeps the keys in a table of its own.
        auto home = olderHome(GetParam());
        ExecGuard guard;
        gRealExec = guard.saved;
        Isql().Exec = [](ISQL_OBJECT o, const char* sql) -> intptr_t {
            return std::strncmp(sql, "create table part_keys", 22) == 0 ? 0 : gRealExec(o, sql);
        };
        for (int pass = 0; pass < 2; ++pass) {
            const ImportReport r = home->Import(csv);
            ASSERT_TRUE(r.ran) << r.error;
            EXPECT_EQ(r.accepted, pass == 0 ? 1 : 0);
            EXPECT_EQ(r.duplicates, pass == 0 ? 2 : 3);
        }
        int64_t through = 0;
        EXPECT_FALSE(KeyTable(home->db, through));
    }
}

// A refused record is named by the line it starts on, whatever ends the lines and however many
// lines its quoted fields span; so is a malformed one.
TEST_P(PartsImport, LinesAreWhereTheRecordStarts) {
    const std::string head = "manufacturer_part_number,manufacturer";
    struct Case {
        std::string name, csv;
        std::vector<int> refused;
        std::string malformed;  // the error, when the file is refused
    };
    const Case cases[] = {
        {"LF", head + "\nA,\n\nB,\n", {2, 4}, ""},
        {"CRLF", head + "\r\nA,\r\n\r\nB,\r\n", {2, 4}, ""},
        {"CR", head + "\rA,\r\rB,\r", {2, 4}, ""},
        {"quoted line ends", head + "\n\"x\ny\",TI\n\"p\r\nq\",TI,extra\nC,\n", {2, 4, 6}, ""},
        {"open quote",
         head + "\nA,B\n\"open,B\nC,D\n",
         {},
         "malformed CSV at line 3: a quoted field is not closed"},
        {"open quote, CR",
         head + "\rA,B\r\"open,B\rC,D\r",
         {},
         "malformed CSV at line 3: a quoted field is not closed"},
        {"quote in a field",
         head + "\nA,B\n\nC,x\"y\n",
         {},
         "malformed CSV at line 4: a quote inside an unquoted field"},
        {"text after a quote",
         head + "\r\n\"A\nB\"x,B\r\n",
         {},
         "malformed CSV at line 2: text after the closing quote"},
    };
    Home home{GetParam()};
    for (const Case& c : cases) {
        const ImportReport r = home.Import(c.csv, true);
        if (!c.malformed.empty()) {
            EXPECT_FALSE(r.ran) << c.name;
            EXPECT_EQ(r.error.rfind(c.malformed, 0), 0u) << c.name << ": " << r.error;
            continue;
        }
        ASSERT_TRUE(r.ran) << c.name << ": " << r.error;
        std::vector<int> lines;
        for (const RecordOutcome& refusal : r.refusals)
            lines.push_back(refusal.line);
        EXPECT_EQ(lines, c.refused) << c.name;
    }
}

// The export guards cells a spreadsheet would run; the import takes the guard off again, so
// export and import give back the same parts. A hand-made file's apostrophe before a formula is
// the same guard.
TEST_P(PartsImport, GuardedCellsRoundTrip) {
    Home first{GetParam()}, second{GetParam()};
    ASSERT_TRUE(first
                    .Import("manufacturer_part_number,manufacturer,generic_name\n"
                            "P1,TI,=1+1\nP2,TI,''=x\nP3,TI,-12V\nP4,TI,@home\nP5,TI,+5V\n"
                            "P6,TI,'plain\nP7,TI,\"=HYPERLINK(\"\"x\"\")\"\nP8,TI,'+5V\n")
                    .ran);
    const std::vector<std::string> names{
        "=1+1", "'=x", "-12V", "@home", "+5V", "'plain", "=HYPERLINK(\"x\")", "+5V"};
    EXPECT_EQ(first.Column("generic_name"), names);
    std::string exported, error;
    ASSERT_TRUE(ExportParts(first.db, exported, error)) << error;
    for (const char* cell : {",'=1+1,", ",''=x,", ",'-12V,", ",'@home,", ",'+5V,", ",'plain,",
                             ",\"'=HYPERLINK(\"\"x\"\")\","})
        EXPECT_NE(exported.find(cell), std::string::npos) << cell << " in\n" << exported;
    ASSERT_TRUE(second.Import(exported).ran);
    EXPECT_EQ(second.Column("generic_name"), names);
}

// A dry run only reads: it runs where every write fails and reports what the import would do,
// duplicates within the file and against the database included.
TEST_P(PartsImport, ADryRunOnlyReads) {
    Home home{GetParam()};
    ASSERT_TRUE(home.Import(kHeader + "LM358,TI,8,active\n").ran);
    const std::string before = home.DumpAll();
    static std::vector<std::string> writes;
    writes.clear();
    {
        ExecGuard guard;
        gRealExec = guard.saved;
        Isql().Exec = [](ISQL_OBJECT o, const char* sql) -> intptr_t {
            if (std::strncmp(sql, "select ", 7) != 0) {
                writes.push_back(sql);
                return 0;
            }
            return gRealExec(o, sql);
        };
        Isql().InsertRows = [](ISQL_OBJECT, const char* table, int32_t, int32_t,
                               const char* const*) -> intptr_t {
            writes.push_back(std::string("rows into ") + table);
            return 0;
        };
        const ImportReport r = home.Import(
            kHeader + "lm358,ti,8,active\nNE555,TI,8,\nne555,TI,8,\nX,TI,eight,\nLM324,TI,14,\n",
            true);
        ASSERT_TRUE(r.ran) << r.error;
        EXPECT_EQ(r.jobId, 0);
        EXPECT_EQ(r.accepted, 2);
        EXPECT_EQ(r.duplicates, 2);
        EXPECT_EQ(r.rejected, 1);
    }
    EXPECT_TRUE(writes.empty()) << writes.front();
    EXPECT_EQ(home.DumpAll(), before);
}

// The file is read a block at a time: a field far longer than any column and a record of
// millions of fields cost no more memory than a block, and are refused as records.
TEST_P(PartsImport, HugeFieldsAndRecordsCostNoMemory) {
    Home home{GetParam()};
    constexpr size_t kHugeField = 200u << 20;
    constexpr size_t kManyFields = 5'000'000;
    struct Generator {
        int part = 0;
        size_t left = 0;
        char fill = 0;
        std::string pending = "manufacturer_part_number,manufacturer,generic_name\nBIG,TI,";
    } g;
    g.left = kHugeField;
    g.fill = 'z';
    auto read = [&g](char* buffer, size_t size, std::string&) -> long {
        if (g.pending.empty() && g.left == 0) {
            switch (g.part++) {
                case 0:
                    g.pending = "\nOK,TI,x\nMANY,TI";
                    g.left = kManyFields * 2;
                    g.fill = ',';  // ",,,," : five million empty fields
                    break;
                case 1:
                    g.pending = "\nOK2,TI,y\n";
                    break;
                default:
                    return 0;
            }
        }
        if (!g.pending.empty()) {
            const size_t n = std::min(size, g.pending.size());
            std::memcpy(buffer, g.pending.data(), n);
            g.pending.erase(0, n);
            return long(n);
        }
        const size_t n = std::min(size, g.left);
        std::memset(buffer, g.fill, n);
        g.left -= n;
        return long(n);
    };
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    ImportOptions options;
    options.source = "test";
    const ImportReport r = ImportParts(home.db, read, options);
    getrusage(RUSAGE_SELF, &after);
    ASSERT_TRUE(r.ran) << r.error;
    EXPECT_EQ(r.accepted, 2);
    ASSERT_EQ(r.refusals.size(), 2u);
    EXPECT_EQ(r.refusals[0].line, 2);
    EXPECT_EQ(r.refusals[0].message, "generic_name is longer than 128 characters");
    EXPECT_EQ(r.refusals[1].line, 4);
    EXPECT_EQ(r.refusals[1].message, "the record has " + std::to_string(kManyFields * 2 + 2) +
                                         " fields where the header has 3");
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 48 * 1024) << "KiB";
}

// A reader's failure is the file's, with the reader's words, and leaves nothing.
TEST_P(PartsImport, AFailingReadLeavesNothing) {
    Home home{GetParam()};
    const std::string before = home.DumpAll();
    int calls = 0;
    const ImportReport r = ImportParts(
        home.db,
        [&calls](char* buffer, size_t size, std::string& error) -> long {
            if (calls++ == 0) {
                const std::string first = kHeader + "A,B,1,active\n";
                std::memcpy(buffer, first.data(), std::min(size, first.size()));
                return long(std::min(size, first.size()));
            }
            error = "cannot read the file: Input/output error";
            return -1;
        },
        ImportOptions{});
    EXPECT_FALSE(r.ran);
    EXPECT_EQ(r.fault, ImportFault::Input);
    EXPECT_EQ(r.error, "cannot read the file: Input/output error");
    EXPECT_EQ(home.DumpAll(), before);
}

// The export hands its rows over as they come, and stops at the first failure of its sink.
TEST_P(PartsImport, ExportStreamsToItsSink) {
    Home home{GetParam()};
    std::string csv = kHeader;
    for (int i = 0; i < 3000; ++i)
        csv += "PART-NUMBER-" + std::to_string(i) + ",Texas Instruments,8,active\n";
    ASSERT_EQ(home.Import(csv).accepted, 3000);
    std::string whole, error;
    ASSERT_TRUE(ExportParts(home.db, whole, error)) << error;
    std::string pieces;
    int calls = 0;
    ASSERT_TRUE(ExportParts(
        home.db,
        [&](std::string_view data, std::string&) {
            ++calls;
            pieces += data;
            return true;
        },
        error));
    EXPECT_GT(calls, 2);
    EXPECT_EQ(pieces, whole);
    EXPECT_EQ(std::count(whole.begin(), whole.end(), '\n'), 3001);
    calls = 0;
    EXPECT_FALSE(ExportParts(
        home.db,
        [&](std::string_view, std::string& why) {
            ++calls;
            why = "cannot write out.csv: No space left on device";
            return false;
        },
        error));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(error, "cannot write out.csv: No space left on device");
}

// The source's name and license go into columns of 128 and 64 characters like any value: what
// cannot be stored refuses the import before anything is written, unless truncate cuts it.
TEST_P(PartsImport, SourceAndLicenseAreHeldToTheirColumns) {
    Home home{GetParam()};
    const std::string csv = kHeader + "LM358,TI,8,active\n";
    const std::string before = home.DumpAll();
    struct Case {
        std::string source, license, error;
    };
    const Case cases[] = {
        {std::string(129, 'S'), "MIT", "the source name is longer than 128 characters"},
        {"ok", std::string(65, 'L'), "the license is longer than 64 characters"},
        {"a\nb", "MIT", "the source name holds a control character"},
        {"ok", "MIT\xff", "the license is not valid UTF-8"},
        {"ok", "", "the license is empty"},
    };
    for (const Case& c : cases) {
        ImportOptions options;
        options.source = c.source;
        options.license = c.license;
        const ImportReport r = home.Import(csv, options);
        EXPECT_FALSE(r.ran) << c.error;
        EXPECT_EQ(r.fault, ImportFault::Options);
        EXPECT_EQ(r.error, c.error);
    }
    EXPECT_EQ(home.DumpAll(), before);

    std::string e200;
    for (int i = 0; i < 200; ++i)
        e200 += "\xc3\xa9";  // é
    ImportOptions options;
    options.source = e200;
    options.license = std::string(100, 'L');
    options.truncate = true;
    const ImportReport cut = home.Import(csv, options);
    ASSERT_TRUE(cut.ran) << cut.error;
    EXPECT_EQ(cut.notes, (std::vector<std::string>{"the source name cut to 128 characters",
                                                   "the license cut to 64 characters"}));
    const std::string sources = home.Dump("part_sources");
    EXPECT_NE(sources.find("|" + e200.substr(0, 256) + "|<null>|" + std::string(64, 'L') + "|"),
              std::string::npos)
        << sources;

    // Without a source, the file's name names it: escaped where it cannot be shown, and cut.
    options = ImportOptions{};
    options.source.clear();
    options.sourceRevision = "bad\xff\nname" + std::string(300, 'n') + ".csv";
    ASSERT_TRUE(home.Import(kHeader + "NE555,TI,8,active\n", options).ran);
    const std::string shown = "bad\\xFF\\nname" + std::string(115, 'n');
    EXPECT_NE(home.Dump("part_sources").find("|" + shown + "|"), std::string::npos);
    EXPECT_NE(home.Dump("import_jobs").find("|" + shown + "|completed|"), std::string::npos);
}

// Truncate cuts texts over their column's length at a character boundary, however long the
// field, and says where; numbers are never cut. Without it the records are refused.
TEST_P(PartsImport, TruncateCutsLongTextsAtACharacterBoundary) {
    auto times = [](const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += s;
        return out;
    };
    const std::string e = "\xc3\xa9", euro = "\xe2\x82\xac", plug = "\xf0\x9f\x94\x8c";
    const std::string csv =
        "manufacturer_part_number,manufacturer,part_description,package_code,total_pin_count\n"
        "P1,TI," +
        times(e, 300) +
        ",SOIC,8\n"
        "P2,TI," +
        times(euro, 2000) + "," + std::string(70, 'x') +
        ",8\n"
        "P3,TI,ok,ok,1234567\n"
        "P4,TI,fits,fits,4\n" +
        times(plug, 130) + ",TI,,,1\n";
    Home home{GetParam()};
    const ImportReport refused = home.Import(csv);
    ASSERT_TRUE(refused.ran) << refused.error;
    EXPECT_EQ(refused.accepted, 1);
    ASSERT_EQ(refused.refusals.size(), 4u);
    EXPECT_EQ(refused.refusals[0].message, "part_description is longer than 255 characters");
    EXPECT_EQ(refused.refusals[1].message, "part_description is longer than 255 characters");
    EXPECT_EQ(refused.refusals[3].message,
              "manufacturer_part_number is longer than 128 characters");
    EXPECT_EQ(refused.truncated, 0);

    Home cutHome{GetParam()};
    ImportOptions options;
    options.truncate = true;
    const ImportReport r = cutHome.Import(csv, options);
    ASSERT_TRUE(r.ran) << r.error;
    EXPECT_EQ(r.accepted, 4);
    EXPECT_EQ(r.rejected, 1);
    EXPECT_EQ(r.refusals[0].message, "total_pin_count is not a whole number of at most 6 digits");
    EXPECT_EQ(r.truncated, 4);
    ASSERT_EQ(r.cuts.size(), 3u);
    EXPECT_EQ(r.cuts[0].line, 2);
    EXPECT_EQ(r.cuts[0].message, "part_description cut to 255 characters");
    EXPECT_EQ(r.cuts[1].line, 3);
    EXPECT_EQ(r.cuts[1].message,
              "part_description cut to 255 characters, package_code cut to 64 characters");
    EXPECT_EQ(r.cuts[2].line, 6);
    EXPECT_EQ(r.cuts[2].message, "manufacturer_part_number cut to 128 characters");
    EXPECT_EQ(cutHome.Column("part_description"),
              (std::vector<std::string>{times(e, 255), times(euro, 255), "fits", "<null>"}));
    EXPECT_EQ(cutHome.Column("package_code")[1], std::string(64, 'x'));
    EXPECT_EQ(cutHome.Column("manufacturer_part_number")[3], times(plug, 128));
    EXPECT_NE(cutHome.Dump("import_staging")
                  .find("|line 3: part_description cut to 255 characters, package_code cut"),
              std::string::npos);
}

// A cut that ends at a space leaves the space off, as around any value: the cut number matches
// its part, and the cut category is the same category as the one named without the space.
TEST_P(PartsImport, ACutEndingAtASpaceKeepsNoSpace) {
    const std::string number = std::string(127, 'N'), category = std::string(63, 'c');
    const std::string csv = "manufacturer_part_number,manufacturer,category\n" + number + " X,TI," +
                            category + " x\n" + "P2,TI," + category + "\n";
    Home home{GetParam()};
    ImportOptions options;
    options.truncate = true;
    const ImportReport r = home.Import(csv, options);
    ASSERT_TRUE(r.ran) << r.error;
    EXPECT_EQ(r.accepted, 2);
    EXPECT_EQ(r.truncated, 2);
    EXPECT_EQ(home.Column("manufacturer_part_number"), (std::vector<std::string>{number, "P2"}));
    EXPECT_EQ(home.Dump("part_categories"), "1|" + category + "|<null>|50|\n");
    EXPECT_EQ(home.Column("category_id"), (std::vector<std::string>{"1", "1"}));
}

}  // namespace
}  // namespace kes

namespace kes {
namespace {

// A writer that holds the database longer than the file engine's own wait: the import waits for
// it to end, then reads the ids and parts it committed.
TEST_P(PartsImport, AnImportWaitsForALongWriterAndSeesItsParts) {
    Home home{GetParam()};
    PartsDb writer{};
    ASSERT_TRUE(PartsDb_Open(&writer, home.dir.path().c_str())) << PartsDb_LastError(&writer);
    for (const char* sql :
         {"begin;", "update id_sequences set next_id = next_id where sequence_name = 'import_job';",
          "insert into parts (part_id, manufacturer_part_number, manufacturer, review_status) "
          "values(1, 'P0', 'TI', 'unreviewed');",
          "update id_sequences set next_id = 2 where sequence_name = 'part';"})
        ASSERT_TRUE(PartsDb_Execute(&writer, sql)) << sql << ": " << PartsDb_LastError(&writer);
    std::atomic<bool> committed{false};
    std::thread holder([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(3500));
        committed = true;
        EXPECT_TRUE(PartsDb_Execute(&writer, "commit;")) << PartsDb_LastError(&writer);
    });
    PartsDb importer{};
    ASSERT_TRUE(PartsDb_Open(&importer, home.dir.path().c_str()));
    ImportOptions options;
    options.source = "test";
    // A dry run only reads: it takes no lock and so does not wait for the writer.
    options.dryRun = true;
    const ImportReport dry =
        ImportParts(importer, "manufacturer_part_number,manufacturer\nP0,TI\nP1,TI\n", options);
    EXPECT_FALSE(committed);
    EXPECT_TRUE(dry.ran) << dry.error;
    EXPECT_EQ(dry.accepted, 2);
    options.dryRun = false;
    const ImportReport r =
        ImportParts(importer, "manufacturer_part_number,manufacturer\nP0,TI\nP1,TI\n", options);
    EXPECT_TRUE(committed);
    holder.join();
    PartsDb_Close(&importer);
    PartsDb_Close(&writer);
    EXPECT_TRUE(r.ran) << r.error;
    EXPECT_EQ(r.accepted, 1);
    EXPECT_EQ(r.duplicates, 1);
    EXPECT_EQ(home.Column("part_id"), (std::vector<std::string>{"1", "2"}));
}

// On the server, a writer holds the import's lock for longer than the limit on the server's
// answers: the import's wait is made of lock waits the server ends in time, so it still waits
// for the writer and completes after it.
TEST(PartsImportServer, AWaitForTheLockOutlastsTheAnswerLimit) {
    Home home{Backend::Server};
    home.dir.WriteConf(home.dir.Conf("query_timeout=1"));
    PartsDb writer{};
    ASSERT_TRUE(PartsDb_Open(&writer, home.dir.path().c_str())) << PartsDb_LastError(&writer);
    for (const char* sql :
         {"begin;",
          "update id_sequences set next_id = next_id where sequence_name = 'import_job';"})
        ASSERT_TRUE(PartsDb_Execute(&writer, sql)) << sql << ": " << PartsDb_LastError(&writer);
    std::atomic<bool> committed{false};
    std::thread holder([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        committed = true;
        EXPECT_TRUE(PartsDb_Execute(&writer, "commit;")) << PartsDb_LastError(&writer);
    });
    PartsDb importer{};
    ASSERT_TRUE(PartsDb_Open(&importer, home.dir.path().c_str())) << PartsDb_LastError(&importer);
    ImportOptions options;
    options.source = "test";
    const ImportReport r =
        ImportParts(importer, "manufacturer_part_number,manufacturer\nP0,TI\nP1,TI\n", options);
    EXPECT_TRUE(committed);
    holder.join();
    PartsDb_Close(&importer);
    PartsDb_Close(&writer);
    EXPECT_TRUE(r.ran) << r.error;
    EXPECT_EQ(r.accepted, 2);
}

// A stricter default isolation on the server (here from server.conf's options) changes nothing:
// the import that waited for a writer's lock reads the row as the writer committed it.
TEST(PartsImportServer, AWaitUnderAStricterDefaultIsolationEndsInTheImport) {
    for (const char* level : {"serializable", "repeatable\\\\ read"}) {
        SCOPED_TRACE(level);
        Home home{Backend::Server};
        home.dir.WriteConf(home.dir.Conf("options='-c search_path=" + home.dir.tag() +
                                         " -c default_transaction_isolation=" + level + "'"));
        PartsDb writer{};
        ASSERT_TRUE(PartsDb_Open(&writer, home.dir.path().c_str())) << PartsDb_LastError(&writer);
        for (const char* sql :
             {"begin;",
              "update id_sequences set next_id = next_id + 1 where sequence_name = 'import_job';"})
            ASSERT_TRUE(PartsDb_Execute(&writer, sql)) << sql << ": " << PartsDb_LastError(&writer);
        std::thread holder([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(2500));
            EXPECT_TRUE(PartsDb_Execute(&writer, "commit;")) << PartsDb_LastError(&writer);
        });
        PartsDb importer{};
        ASSERT_TRUE(PartsDb_Open(&importer, home.dir.path().c_str()))
            << PartsDb_LastError(&importer);
        ImportOptions options;
        options.source = "test";
        const ImportReport r =
            ImportParts(importer, "manufacturer_part_number,manufacturer\nP0,TI\n", options);
        holder.join();
        PartsDb_Close(&importer);
        PartsDb_Close(&writer);
        EXPECT_TRUE(r.ran) << r.error;
        EXPECT_EQ(r.accepted, 1);
        EXPECT_EQ(r.jobId, 2) << "the job id after the writer's";
    }
}

// Imports started together, each on its own connection: the second waits for the first and then
// sees what it committed, so ids are never handed out twice and a file imported at once by
// several stores its parts once.
struct Concurrent {
    int imports;
    bool sameFile;
};

class PartsImportConcurrent : public ::testing::TestWithParam<std::tuple<Backend, Concurrent>> {};
INSTANTIATE_TEST_SUITE_P(
    Backends, PartsImportConcurrent,
    ::testing::Combine(::testing::ValuesIn(kBothBackends),
                       ::testing::Values(Concurrent{2, false}, Concurrent{4, false},
                                         Concurrent{2, true}, Concurrent{4, true})),
    [](const auto& info) {
        const Concurrent c = std::get<1>(info.param);
        return BackendName(std::get<0>(info.param)) + std::to_string(c.imports) +
               (c.sameFile ? "SameFile" : "OwnFiles");
    });

TEST_P(PartsImportConcurrent, ImportsTakeTurns) {
    const auto [backend, c] = GetParam();
    Home home{backend};
    constexpr int kParts = 600;
    std::vector<std::string> files;
    for (int t = 0; t < c.imports; ++t) {
        std::string csv = "manufacturer_part_number,manufacturer,category\n";
        for (int i = 0; i < kParts; ++i)
            csv += "P" + std::to_string(c.sameFile ? i : t * kParts + i) + ",TI,Cat " +
                   std::to_string(i % 3) + "\n";
        files.push_back(csv);
    }
    std::vector<PartsDb> dbs(size_t(c.imports), PartsDb{});
    for (PartsDb& db : dbs)
        ASSERT_TRUE(PartsDb_Open(&db, home.dir.path().c_str())) << PartsDb_LastError(&db);
    std::vector<ImportReport> reports(size_t(c.imports));
    std::latch start(c.imports);
    std::vector<std::thread> threads;
    for (int t = 0; t < c.imports; ++t)
        threads.emplace_back([&, t] {
            ImportOptions options;
            options.source = "source " + std::to_string(t % 2);
            start.arrive_and_wait();
            reports[size_t(t)] = ImportParts(dbs[size_t(t)], files[size_t(t)], options);
        });
    for (std::thread& thread : threads)
        thread.join();
    for (PartsDb& db : dbs)
        PartsDb_Close(&db);

    std::set<int64_t> jobs;
    int accepted = 0, duplicates = 0;
    for (const ImportReport& r : reports) {
        EXPECT_TRUE(r.ran) << r.error;
        jobs.insert(r.jobId);
        accepted += r.accepted;
        duplicates += r.duplicates;
    }
    std::set<int64_t> expectedJobs;
    for (int j = 1; j <= c.imports; ++j)
        expectedJobs.insert(j);
    EXPECT_EQ(jobs, expectedJobs);
    const int stored = c.sameFile ? kParts : kParts * c.imports;
    EXPECT_EQ(accepted, stored);
    EXPECT_EQ(duplicates, c.sameFile ? kParts * (c.imports - 1) : 0);

    // Every id of every table once, and the sequences past them.
    auto distinct = [&](const char* column, const char* table) {
        const std::vector<std::string> all = [&] {
            std::vector<std::string> out;
            PartsDb_Query(
                &home.db, (std::string("select ") + column + " from " + table + ";").c_str(),
                [](int, const char* const*, const char* const* v, void* user) {
                    static_cast<std::vector<std::string>*>(user)->push_back(v[0] ? v[0] : "");
                    return 1;
                },
                &out);
            return out;
        }();
        EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(), all.size()) << table;
        return all.size();
    };
    EXPECT_EQ(distinct("part_id", "parts"), size_t(stored));
    EXPECT_EQ(distinct("provenance_id", "part_provenance"), size_t(stored));
    EXPECT_EQ(distinct("import_job_id", "import_jobs"), size_t(c.imports));
    EXPECT_EQ(distinct("category_id", "part_categories"), 3u);
    EXPECT_EQ(distinct("source_id", "part_sources"), size_t(std::min(c.imports, 2)));
    EXPECT_EQ(distinct("staging_id", "import_staging"), size_t(kParts * c.imports));
    const std::string sequences = home.Dump("id_sequences");
    EXPECT_NE(sequences.find("part|" + std::to_string(stored + 1) + "|"), std::string::npos)
        << sequences;
    EXPECT_NE(sequences.find("import_job|" + std::to_string(c.imports + 1) + "|"),
              std::string::npos)
        << sequences;
}

}  // namespace
}  // namespace kes
