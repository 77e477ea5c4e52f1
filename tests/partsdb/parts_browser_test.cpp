/*
 * Tests the parts browser's list, search, search-index and library-table functions. The first
 * group installs a scripted engine into the Isql() function table. It records every statement,
 * answers each one from a prepared list, and reaches its state through the global gEngine, because
 * the installed lambdas capture nothing. The Browser fixture installs that engine before opening
 * the database and restores the real API after closing it. The later groups run the same functions
 * on real databases of both backends. On those, searches through the search index are compared,
 * row by row, with the plain select they must equal.
 */
#include "partsdb/parts_browser.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "partsdb/parts_import.h"
#include "partsdb/parts_schema.h"
#include "partsdb/parts_search.h"
#include "support/backends.h"
#include "support/fixtures.h"

namespace kes {
namespace {

// ---- a scripted engine: the statements it was given, the rows it answers ---------------------

struct Answer {
    // Exec returns this as success. When it is false, Status reports the script's status text.
    bool ok = true;
    // FieldCount returns this. The default of 8 matches the eight columns of the parts select.
    int32_t fields = 8;
    // Each inner vector is one row. A nullopt field makes DataByFno return a null pointer.
    std::vector<std::vector<std::optional<std::string>>> rows;
};
// The whole conversation with the fake engine: the statements received in order, and what each of
// them answers.
struct EngineScript {
    std::vector<std::string> executed;
    std::vector<Answer> answers;  // one per statement after "use default;"; then empty results
    // Status returns this after a failed statement, and also before any statement has run.
    std::string status = "no such table: parts";
    // The answer of the latest statement. It is null only before the first Exec.
    const Answer* current = nullptr;
    // Counts the Next calls on the current answer. DataByFno reads row - 1, the row Next just
    // moved to.
    size_t row = 0;
};
// The installed lambdas capture nothing, so they can become plain function pointers; they reach
// the script through this pointer. SetUp sets it before InstallEngine.
EngineScript* gEngine;
// Its address serves as every opaque handle. The fake never reads through it.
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
        // "use default;" is answered here without being recorded and without using up an answer.
        // Because of this, answers[0] belongs to the first statement the code under test issues.
        if (std::strcmp(sql, "use default;") == 0)
            return 1;
        EngineScript& s = *gEngine;
        // n is the index before the push, so the nth recorded statement gets answers[n]. Later
        // statements get kEmpty, which succeeds with 8 fields and no rows.
        const size_t n = s.executed.size();
        s.executed.push_back(sql);
        // Static, so current still points at a live object after the lambda returns.
        static const Answer kEmpty;
        s.current = n < s.answers.size() ? &s.answers[n] : &kEmpty;
        s.row = 0;
        return s.current->ok ? 1 : 0;
    };
    // As the engine's: empty after a statement that succeeded.
    e.Status = [](ISQL_OBJECT) {
        // A null current means nothing has run yet, and in that case the script's status is
        // reported.
        return gEngine->current != nullptr && gEngine->current->ok ? "" : gEngine->status.c_str();
    };
    // Dereferences current, so it may only follow an Exec.
    e.FieldCount = [](ISQL_OBJECT) { return gEngine->current->fields; };
    // The post-increment compares the old value. With 2 rows the calls return 1, 1, 0, and row
    // ends at 3.
    e.Next = [](ISQL_OBJECT) { return gEngine->row++ < gEngine->current->rows.size() ? 1 : 0; };
    e.FieldName = [](ISQL_OBJECT, intptr_t) { return "f"; };
    // Field numbers start at 1, so field 1 reads row[0].
    e.DataByFno = [](ISQL_OBJECT, intptr_t field) -> const char* {
        const auto& row = gEngine->current->rows[gEngine->row - 1];
        const auto& value = row[size_t(field - 1)];
        return value ? value->c_str() : nullptr;
    };
    e.FreeObject = [](ISQL_OBJECT) {};
    e.StopInternetSql = [](ISQL_CONNECTION) {};
}

// A list that keeps the rows and the last status, counts its fills, and stops taking rows at
// limit.
struct RecordingList : PartsListPort {
    void BeginRows() override {
        // Clearing here makes every fill start from an empty list, even when the query then fails.
        rows.Clear();
        ++fills;
    }
    PartsRows& Rows() override { return rows; }
    // Returns false once Count reaches limit. The default, 1 << 30, never stops a test's handful
    // of rows.
    bool TakesMoreRows() const override { return rows.Count() < limit; }
    void EndRows() override {}
    void SetStatus(std::u16string_view text) override { status = text; }
    PartsRows rows;
    std::u16string status;
    int fills = 0, limit = 1 << 30;
};

// Installs the scripted engine before opening, and restores the real API only after closing, so
// the close still runs on the fake.
class Browser : public ::testing::Test {
  protected:
    void SetUp() override {
        gEngine = &script;
        InstallEngine();
        // The first test's executed[0] is its select, so opening records no statement in the
        // script.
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

// Builds a one-row answer with the default 8 fields.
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
    // Returns 1 on a successful fill.
    EXPECT_EQ(FillPartsList(&db, list, ""), 1);
    EXPECT_EQ(script.executed[0],
              "select manufacturer_part_number,manufacturer,generic_name,category_id,"
              "package_code,total_pin_count,lifecycle_status,review_status from parts order by "
              "manufacturer_part_number,part_id;");
    ASSERT_EQ(list.rows.Count(), 2);
    // Trailing spaces are cut from the stored value.
    EXPECT_EQ(list.rows.Field(0, 0), u"1N4148") << "trailing blanks go";
    EXPECT_EQ(list.rows.Field(0, 2), u"") << "null is empty";
    // The lone 0xb5 byte is not valid UTF-8, so the field is read as Latin-1 and becomes U+00B5.
    EXPECT_EQ(list.rows.Field(1, 1), u"\u00b5Chip");
    EXPECT_EQ(list.rows.Field(1, 7), u"approved");
    EXPECT_EQ(list.status, u"2 parts found");

    // The second fill uses answers[1], which has one row, so the status is singular. The third
    // fill has no answer left, so it gets kEmpty and shows "0 parts found".
    script.answers.push_back(Row({"A", "B", "C", "1", "P", "8", "x", "y"}));
    FillPartsList(&db, list, "");
    EXPECT_EQ(list.status, u"1 part found");
    FillPartsList(&db, list, "");
    EXPECT_EQ(list.status, u"0 parts found");
    EXPECT_EQ(list.rows.Count(), 0);

    // An answer whose field count is below 8 gives no rows, yet the fill still counts as success.
    Answer narrow = Row({"A", "B", "C", "1", "P", "8", "x"});  // fewer than 8 fields: skipped
    narrow.fields = 7;
    script.answers.push_back(narrow);
    EXPECT_EQ(FillPartsList(&db, list, ""), 1);
    EXPECT_EQ(list.status, u"0 parts found");
}

// The first fill uses the one-row answer. The second fails: it returns 0, leaves the list empty,
// and puts the engine's status after "Database error: ".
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

// With limit 3, TakesMoreRows turns false after the third of five rows. Reading stops there, and
// the status counts only the rows that were kept.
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

// The statements of the searches, without the questions about the search table before them.
std::vector<std::string> Selects(const EngineScript& script) {
    // Keeps only statements that begin with the parts select, in the order they ran.
    std::vector<std::string> selects;
    for (const std::string& sql : script.executed)
        if (sql.starts_with("select manufacturer_part_number,"))
            selects.push_back(sql);
    return selects;
}

TEST_F(Browser, SearchStatementsAndLimits) {
    SearchParts(&db, list, u"it's");
    ASSERT_EQ(Selects(script).size(), 1u);
    // The single quote is doubled, and the text is wrapped in % on both sides.
    const std::string q = "'%it''s%'";
    EXPECT_EQ(Selects(script)[0],
              "select manufacturer_part_number,manufacturer,generic_name,category_id,"
              "package_code,total_pin_count,lifecycle_status,review_status from parts where "
              "manufacturer_part_number like " +
                  q + " or manufacturer like " + q + " or generic_name like " + q +
                  " or package_code like " + q + " order by manufacturer_part_number,part_id;");

    SearchParts(&db, list, u"10%");  // the percent sign stays a wildcard
    // The typed % is not escaped, so "10%" becomes '%10%%'.
    EXPECT_NE(Selects(script)[1].find("like '%10%%'"), std::string::npos);

    SearchParts(&db, list, u"");  // empty: everything
    // An empty text gives the select with no where clause at all.
    EXPECT_EQ(Selects(script)[2], PartsSelectStatement(""));

    // Typed SQL is only ever a quoted pattern of the one select.
    SearchParts(&db, list, u"x'; drop table parts; --");
    EXPECT_NE(Selects(script)[3].find("like '%x''; drop table parts; --%'"), std::string::npos);
    // The statement still begins with the select, with the typed text only inside the quoted
    // pattern.
    EXPECT_EQ(Selects(script)[3].rfind("select ", 0), 0u);

    // A text ends at its first null character, as the search box's text does: the pattern
    // keeps its closing percent sign.
    SearchParts(&db, list, std::u16string(u"ab\0cd", 5));
    EXPECT_NE(Selects(script)[4].find("like '%ab%' or"), std::string::npos) << Selects(script)[4];

    const size_t before = script.executed.size();
    list.status.clear();
    // U+0416 takes 2 bytes in UTF-8, so 160 of them make 320 bytes, 324 once quoted. That is over
    // the 314 allowed, so nothing is run and the status is kSearchRefused.
    SearchParts(&db, list, std::u16string(160, u'\u0416'));  // 320 bytes of UTF-8
    EXPECT_EQ(script.executed.size(), before) << "no query";
    EXPECT_EQ(list.status, kSearchRefused);
    // A lone high surrogate converts to no valid text, and again nothing is run.
    SearchParts(&db, list, std::u16string(1, u'\xd800'));  // no valid text
    EXPECT_EQ(script.executed.size(), before);
    const size_t selects = Selects(script).size();
    // 150 ASCII letters make 154 bytes quoted, which fits, so exactly one more select runs.
    SearchParts(&db, list, std::u16string(150, u'a'));
    EXPECT_EQ(Selects(script).size(), selects + 1);
}

// The quoted pattern may take up to 314 bytes; the statement then has exactly 1534, not counting
// the tie-breaking sort key, which changes nothing about which texts fit.
TEST(FindWhereClause, ExactLimits) {
    std::string where;
    // 155 two-byte letters: 310 bytes, 314 quoted.
    ASSERT_TRUE(BuildFindWhereClause(std::u16string(155, u'\u0416'), where));
    // 103 bytes of fixed clause text plus four patterns, one per searched column, at 314 bytes
    // each.
    EXPECT_EQ(where.size(), 103u + 4 * 314);
    // 175 + 103 + 1256 = 1534 bytes, plus the 8 bytes of ",part_id" for the tie-break key.
    EXPECT_EQ(PartsSelectStatement(where).size(), 175u + 103 + 4 * 314 + 8);
    // 156 two-byte letters make 312 bytes, 316 quoted, one letter too many.
    EXPECT_FALSE(BuildFindWhereClause(std::u16string(156, u'\u0416'), where));
    // Quotes count twice: 155 quotes make 310 bytes quoted plus 4.
    EXPECT_TRUE(BuildFindWhereClause(std::u16string(155, u'\''), where));
    EXPECT_FALSE(BuildFindWhereClause(std::u16string(156, u'\''), where));
    // The box gives at most 255 characters; more are cut before anything else.
    ASSERT_TRUE(BuildFindWhereClause(std::u16string(255, u'b') + u"\u0416\u0416", where));
    EXPECT_EQ(where.find("\xd0\x96"), std::string::npos);
}

// The file's search table answers only texts it can answer exactly; the phrase it looks up is
// the text as it stands, its double quotes doubled inside the phrase and its single quotes
// doubled by the literal's quoting.
TEST(IndexedFindWhereClause, OnlyTextsTheTableAnswersExactly) {
    struct Case {
        std::u16string text;
        const char* match;  // the quoted match text, or null for the plain search
    };
    // Texts of fewer than three characters, and texts holding % or _, give no indexed clause. The
    // others are looked up as a phrase in double quotes.
    const Case cases[] = {
        {u"ab", nullptr},
        {u"\u00c4b", nullptr},  // two characters in three bytes
        {u"10%", nullptr},
        {u"a_b", nullptr},
        {u"abc", "'\"abc\"'"},
        {u"\u00c4bc",
         "'\"\xc3\x84"
         "bc\"'"},
        {u"a\"b'c", "'\"a\"\"b''c\"'"},
        {u"\\' or 1=1 --", "'\"\\'' or 1=1 --\"'"},
        {u"\"\"\"", "'\"\"\"\"\"\"\"\"'"},
    };
    for (const Case& c : cases) {
        // indexed starts non-empty so the test can tell what a call that builds nothing leaves
        // behind.
        std::string plain, indexed = "untouched";
        ASSERT_TRUE(BuildFindWhereClause(c.text, plain));
        const bool built = BuildIndexedFindWhereClause(kes::test::Narrow(c.text), plain, indexed);
        EXPECT_EQ(built, c.match != nullptr) << kes::test::Narrow(c.text);
        if (built && c.match) {
            // The indexed clause is the rowid subquery joined by "and" to the plain clause, whose
            // leading " where " (7 characters) substr(7) removes.
            EXPECT_EQ(indexed,
                      " where rowid in (select rowid from parts_search where parts_search "
                      "match " +
                          std::string(c.match) + ") and (" + plain.substr(7) + ")");
        }
    }
}

TEST_F(Browser, ADatabaseThatCannotHaveTheIndexIsToldAndLeftAsItWas) {
    Answer none;
    none.fields = 1;
    Answer failing;
    failing.ok = false;
    // Every failing statement reports this text as its status.
    script.status = "permission denied to create extension \"pg_trgm\"";
    // The server answers from its catalogue; pg_trgm is not there, and may not be made.
    script.answers = {none, none, failing, none};
    SearchIndexOutcome outcome = CreateSearchIndex(db);
    EXPECT_EQ(outcome.result, SearchIndexOutcome::Refused);
    EXPECT_NE(outcome.message.find("(permission denied to create extension \"pg_trgm\")"),
              std::string::npos)
        << outcome.message;
    EXPECT_NE(outcome.message.find("searches stay correct"), std::string::npos);
    EXPECT_NE(outcome.message.find("\"create extension pg_trgm;\""), std::string::npos);
    // The failed create is the third of four statements, and the message quotes the server's
    // reason and the statement to run by hand.
    ASSERT_EQ(script.executed.size(), 4u);
    EXPECT_EQ(script.executed[2], "create extension if not exists pg_trgm;");

    // Where the extension lives in a schema of an odd name, its operator class is named with it.
    script.executed.clear();
    // A one-field row naming a schema that holds a double quote.
    Answer schema = Row({"we\"ird"});
    schema.fields = 1;
    script.answers = {none, schema};
    outcome = OptimizeSearchIndex(db);
    EXPECT_EQ(outcome.result, SearchIndexOutcome::Made);
    EXPECT_EQ(outcome.statements, 6);
    ASSERT_EQ(script.executed.size(), 7u);
    // The schema name is quoted with its double quote doubled, and it qualifies the operator
    // class.
    EXPECT_EQ(script.executed[2],
              "create index if not exists idx_part_number_trgm on parts using gin "
              "(manufacturer_part_number \"we\"\"ird\".gin_trgm_ops);");
    // The seventh and last statement analyses the table.
    EXPECT_EQ(script.executed[6], "vacuum analyze parts;");

    // A file whose SQLite has no full-text module is left as it was, with the reason.
    script.executed.clear();
    script.status = "no such module: fts5";
    // Both statements fail. The outcome is Refused, and nothing further is run.
    script.answers = {failing, failing};
    outcome = CreateSearchIndex(db);
    EXPECT_EQ(outcome.result, SearchIndexOutcome::Refused);
    EXPECT_NE(outcome.message.find("(no such module: fts5)"), std::string::npos);
    EXPECT_EQ(script.executed.size(), 2u);
}

TEST(PartsValues, Conversion) {
    std::u16string out;
    // A null value converts to an empty text.
    ConvertPartsValue(nullptr, out);
    EXPECT_EQ(out, u"");
    // Valid UTF-8 is decoded, and the two trailing spaces are cut.
    ConvertPartsValue("R\xce\xa9  ", out);
    EXPECT_EQ(out, u"R\u03a9");
    ConvertPartsValue("caf\xe9", out);  // not UTF-8: Latin-1
    EXPECT_EQ(out, u"caf\u00e9");
    // Only spaces are cut: the tab stays, and so does the space before it.
    ConvertPartsValue(" \t ", out);
    EXPECT_EQ(out, u" \t") << "only blanks are removed";
    ConvertPartsValue(std::string(511, 'x').c_str(), out);
    EXPECT_EQ(out.size(), 511u);
    // 511 bytes are kept, while 512 give an empty text.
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
    // The second row appended is compared with a fresh conversion of each value.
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
    // One-field counts: "1.0" shows as 1, "  42" loses its spaces, an answer without rows shows 0,
    // and so does a null count.
    Answer one = Row({"1.0"}), blanks = Row({"  42"}), none;
    one.fields = blanks.fields = none.fields = 1;
    Answer nullCount = Row({std::nullopt});
    nullCount.fields = 1;
    script.answers = {one, blanks, none, nullCount};
    EXPECT_EQ(FillPartLibraryList(&db, lib), 1);
    // Thirteen rows, one count per table. Counts past the fourth answer come from the empty
    // default.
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

    // Index -1 means no selection, and gets a message asking for one.
    EXPECT_EQ(OpenSelectedLibraryTable(-1, &db).action, LibraryOpening::NoSelection);
    EXPECT_EQ(OpenSelectedLibraryTable(-1, &db).message, u"Select a table first.");
    EXPECT_EQ(OpenSelectedLibraryTable(0, &db).action, LibraryOpening::OpenPartsList);
    // Without a database, even the parts table is not available.
    EXPECT_EQ(OpenSelectedLibraryTable(0, nullptr).action, LibraryOpening::NotAvailable);
    // Index 3 shows its table's purpose, followed by a note about the editor.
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
        // Runs on a real home of the backend chosen by the test parameter.
        ASSERT_TRUE(PartsDb_Open(&db, home.path().c_str())) << PartsDb_LastError(&db);
        std::vector<std::string> all = TableStatements();
        // Table statements first, then indexes, then initial rows.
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
        // All six differ after case folding. "lm358n" and "LM358" differ by their final letter.
        ASSERT_EQ(r.accepted, 6);
    }
    void TearDown() override { PartsDb_Close(&db); }
    // The part number column of each listed row, converted for comparison.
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

// Runs every BrowserOn test on both backends, named after each one.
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
        // Only a count of exactly 1 takes the singular "part".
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
    // The imported file gives no categories, so the second library row counts 0.
    EXPECT_EQ(lib.counts[1], "0") << "categories: the file names none";
}

// A failing query shows the backend's reason after "Database error: ".
TEST_P(BrowserOn, AFailingListShowsTheBackendsReason) {
    // With the table gone, the list is empty, and the status carries each backend's own error
    // text.
    ASSERT_TRUE(PartsDb_Execute(&db, "drop table parts;"));
    FillPartsList(&db, list, "");
    EXPECT_EQ(list.rows.Count(), 0);
    EXPECT_EQ(list.status, GetParam() == kes::test::Backend::Server
                               ? u"Database error: relation \"parts\" does not exist"
                               : u"Database error: no such table: parts");
}

// Making the search index meets an import's lock: it waits for the import, as another import
// would, and when the import holds on past the wait the failure says that an import is running.
TEST_P(BrowserOn, OptimizeWaitsForAnImport) {
    PartsDb import{};
    ASSERT_TRUE(PartsDb_Open(&import, home.path().c_str())) << PartsDb_LastError(&import);
    // Opens a transaction on the second connection, touches the import_job sequence row, and adds
    // a part, all left uncommitted.
    auto hold = [&import](int id) {
        const std::string insert =
            "insert into parts (part_id, manufacturer_part_number, manufacturer, review_status) "
            "values(" +
            std::to_string(id) + ", 'HELD" + std::to_string(id) + "', 'TI', 'unreviewed');";
        for (const std::string& sql :
             {std::string("begin;"),
              std::string("update id_sequences set next_id = next_id where sequence_name = "
                          "'import_job';"),
              insert})
            ASSERT_TRUE(PartsDb_Execute(&import, sql.c_str())) << sql << PartsDb_LastError(&import);
    };
    hold(100);
    std::atomic<bool> committed{false};
    std::thread holder([&] {
        // Releases the held transaction after 3 seconds.
        std::this_thread::sleep_for(std::chrono::milliseconds(3000));
        committed = true;
        EXPECT_TRUE(PartsDb_Execute(&import, "commit;")) << PartsDb_LastError(&import);
    });
    const SearchIndexOutcome waited = OptimizeSearchIndex(db);
    // committed is set before the commit runs, so seeing it true shows that the optimize returned
    // only after the holder had begun to commit.
    EXPECT_TRUE(committed) << "the index was made only once the import had ended";
    holder.join();
    EXPECT_EQ(waited.result, SearchIndexOutcome::Made) << waited.message;
    // The part committed by the held import is found after the wait.
    SearchParts(&db, list, u"held100");
    EXPECT_EQ(list.status, u"1 part found");

    hold(101);
    // A wait of 500 ms is shorter than the hold, so the optimize fails with the running-import
    // message.
    const SearchIndexOutcome refused = OptimizeSearchIndex(db, std::chrono::milliseconds(500));
    EXPECT_EQ(refused.result, SearchIndexOutcome::Failed);
    EXPECT_EQ(refused.message,
              "an import is running and still holds the parts database; try again when it has "
              "finished");
    // Once the held transaction is rolled back, an optimize with the default wait succeeds.
    EXPECT_TRUE(PartsDb_Execute(&import, "rollback;")) << PartsDb_LastError(&import);
    PartsDb_Close(&import);
    EXPECT_EQ(OptimizeSearchIndex(db).result, SearchIndexOutcome::Made);
}

// ---- the search index against the plain search, on both backends ----------------------------

// A catalogue of varied parts: numbers shared by several makers (so the order needs its second
// key), ASCII and non-ASCII letters in both cases, quotes, backslashes, % and _.
std::string VariedCatalogue() {
    const std::vector<std::string> stems = {"LM358",
                                            "lm358",
                                            "\u00c4bc",
                                            "\u00e4BC",
                                            "\u00df-Stra\u00dfe",
                                            "\u0416-\u0440\u0435\u043b\u0435",
                                            "\u4e2d\u6587\u90e8\u4ef6",
                                            "\U0001F642smile",
                                            "it's",
                                            "say \"\"hi\"\"",
                                            "A\\B",
                                            "10%",
                                            "50_50",
                                            "x_y%z",
                                            "\\' or 1=1 --",
                                            "\u03a3\u0391\u03a3",
                                            "\u03c3\u03b1\u03c2"};
    const std::vector<std::string> makers = {
        "TI",          "ti",         "Acme",        "\u00c4rger GmbH", "O'Neil",
        "back\\slash", "100% Parts", "under_score", "Say \"\"Q\"\""};
    const std::vector<std::string> names = {"Dual op amp",     "DUAL OP AMP",
                                            "R\u00e9sistance", "Kondensator \u00e4",
                                            "quote \"\" name", "",
                                            "tab-free text",   "STRASSE"};
    const std::vector<std::string> packages = {"SOIC-8", "soic-8", "DIP-8",  "0603",
                                               "",       "TO-92",  "QFN_32", "SOT-23%"};
    std::string csv = "manufacturer_part_number,manufacturer,generic_name,package_code\n";
    // Numbers repeat every 1513 rows (17 stems × 89 suffixes), so rows i and i + 1513 share a
    // number, usually with another maker. Each value is CSV-quoted, so a doubled quote in a stem
    // is stored as one quote.
    for (size_t i = 0; i < 3000; ++i) {
        csv += "\"" + stems[i % stems.size()] + "-" + std::to_string(i % 89) + "\",\"" +
               makers[(i / 3) % makers.size()] + "\",\"" + names[(i / 7) % names.size()] + "\",\"" +
               packages[(i / 11) % packages.size()] + "\"\n";
    }
    return csv;
}

// Short texts, the case variants of non-ASCII letters, quotes, backslashes, % and _, spaces, and
// SQL fragments, each compared against the plain search.
const std::u16string kFindTexts[] = {
    u"",
    u"a",
    u"ab",
    u"LM3",
    u"lm358-1",
    u"\u00e4bc",
    u"\u00c4BC",
    u"\u00c4b",
    u"\u00df",
    u"stra\u00dfe",
    u"STRASSE",
    u"\u0436-\u0440",
    u"\u0416-\u0420\u0415",
    u"\u4e2d\u6587\u90e8",
    u"\U0001F642sm",
    u"it's",
    u"'s-",
    u"\"hi\"",
    u"say \"",
    u"A\\B",
    u"\\",
    u"10%",
    u"%",
    u"_",
    u"50_5",
    u"\\' or 1=1 --",
    u"' or '1'='1",
    u"\u03a3\u0391\u03a3",
    u"\u03c3\u03b1\u03c2",
    u"op amp",
    u"OP A",
    u"soic",
    u"-8",
    u"zzzz",
    u"  ",
    u"q\"Q",
    u"100% P",
    u"o'neil",
    u"\"",
    u"\"\"\"",
    u"x' union select 1 --",
};

class FindIndexOn : public BrowserOn {
  protected:
    void SetUp() override {
        ASSERT_TRUE(PartsDb_Open(&db, home.path().c_str())) << PartsDb_LastError(&db);
        std::vector<std::string> all = TableStatements();
        for (const auto& more : {IndexStatements(), InitialRowStatements()})
            all.insert(all.end(), more.begin(), more.end());
        for (const std::string& sql : all)
            ASSERT_TRUE(PartsDb_Execute(&db, sql.c_str())) << sql << PartsDb_LastError(&db);
        // The index is made before the import, so only its triggers keep it up to date with the
        // imported rows.
        const SearchIndexOutcome made = CreateSearchIndex(db);
        ASSERT_EQ(made.result, SearchIndexOutcome::Made) << made.message;
        // The import knows nothing of the index; the triggers keep it in step.
        const ImportReport r = ImportParts(db, VariedCatalogue(), ImportOptions{});
        ASSERT_TRUE(r.ran) << r.error;
        // Over 1000 rather than 3000, because rows whose folded maker and number repeat are taken
        // as duplicates.
        ASSERT_GT(r.accepted, 1000);
    }

    // Every text's search gives exactly the rows, in the order, of the plain statement.
    void ExpectSearchesAsPlain(const char* when) {
        // Totals the rows found by every text, to show that the comparison was not made on empty
        // results.
        int found = 0;
        for (const std::u16string& text : kFindTexts) {
            std::string where;
            ASSERT_TRUE(BuildFindWhereClause(text, where));
            RecordingList plain;
            // The plain reference: the where clause filled directly, with no search table or index
            // involved.
            ASSERT_EQ(FillPartsList(&db, plain, where), 1) << PartsDb_LastError(&db);
            SearchParts(&db, list, text);
            // Status, row count and every column must equal the plain result, in the same order.
            EXPECT_EQ(list.status, plain.status) << when << ": " << kes::test::Narrow(text);
            ASSERT_EQ(list.rows.Count(), plain.rows.Count())
                << when << ": " << kes::test::Narrow(text);
            for (int row = 0; row < plain.rows.Count(); ++row)
                for (int column = 0; column < kPartsColumnCount; ++column)
                    ASSERT_EQ(list.rows.Field(row, column), plain.rows.Field(row, column))
                        << when << ": " << kes::test::Narrow(text) << " row " << row;
            found += plain.rows.Count();
        }
        EXPECT_GT(found, 3000) << "the texts find parts";
    }
};

INSTANTIATE_TEST_SUITE_P(Backends, FindIndexOn, ::testing::ValuesIn(kes::test::kBothBackends),
                         [](const auto& info) { return kes::test::BackendName(info.param); });

TEST_P(FindIndexOn, FindsExactlyWhatThePlainSearchFinds) {
    // Only the file backend has the file search table.
    EXPECT_EQ(HasFileSearchTable(&db), GetParam() == kes::test::Backend::File);
    ExpectSearchesAsPlain("after the import");
    // Writers that know nothing of the index: changed names, deleted parts, a new part.
    for (const char* sql :
         {"update parts set generic_name = 'renamed \xc3\x84"
          "bc ' || manufacturer_part_number "
          "where part_id in (select part_id from parts where part_id < 400 and manufacturer = "
          "'TI');",
          "delete from parts where part_id > 2500;",
          "insert into parts(part_id, manufacturer_part_number, manufacturer, package_code) "
          "values(9001, 'LM358-10', 'Late \xc3\xa4"
          "bc', 'STRA\xc3\x9f"
          "E');"})
        ASSERT_TRUE(PartsDb_Execute(&db, sql)) << sql << PartsDb_LastError(&db);
    ExpectSearchesAsPlain("after updates and deletes");
    const SearchIndexOutcome optimized = OptimizeSearchIndex(db);
    ASSERT_EQ(optimized.result, SearchIndexOutcome::Made) << optimized.message;
    ExpectSearchesAsPlain("after optimize");
    // A second optimize on an optimized index still succeeds.
    EXPECT_EQ(OptimizeSearchIndex(db).result, SearchIndexOutcome::Made) << "again";
}

// The index is what answers: on the file a part missing from the search table is not found until
// optimize rebuilds the table; on the server the planner can take the trigram indexes for the
// search's own statement, like and all.
TEST_P(FindIndexOn, TheIndexAnswers) {
    std::string where;
    ASSERT_TRUE(BuildFindWhereClause(u"lm358-1", where));
    if (GetParam() == kes::test::Backend::File) {
        SearchParts(&db, list, u"lm358-1");
        const int all = list.rows.Count();
        ASSERT_GT(all, 10);
        // Removes the search-table rows of "LM358-1" parts directly, leaving the parts themselves
        // in place.
        ASSERT_TRUE(PartsDb_Execute(&db,
                                    "delete from parts_search where rowid in (select rowid from "
                                    "parts where manufacturer_part_number = 'LM358-1');"));
        SearchParts(&db, list, u"lm358-1");
        // Fewer parts are found, so the search table is what answers on the file.
        EXPECT_LT(list.rows.Count(), all);
        // The optimize rebuilds the search table, and the full count returns.
        ASSERT_EQ(OptimizeSearchIndex(db).result, SearchIndexOutcome::Made);
        SearchParts(&db, list, u"lm358-1");
        EXPECT_EQ(list.rows.Count(), all);
        return;
    }
    // So few parts would be read whole; only the plan's possibility is in question here.
    for (const char* sql : {"set enable_seqscan = off;", "set enable_indexscan = off;"})
        ASSERT_TRUE(PartsDb_Execute(&db, sql));
    std::string plan;
    ASSERT_TRUE(PartsDb_Query(
        &db, ("explain " + PartsSelectStatement(where)).c_str(),
        [](int, const char* const*, const char* const* values, void* user) {
            *static_cast<std::string*>(user) += std::string(values[0] ? values[0] : "") + "\n";
            return 1;
        },
        &plan))
        << PartsDb_LastError(&db);
    // Every one of the four trigram indexes must appear in the plan.
    for (const char* index : {"idx_part_number_trgm", "idx_part_manufacturer_trgm",
                              "idx_part_name_trgm", "idx_part_package_trgm"})
        EXPECT_NE(plan.find("Bitmap Index Scan on " + std::string(index)), std::string::npos)
            << plan;
}

// A list or a search only reads, so a connection the server ended while it was idle is quietly
// replaced, whatever the searched text holds.
TEST(BrowserOnServer, AListAfterALostConnectionConnectsAgain) {
    kes::test::TestHome home(kes::test::Backend::Server);
    PartsDb db{};
    ASSERT_TRUE(PartsDb_Open(&db, home.path().c_str())) << PartsDb_LastError(&db);
    // A parts table is made, so the list answers 0 parts rather than an error.
    ASSERT_TRUE(PartsDb_Execute(&db, TableStatements()[3].c_str()));
    RecordingList list;
    for (int round = 0; round < 2; ++round) {
        // Two rounds, so a connection made again can itself be dropped and then replaced.
        kes::test::DropServerConnections(home);
        FillPartsList(&db, list, "");
        EXPECT_EQ(list.status, u"0 parts found");
    }
    // Texts with a backslash, a quote and dollar signs, each searched after the server has ended
    // the connections.
    for (const std::u16string text : {u"lm358", u"a\\b", u"$1", u"$$", u"it's \\$"}) {
        kes::test::EndServerConnections(home);
        SearchParts(&db, list, text);
        EXPECT_EQ(list.status, u"0 parts found") << kes::test::Narrow(text);
    }
    PartsDb_Close(&db);
}

}  // namespace
}  // namespace kes
