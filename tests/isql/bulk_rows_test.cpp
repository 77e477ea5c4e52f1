// Many rows into one table at once: values are only data on both backends, the table name is
// checked, and the rows of a call are added together or not at all.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "isql/isql.h"
#include "support/backends.h"
#include "support/fixtures.h"

namespace {

using namespace kes::test;

class BulkRows : public ::testing::TestWithParam<Backend> {
  protected:
    void SetUp() override {
        instance = ISQL_CreateInternetSqlInstance();
        ASSERT_NE(instance, nullptr);
        connection = ISQL_StartInternetSql(instance, home.path().c_str(), "", "");
        ASSERT_NE(connection, nullptr);
        object = ISQL_NewObject(connection);
        ASSERT_NE(object, nullptr);
        ASSERT_GT(ISQL_Exec(object, "use default;"), 0) << ISQL_Status(object);
        Run("create table t(n number(8), a char(255), b char(255));");
    }
    void TearDown() override {
        ISQL_FreeObject(object);
        ISQL_StopInternetSql(connection);
        ISQL_FreeInstance(instance);
    }
    bool OnServer() const { return home.backend() == Backend::Server; }
    void Run(const char* sql) { ASSERT_GT(ISQL_Exec(object, sql), 0) << sql << ": " << Status(); }
    std::string Status() const { return ISQL_Status(object); }
    // Every row of a query, its values joined by '|', NULL as <null>.
    std::vector<std::string> Rows(const char* sql) {
        std::vector<std::string> rows;
        if (ISQL_Exec(object, sql) <= 0) {
            return {"(failed: " + Status() + ")"};
        }
        while (ISQL_Next(object)) {
            std::string row;
            for (int f = 1; f <= ISQL_FieldCount(object); ++f) {
                const char* v = ISQL_DataByFno(object, f);
                row += (f > 1 ? "|" : "") + std::string(v ? v : "<null>");
            }
            rows.push_back(row);
        }
        return rows;
    }
    std::string Count(const char* table) {
        const auto rows = Rows((std::string("select count(*) from ") + table + ";").c_str());
        return rows.empty() ? "(none)" : rows.front();
    }
    TestHome home{GetParam()};
    ISQL_INSTANCE instance = nullptr;
    ISQL_CONNECTION connection = nullptr;
    ISQL_OBJECT object = nullptr;
};

INSTANTIATE_TEST_SUITE_P(Backends, BulkRows, ::testing::ValuesIn(kBothBackends),
                         [](const auto& info) { return BackendName(info.param); });

// Texts that mean something to SQL or to the copy's text format come back as they went in, and
// an empty text stays apart from NULL.
TEST_P(BulkRows, HostileValuesAreOnlyData) {
    const std::vector<const char*> texts = {
        "O'Brien",
        "'); drop table t; --",
        "back\\slash",
        "\\",
        "ends with \\",
        "tab\there",
        "line\nfeed",
        "carriage\rreturn",
        "\\N",
        "\\.",
        "\\.\n",
        "before\n\\.\nafter",
        "\\t\\n\\r\\\\",
        "\t\n\r",
        "",
        "$1 ? :name %s",
        "Ω µ 日本 \xf0\x9f\x94\x8c",
    };
    std::vector<std::string> numbers;
    for (size_t i = 0; i < texts.size(); ++i) {
        numbers.push_back(std::to_string(i));
    }
    std::vector<const char*> values;
    std::vector<std::string> expected;
    for (size_t i = 0; i < texts.size(); ++i) {
        // Each text once beside a NULL and once beside an empty text.
        values.insert(values.end(), {numbers[i].c_str(), texts[i], i % 2 ? nullptr : ""});
        expected.push_back(numbers[i] + "|" + texts[i] + "|" + (i % 2 ? "<null>" : ""));
    }
    ASSERT_GT(ISQL_InsertRows(object, "t", 3, int32_t(texts.size()), values.data()), 0) << Status();
    EXPECT_EQ(Status(), "");
    EXPECT_EQ(Rows("select n, a, b from t order by n;"), expected);
    EXPECT_EQ(Rows("select count(*) from t where b is null;"),
              std::vector<std::string>{std::to_string(texts.size() / 2)});

    // The same table takes more rows later (a file keeps its prepared insert).
    const char* more[] = {"100", nullptr, "x"};
    ASSERT_GT(ISQL_InsertRows(object, "T", 3, 1, more), 0) << Status();
    EXPECT_EQ(Count("t"), std::to_string(texts.size() + 1));
    EXPECT_EQ(Rows("select n, a, b from t where n = 100;"),
              std::vector<std::string>{"100|<null>|x"});
}

// Only a plain identifier names the table: anything else is refused before it reaches SQL, and
// a wrong call changes nothing.
TEST_P(BulkRows, TableNamesAndShapesAreChecked) {
    const char* row[] = {"1", "a", "b"};
    const std::string tooLong(64, 't');
    for (const char* table :
         {"t; drop table t", "t(n)", "\"t\"", "t t", "default.t", "t--", "1t", "", "t\n",
          "t\xc3\xa4", tooLong.c_str(), static_cast<const char*>(nullptr)}) {
        EXPECT_EQ(ISQL_InsertRows(object, table, 3, 1, row), 0) << (table ? table : "(null)");
        EXPECT_NE(Status().find("invalid table name"), std::string::npos) << Status();
    }
    for (auto [columns, rows, values] :
         {std::tuple{0, 1, row}, std::tuple{1601, 1, row}, std::tuple{3, -1, row},
          std::tuple{3, 1, static_cast<const char**>(nullptr)}}) {
        EXPECT_EQ(ISQL_InsertRows(object, "t", columns, rows, values), 0);
        EXPECT_NE(Status().find("invalid rows"), std::string::npos) << Status();
    }
    EXPECT_EQ(Count("t"), "0");
    EXPECT_GT(ISQL_InsertRows(object, "t", 3, 0, nullptr), 0) << "no rows: nothing to do";

    // A table that is not there, or rows of the wrong shape, are the database's refusals.
    EXPECT_EQ(ISQL_InsertRows(object, "missing", 3, 1, row), 0);
    EXPECT_NE(Status().find("missing"), std::string::npos) << Status();
    EXPECT_EQ(ISQL_InsertRows(object, "t", 2, 1, row), 0);
    EXPECT_NE(Status(), "");
    EXPECT_EQ(Count("t"), "0");
    EXPECT_EQ(ISQL_InsertRows(nullptr, "t", 3, 1, row), 0);
}

// A refused row refuses the call's rows: outside a transaction nothing of them stays; inside
// one, the file goes on without them and the server's transaction can only be rolled back, as
// after any failed statement.
TEST_P(BulkRows, ARefusedRowRefusesTheCall) {
    Run("create table c(n number(8) not null, a char(8));");
    const char* rows[] = {"1", "a", "2", "b", nullptr, "no number", "4", "d"};
    EXPECT_EQ(ISQL_InsertRows(object, "c", 2, 4, rows), 0);
    EXPECT_NE(Status(), "");
    EXPECT_EQ(Count("c"), "0");

    Run("begin;");
    Run("insert into c values(10, 'before');");
    EXPECT_EQ(ISQL_InsertRows(object, "c", 2, 4, rows), 0);
    EXPECT_NE(Status().find("n"), std::string::npos) << Status();
    if (OnServer()) {
        EXPECT_EQ(ISQL_Exec(object, "insert into c values(11, 'after');"), 0);
        Run("rollback;");
        EXPECT_EQ(Count("c"), "0");
    } else {
        Run("insert into c values(11, 'after');");
        Run("commit;");
        EXPECT_EQ(Rows("select n from c order by n;"), (std::vector<std::string>{"10", "11"}));
    }
    // The table takes good rows afterwards.
    const char* good[] = {"20", "x", "21", "y"};
    ASSERT_GT(ISQL_InsertRows(object, "c", 2, 2, good), 0) << Status();
    EXPECT_EQ(Rows("select count(*) from c where n >= 20;"), std::vector<std::string>{"2"});
}

// Many rows, far more than one piece of the server's copy, over several calls in one
// transaction: every row arrives once and whole, and a rollback takes them all back.
TEST_P(BulkRows, ManyRowsAcrossPiecesAndCalls) {
    constexpr int kRows = 6000;
    std::vector<std::string> numbers, texts;
    for (int i = 0; i < 2 * kRows; ++i) {
        numbers.push_back(std::to_string(i));
        texts.push_back(numbers.back() + std::string(120, "ab\\\t\n"[i % 5]));
    }
    std::vector<const char*> values;
    for (size_t i = 0; i < texts.size(); ++i) {
        values.insert(values.end(),
                      {numbers[i].c_str(), texts[i].c_str(), i % 3 ? texts[i].c_str() : nullptr});
    }
    for (const bool keep : {false, true}) {
        Run("begin;");
        ASSERT_GT(ISQL_InsertRows(object, "t", 3, kRows, values.data()), 0) << Status();
        ASSERT_GT(ISQL_InsertRows(object, "t", 3, kRows, values.data() + 3 * kRows), 0) << Status();
        Run(keep ? "commit;" : "rollback;");
        EXPECT_EQ(Count("t"), keep ? std::to_string(2 * kRows) : "0");
    }
    EXPECT_EQ(Rows("select count(*), sum(n) from t where b is null;"),
              std::vector<std::string>{"4000|23994000"});
    const std::vector<std::string> sample =
        Rows("select n, a from t where n in (0, 1, 2, 3, 4, 5999, 6000, 11999) order by n;");
    ASSERT_EQ(sample.size(), 8u);
    for (const std::string& row : sample) {
        const int n = std::stoi(row.substr(0, row.find('|')));
        EXPECT_EQ(row, std::to_string(n) + "|" + texts[size_t(n)]);
    }
}

// The server's connection goes while a transaction is open: the rows are refused with the
// lost connection's message, and the next statement connects again.
TEST(BulkRowsServer, ALostConnectionIsSaid) {
    TestHome home(Backend::Server);
    ISQL_INSTANCE instance = ISQL_CreateInternetSqlInstance();
    ISQL_CONNECTION connection = ISQL_StartInternetSql(instance, home.path().c_str(), "", "");
    ISQL_OBJECT object = ISQL_NewObject(connection);
    ASSERT_GT(ISQL_Exec(object, "use default;"), 0) << ISQL_Status(object);
    ASSERT_GT(ISQL_Exec(object, "create table t(n number(8));"), 0);
    ASSERT_GT(ISQL_Exec(object, "begin;"), 0);
    DropServerConnections(home);
    const char* row[] = {"1"};
    EXPECT_EQ(ISQL_InsertRows(object, "t", 1, 1, row), 0);
    EXPECT_NE(std::string(ISQL_Status(object)).find("connection to the database server was lost"),
              std::string::npos)
        << ISQL_Status(object);
    EXPECT_GT(ISQL_Exec(object, "select count(*) from t;"), 0) << ISQL_Status(object);
    ASSERT_NE(ISQL_Next(object), 0);
    EXPECT_STREQ(ISQL_DataByFno(object, 1), "0");
    EXPECT_GT(ISQL_InsertRows(object, "t", 1, 1, row), 0) << ISQL_Status(object);
    ISQL_FreeObject(object);
    ISQL_StopInternetSql(connection);
    ISQL_FreeInstance(instance);
}

}  // namespace
