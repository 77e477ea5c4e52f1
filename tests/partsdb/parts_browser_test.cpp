#include "partsdb/parts_browser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "partsdb/parts_import.h"
#include "partsdb/parts_schema.h"
#include "support/backends.h"
#include "support/fixtures.h"

namespace kes {
namespace {

// ---- a scripted engine: the statements it was given, the rows it answers ---------------------

struct Answer {
    bool ok = true;
    int32_t fields = 8;
    std::vector<std::vector<std::optional<std::string>>> rows;
};
struct EngineScript {
    std::vector<std::string> executed;
    std::vector<Answer> answers;  // one per statement after "use default;"; then empty results
    std::string status = "no such table: parts";
    const Answer* current = nullptr;
    size_t row = 0;
};
EngineScript* gEngine;
int gHandle;

void InstallEngine() {
    IsqlApi& e = Isql();
    e.CreateInternetSqlInstance = []() { return reinterpret_cast<ISQL_INSTANCE>(&gHandle); };
    e.NoNetworkMode = [](ISQL_INSTANCE) {};
    e.DisableMessage = [](ISQL_INSTANCE) {};
    e.StartInternetSql = [](ISQL_INSTANCE, const char*, const char*, const char*) {
        return reinterpret_cast<ISQL_CONNECTION>(&gHandle);
    };
    e.NewObject = [](ISQL_CONNECTION) { return reinterpret_cast<ISQL_OBJECT>(&gHandle); };
    e.SetOwnerAccess = [](ISQL_OBJECT) -> intptr_t { return 1; };
    e.Exec = [](ISQL_OBJECT, const char* sql) -> intptr_t {
        if (std::strcmp(sql, "use default;") == 0)
            return 1;
        EngineScript& s = *gEngine;
        const size_t n = s.executed.size();
        s.executed.push_back(sql);
        static const Answer kEmpty;
        s.current = n < s.answers.size() ? &s.answers[n] : &kEmpty;
        s.row = 0;
        return s.current->ok ? 1 : 0;
    };
    e.Status = [](ISQL_OBJECT) { return gEngine->status.c_str(); };
    e.FieldCount = [](ISQL_OBJECT) { return gEngine->current->fields; };
    e.Next = [](ISQL_OBJECT) { return gEngine->row++ < gEngine->current->rows.size() ? 1 : 0; };
    e.FieldName = [](ISQL_OBJECT, intptr_t) { return "f"; };
    e.DataByFno = [](ISQL_OBJECT, intptr_t field) -> const char* {
        const auto& row = gEngine->current->rows[gEngine->row - 1];
        const auto& value = row[size_t(field - 1)];
        return value ? value->c_str() : nullptr;
    };
    e.FreeObject = [](ISQL_OBJECT) {};
    e.StopInternetSql = [](ISQL_CONNECTION) {};
}

struct RecordingList : PartsListPort {
    void BeginRows() override {
        rows.Clear();
        ++fills;
    }
    PartsRows& Rows() override { return rows; }
    bool TakesMoreRows() const override { return rows.Count() < limit; }
    void EndRows() override {}
    void SetStatus(std::u16string_view text) override { status = text; }
    PartsRows rows;
    std::u16string status;
    int fills = 0, limit = 1 << 30;
};

class Browser : public ::testing::Test {
  protected:
    void SetUp() override {
        gEngine = &script;
        InstallEngine();
        ASSERT_TRUE(PartsDb_Open(&db, "/"));
    }
    void TearDown() override {
        PartsDb_Close(&db);
        ResetIsqlApi();
    }
    EngineScript script;
    PartsDb db{};
    RecordingList list;
};

Answer Row(std::vector<std::optional<std::string>> fields) {
    Answer a;
    a.rows.push_back(std::move(fields));
    return a;
}

TEST_F(Browser, FillConvertsEveryFieldAndCounts) {
    Answer a;
    a.rows = {
        {"1N4148  ", "onsemi", std::nullopt, "3", "DO-35", "2", "active", "approved"},
        {"BC547",
         "\xb5"
         "Chip",
         "NPN", "4", "TO-92", "3", "active", "approved"},  // Latin-1
    };
    script.answers = {a};
    EXPECT_EQ(FillPartsList(&db, list, ""), 1);
    EXPECT_EQ(script.executed[0],
              "select manufacturer_part_number,manufacturer,generic_name,category_id,"
              "package_code,total_pin_count,lifecycle_status,review_status from parts order by "
              "manufacturer_part_number;");
    ASSERT_EQ(list.rows.Count(), 2);
    EXPECT_EQ(list.rows.Field(0, 0), u"1N4148") << "trailing blanks go";
    EXPECT_EQ(list.rows.Field(0, 2), u"") << "null is empty";
    EXPECT_EQ(list.rows.Field(1, 1), u"\u00b5Chip");
    EXPECT_EQ(list.rows.Field(1, 7), u"approved");
    EXPECT_EQ(list.status, u"2 parts found");

    script.answers.push_back(Row({"A", "B", "C", "1", "P", "8", "x", "y"}));
    FillPartsList(&db, list, "");
    EXPECT_EQ(list.status, u"1 part found");
    FillPartsList(&db, list, "");
    EXPECT_EQ(list.status, u"0 parts found");
    EXPECT_EQ(list.rows.Count(), 0);

    Answer narrow = Row({"A", "B", "C", "1", "P", "8", "x"});  // fewer than 8 fields: skipped
    narrow.fields = 7;
    script.answers.push_back(narrow);
    EXPECT_EQ(FillPartsList(&db, list, ""), 1);
    EXPECT_EQ(list.status, u"0 parts found");
}

TEST_F(Browser, FailedQueryShowsTheErrorAndAnEmptyList) {
    Answer failing;
    failing.ok = false;
    script.answers = {Row({"A", "B", "C", "1", "P", "8", "x", "y"}), failing};
    FillPartsList(&db, list, "");
    ASSERT_EQ(list.rows.Count(), 1);
    EXPECT_EQ(FillPartsList(&db, list, ""), 0);
    EXPECT_EQ(list.rows.Count(), 0);
    EXPECT_EQ(list.status, u"Database error: no such table: parts");
}

TEST_F(Browser, ARefusedRowStopsTheReading) {
    Answer a;
    for (int i = 0; i < 5; ++i)
        a.rows.push_back({"P" + std::to_string(i), "M", "N", "1", "K", "2", "a", "b"});
    script.answers = {a};
    list.limit = 3;
    EXPECT_EQ(FillPartsList(&db, list, ""), 1);
    EXPECT_EQ(list.rows.Count(), 3);
    EXPECT_EQ(list.status, u"3 parts found");
}

TEST_F(Browser, SearchStatementsAndLimits) {
    SearchParts(&db, list, u"it's");
    ASSERT_EQ(script.executed.size(), 1u);
    const std::string q = "'%it''s%'";
    EXPECT_EQ(script.executed[0],
              "select manufacturer_part_number,manufacturer,generic_name,category_id,"
              "package_code,total_pin_count,lifecycle_status,review_status from parts where "
              "manufacturer_part_number like " +
                  q + " or manufacturer like " + q + " or generic_name like " + q +
                  " or package_code like " + q + " order by manufacturer_part_number;");

    SearchParts(&db, list, u"10%");  // the percent sign stays a wildcard
    EXPECT_NE(script.executed[1].find("like '%10%%'"), std::string::npos);

    SearchParts(&db, list, u"");  // empty: everything
    EXPECT_EQ(script.executed[2], PartsSelectStatement(""));

    // Typed SQL is only ever a quoted pattern of the one select.
    SearchParts(&db, list, u"x'; drop table parts; --");
    EXPECT_NE(script.executed[3].find("like '%x''; drop table parts; --%'"), std::string::npos);
    EXPECT_EQ(script.executed[3].rfind("select ", 0), 0u);

    const size_t before = script.executed.size();
    list.status.clear();
    SearchParts(&db, list, std::u16string(160, u'\u0416'));  // 320 bytes of UTF-8
    EXPECT_EQ(script.executed.size(), before) << "no query";
    EXPECT_EQ(list.status, kSearchRefused);
    SearchParts(&db, list, std::u16string(1, u'\xd800'));  // no valid text
    EXPECT_EQ(script.executed.size(), before);
    SearchParts(&db, list, std::u16string(150, u'a'));
    EXPECT_EQ(script.executed.size(), before + 1);
}

// The quoted pattern may take up to 314 bytes; the statement then has exactly 1534.
TEST(FindWhereClause, ExactLimits) {
    std::string where;
    // 155 two-byte letters: 310 bytes, 314 quoted.
    ASSERT_TRUE(BuildFindWhereClause(std::u16string(155, u'\u0416'), where));
    EXPECT_EQ(where.size(), 103u + 4 * 314);
    EXPECT_EQ(PartsSelectStatement(where).size(), 175u + 103 + 4 * 314);
    EXPECT_FALSE(BuildFindWhereClause(std::u16string(156, u'\u0416'), where));
    // Quotes count twice: 155 quotes make 310 bytes quoted plus 4.
    EXPECT_TRUE(BuildFindWhereClause(std::u16string(155, u'\''), where));
    EXPECT_FALSE(BuildFindWhereClause(std::u16string(156, u'\''), where));
    // The box gives at most 255 characters; more are cut before anything else.
    ASSERT_TRUE(BuildFindWhereClause(std::u16string(255, u'b') + u"\u0416\u0416", where));
    EXPECT_EQ(where.find("\xd0\x96"), std::string::npos);
}

TEST(PartsValues, Conversion) {
    std::u16string out;
    ConvertPartsValue(nullptr, out);
    EXPECT_EQ(out, u"");
    ConvertPartsValue("R\xce\xa9  ", out);
    EXPECT_EQ(out, u"R\u03a9");
    ConvertPartsValue("caf\xe9", out);  // not UTF-8: Latin-1
    EXPECT_EQ(out, u"caf\u00e9");
    ConvertPartsValue(" \t ", out);
    EXPECT_EQ(out, u" \t") << "only blanks are removed";
    ConvertPartsValue(std::string(511, 'x').c_str(), out);
    EXPECT_EQ(out.size(), 511u);
    ConvertPartsValue(std::string(512, 'x').c_str(), out);
    EXPECT_EQ(out, u"") << "longer than the limit either way";

    // The rows of a list hold exactly what the conversion gives.
    const std::string long511(511, 'y'), long512(512, 'y'),
        blanks510 = std::string(510, 'z') + "  ";
    const char* values[8] = {"plain  ",       nullptr,         "caf\xe9",         "R\xce\xa9 ",
                             long511.c_str(), long512.c_str(), blanks510.c_str(), ""};
    PartsRows rows;
    rows.AppendValues(values);
    rows.AppendValues(values);
    ASSERT_EQ(rows.Count(), 2);
    for (int i = 0; i < 8; ++i) {
        ConvertPartsValue(values[i], out);
        EXPECT_EQ(rows.Field(1, i), out) << i;
    }
}

TEST_F(Browser, LibraryCountsAndOpening) {
    struct Lib : PartLibraryListPort {
        void Clear() override { rows.clear(); }
        bool AddRow(std::u16string_view n, std::u16string_view p, std::u16string_view c) override {
            rows.push_back({std::u16string(n), std::u16string(p), std::u16string(c)});
            return true;
        }
        std::vector<std::array<std::u16string, 3>> rows;
    } lib;
    Answer one = Row({"1.0"}), blanks = Row({"  42"}), none;
    one.fields = blanks.fields = none.fields = 1;
    Answer nullCount = Row({std::nullopt});
    nullCount.fields = 1;
    script.answers = {one, blanks, none, nullCount};
    EXPECT_EQ(FillPartLibraryList(&db, lib), 1);
    ASSERT_EQ(lib.rows.size(), 13u);
    EXPECT_EQ(script.executed[0], "select count(*) from parts;");
    EXPECT_EQ(script.executed[12], "select count(*) from import_staging;");
    EXPECT_EQ(lib.rows[0][0], u"parts");
    EXPECT_EQ(lib.rows[0][2], u"1");
    EXPECT_EQ(lib.rows[1][2], u"42");
    EXPECT_EQ(lib.rows[2][2], u"0") << "no row";
    EXPECT_EQ(lib.rows[3][2], u"0") << "a null count";
    EXPECT_EQ(lib.rows[3][1], u"Part pins and electrical characteristics");

    // A failing count keeps the rows before it.
    script.executed.clear();
    script.answers = {one, one};
    Answer failing;
    failing.ok = false;
    script.answers.push_back(failing);
    EXPECT_EQ(FillPartLibraryList(&db, lib), 0);
    EXPECT_EQ(lib.rows.size(), 2u);

    EXPECT_EQ(OpenSelectedLibraryTable(-1, &db).action, LibraryOpening::NoSelection);
    EXPECT_EQ(OpenSelectedLibraryTable(-1, &db).message, u"Select a table first.");
    EXPECT_EQ(OpenSelectedLibraryTable(0, &db).action, LibraryOpening::OpenPartsList);
    EXPECT_EQ(OpenSelectedLibraryTable(0, nullptr).action, LibraryOpening::NotAvailable);
    const LibraryOpening pins = OpenSelectedLibraryTable(3, &db);
    EXPECT_EQ(pins.action, LibraryOpening::ShowPurpose);
    EXPECT_EQ(pins.message,
              u"Part pins and electrical characteristics\n\nA dedicated editor for this table "
              u"will be added with the Create/Edit Part workflow.");
}

// ---- the dialogs' core on a real database, on both backends ---------------------------------

class BrowserOn : public ::testing::TestWithParam<kes::test::Backend> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(PartsDb_Open(&db, home.path().c_str())) << PartsDb_LastError(&db);
        std::vector<std::string> all = TableStatements();
        for (const auto& more : {IndexStatements(), InitialRowStatements()})
            all.insert(all.end(), more.begin(), more.end());
        for (const std::string& sql : all)
            ASSERT_TRUE(PartsDb_Execute(&db, sql.c_str())) << sql << PartsDb_LastError(&db);
        const ImportReport r =
            ImportParts(db,
                        "manufacturer_part_number,manufacturer,generic_name,package_code\n"
                        "lm358n,TI,Dual op amp,DIP-8\nLM358,TI,Dual op amp,SOIC-8\n"
                        "1N4148,onsemi,Diode,DO-35\n\"A\\B-7\",Acme,Odd,\n"
                        "\"it's\",Acme,Quote,\nÄ1,Acme,Umlaut,\n",
                        ImportOptions{});
        ASSERT_TRUE(r.ran) << r.error;
        ASSERT_EQ(r.accepted, 6);
    }
    void TearDown() override { PartsDb_Close(&db); }
    std::vector<std::string> Numbers() const {
        std::vector<std::string> numbers;
        for (int i = 0; i < list.rows.Count(); ++i)
            numbers.push_back(kes::test::Narrow(list.rows.Field(i, 0)));
        return numbers;
    }
    kes::test::TestHome home{GetParam()};
    PartsDb db{};
    RecordingList list;
};

INSTANTIATE_TEST_SUITE_P(Backends, BrowserOn, ::testing::ValuesIn(kes::test::kBothBackends),
                         [](const auto& info) { return kes::test::BackendName(info.param); });

// Typed text only ever selects: the same rows in the same order on both backends, and the
// database as it was.
TEST_P(BrowserOn, SearchAndListFindTheSameRows) {
    using V = std::vector<std::string>;
    struct Case {
        std::u16string text;
        V numbers;
    };
    const Case cases[] = {
        {u"", {"1N4148", "A\\B-7", "LM358", "it's", "lm358n", "Ä1"}},
        {u"lm358", {"LM358", "lm358n"}},
        {u"soic", {"LM358"}},
        {u"a\\b", {"A\\B-7"}},
        {u"it's", {"it's"}},
        {u"ä1", {}},
        {u"%", {"1N4148", "A\\B-7", "LM358", "it's", "lm358n", "Ä1"}},
        {u"'; delete from parts; --", {}},
        {u"x' or '1'='1", {}},
    };
    for (const Case& c : cases) {
        SearchParts(&db, list, c.text);
        EXPECT_EQ(Numbers(), c.numbers) << kes::test::Narrow(c.text);
        EXPECT_EQ(list.status, kes::test::Wide(std::to_string(c.numbers.size()) + " part" +
                                               (c.numbers.size() == 1 ? "" : "s") + " found"));
    }
    struct Lib : PartLibraryListPort {
        void Clear() override { counts.clear(); }
        bool AddRow(std::u16string_view, std::u16string_view, std::u16string_view c) override {
            counts.push_back(kes::test::Narrow(c));
            return true;
        }
        std::vector<std::string> counts;
    } lib;
    ASSERT_EQ(FillPartLibraryList(&db, lib), 1);
    EXPECT_EQ(lib.counts[0], "6") << "parts";
    EXPECT_EQ(lib.counts[1], "0") << "categories: the file names none";
}

// A failing query shows the backend's reason after "Database error: ".
TEST_P(BrowserOn, AFailingListShowsTheBackendsReason) {
    ASSERT_TRUE(PartsDb_Execute(&db, "drop table parts;"));
    FillPartsList(&db, list, "");
    EXPECT_EQ(list.rows.Count(), 0);
    EXPECT_EQ(list.status, GetParam() == kes::test::Backend::Server
                               ? u"Database error: relation \"parts\" does not exist"
                               : u"Database error: no such table: parts");
}

TEST(BrowserOnServer, ALostConnectionFailsOneListThenReconnects) {
    kes::test::TestHome home(kes::test::Backend::Server);
    PartsDb db{};
    ASSERT_TRUE(PartsDb_Open(&db, home.path().c_str())) << PartsDb_LastError(&db);
    ASSERT_TRUE(PartsDb_Execute(&db, TableStatements()[3].c_str()));
    RecordingList list;
    kes::test::DropServerConnections(home);
    FillPartsList(&db, list, "");
    EXPECT_EQ(list.status,
              u"Database error: the connection to the database server was lost; the next "
              u"statement connects again");
    FillPartsList(&db, list, "");
    EXPECT_EQ(list.status, u"0 parts found");
    PartsDb_Close(&db);
}

}  // namespace
}  // namespace kes
