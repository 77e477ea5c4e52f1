/*
 * Tests the PartsDb adapter two ways: against a scripted engine, where each entry of the table
 * returned by Isql() is replaced by a lambda that reads the global Script, so failures the real
 * engine never produces can be forced; and against the real engine on both backends, through a
 * parameterized fixture with a temporary home. The scripted fixture points gScript at its own
 * Script, installs the lambdas, then closes the record and resets the table on teardown. Row
 * callbacks get the field count, names and values of each row and return nonzero to keep reading.
 * Every check covers the 1 or 0 result, the LastError text and which handles were released.
 */
#include "partsdb/partsdb.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/backends.h"
#include "support/fixtures.h"

namespace kes {
namespace {

using namespace kes::test;

// ---- against a scripted engine, for what the real one never does ---------------------------

struct Script {
    // Each flag or result here drives one scripted engine entry; the defaults let every step of an
    // open and every statement succeed.
    bool failInstance = false;
    bool failStart = false;
    bool failObject = false;
    // Exec returns this only for the exact text "use default;"; every other statement gets
    // execResult.
    intptr_t useResult = 1;
    intptr_t ownerResult = 1;
    intptr_t execResult = 1;
    std::string status;
    int32_t fieldCount = 1;
    // Next keeps returning 1 while its running call count is at most rows, so rows = 3 yields
    // three rows and then 0 on the fourth call.
    int rows = 0;
    // Otherwise, the number of AllocateList calls that still succeed: 0 fails the first request, 1
    // fails the second.
    int allocationsBeforeFailure = -1;  // -1: never fail
    // Returned by both the set and the clear entry for extended table mode.
    unsigned char modeResult = 1;
    // what happened
    int freedObjects = 0, stoppedConnections = 0, nextCalls = 0;
    // Every SQL text passed to Exec, in order.
    std::vector<std::string> executed;
};
// The lambdas capture nothing, so they reach the current test's Script only through this pointer.
Script* gScript;

// The values are never read; their addresses give non-null, distinct handles.
int gInstance, gConnection, gObject;  // addresses serve as handles

// Only stores the lambdas; none of them is called here, but every call afterwards needs gScript
// set.
void InstallScriptedEngine() {
    IsqlApi& e = Isql();
    e.CreateInternetSqlInstance = []() -> ISQL_INSTANCE {
        return gScript->failInstance ? nullptr : reinterpret_cast<ISQL_INSTANCE>(&gInstance);
    };
    e.NoNetworkMode = [](ISQL_INSTANCE) {};
    e.DisableMessage = [](ISQL_INSTANCE) {};
    e.StartInternetSql = [](ISQL_INSTANCE, const char*, const char*,
                            const char*) -> ISQL_CONNECTION {
        return gScript->failStart ? nullptr : reinterpret_cast<ISQL_CONNECTION>(&gConnection);
    };
    e.NewObject = [](ISQL_CONNECTION) -> ISQL_OBJECT {
        return gScript->failObject ? nullptr : reinterpret_cast<ISQL_OBJECT>(&gObject);
    };
    e.Exec = [](ISQL_OBJECT, const char* sql) -> intptr_t {
        gScript->executed.push_back(sql);
        return std::strcmp(sql, "use default;") == 0 ? gScript->useResult : gScript->execResult;
    };
    e.SetOwnerAccess = [](ISQL_OBJECT) { return gScript->ownerResult; };
    e.Status = [](ISQL_OBJECT) { return gScript->status.c_str(); };
    e.FieldCount = [](ISQL_OBJECT) { return gScript->fieldCount; };
    // The count also grows on the final call that returns 0, so tests reset nextCalls before a
    // query that must see all rows again.
    e.Next = [](ISQL_OBJECT) { return ++gScript->nextCalls <= gScript->rows ? 1 : 0; };
    e.FieldName = [](ISQL_OBJECT, intptr_t) { return "f"; };
    // Every value comes back null; only the row count matters to these tests.
    e.DataByFno = [](ISQL_OBJECT, intptr_t) -> const char* { return nullptr; };
    e.FreeObject = [](ISQL_OBJECT) { ++gScript->freedObjects; };
    e.StopInternetSql = [](ISQL_CONNECTION) { ++gScript->stoppedConnections; };
    e.SetExtendedTableMode = [](ISQL_INSTANCE) { return gScript->modeResult; };
    e.ClearExtendedTableMode = [](ISQL_INSTANCE) { return gScript->modeResult; };
    // Allocation succeeds with zeroed memory until the countdown reaches 0; from then on every
    // request returns nullptr.
    e.AllocateList = [](size_t n, size_t size) -> void* {
        if (gScript->allocationsBeforeFailure == 0)
            return nullptr;
        if (gScript->allocationsBeforeFailure > 0)
            --gScript->allocationsBeforeFailure;
        return std::calloc(n, size);
    };
}

class ScriptedEngine : public ::testing::Test {
  protected:
    void SetUp() override {
        gScript = &script;
        InstallScriptedEngine();
    }
    // Close runs before the reset because it still calls the scripted FreeObject and
    // StopInternetSql, which read this fixture's Script. It also runs on a record that was never
    // opened.
    void TearDown() override {
        PartsDb_Close(&db);
        ResetIsqlApi();
    }
    Script script;
    PartsDb db{};
};

// Counts callbacks in the int behind user and always asks for more rows.
int CountRows(int, const char* const*, const char* const*, void* user) {
    ++*static_cast<int*>(user);
    return 1;
}

// Each case makes one step of the open fail. The expected counts show what was released: a failure
// after the statement object exists frees it and stops the connection (1, 1), while a failed
// object only stops the connection (0, 1). A non-empty status replaces the fixed text only for
// "use default"; the instance and object failures keep their fixed text even with a status set.
TEST_F(ScriptedEngine, OpenFailuresReleaseEverythingAndNameTheStep) {
    struct Case {
        const char* name;
        void (*setup)(Script&);
        const char* expected;
        int freed, stopped;
    };
    const Case cases[] = {
        {"instance",
         [](Script& s) {
             s.failInstance = true;
             s.status = "engine text";
         },
         "Could not create iSQL instance", 0, 0},
        {"start", [](Script& s) { s.failStart = true; }, "Could not start iSQL", 0, 0},
        {"object",
         [](Script& s) {
             s.failObject = true;
             s.status = "engine text";
         },
         "Could not create iSQL statement object", 0, 1},
        {"use default", [](Script& s) { s.useResult = 0; }, "Could not select default database", 1,
         1},
        {"use default, negative", [](Script& s) { s.useResult = -3; },
         "Could not select default database", 1, 1},
        {"use default with status",
         [](Script& s) {
             s.useResult = 0;
             s.status = "no such home";
         },
         "no such home", 1, 1},
        {"owner access", [](Script& s) { s.ownerResult = 0; },
         "Could not obtain embedded owner access", 1, 1},
    };
    for (const auto& c : cases) {
        // A fresh Script per case, so no flag or counter carries over from the previous case.
        script = Script{};
        c.setup(script);
        PartsDb d{};
        EXPECT_EQ(PartsDb_Open(&d, "/home"), 0) << c.name;
        EXPECT_STREQ(PartsDb_LastError(&d), c.expected) << c.name;
        EXPECT_EQ(d.instance, nullptr);
        EXPECT_EQ(d.connection, nullptr);
        EXPECT_EQ(d.statement, nullptr);
        EXPECT_EQ(d.lockReady, 0);
        EXPECT_EQ(script.freedObjects, c.freed) << c.name;
        EXPECT_EQ(script.stoppedConnections, c.stopped) << c.name;
        EXPECT_FALSE(PartsDbAvailable(&d));
        // A query on the failed record changes nothing.
        int rows = 0;
        // A record whose open failed refuses the query without calling the callback or changing
        // the stored text.
        EXPECT_EQ(PartsDb_Query(&d, "select 1;", CountRows, &rows), 0);
        EXPECT_STREQ(PartsDb_LastError(&d), c.expected) << c.name;
        PartsDb_Close(&d);  // harmless
    }
}

// An empty or null home, or a null record, makes the open return 0 before any engine call: the
// earlier text survives and nothing is executed.
TEST_F(ScriptedEngine, OpenGuardsTouchNothing) {
    std::strcpy(db.lastError, "earlier");
    db.lockReady = 0;
    EXPECT_EQ(PartsDb_Open(&db, ""), 0);
    EXPECT_EQ(PartsDb_Open(&db, nullptr), 0);
    EXPECT_EQ(PartsDb_Open(nullptr, "/home"), 0);
    EXPECT_STREQ(db.lastError, "earlier");
    EXPECT_TRUE(script.executed.empty());
}

// A 600-byte status comes back as its first 511 bytes. An empty status falls back to the fixed
// text, and a success clears the text to "".
TEST_F(ScriptedEngine, OverlongStatusIsCutTo511Bytes) {
    ASSERT_EQ(PartsDb_Open(&db, "/home"), 1);
    script.execResult = 0;
    script.status = std::string(600, 'e');
    EXPECT_EQ(PartsDb_Execute(&db, "x"), 0);
    EXPECT_EQ(std::string(PartsDb_LastError(&db)), std::string(511, 'e'));
    script.status.clear();
    EXPECT_EQ(PartsDb_Execute(&db, "x"), 0);
    EXPECT_STREQ(PartsDb_LastError(&db), "iSQL statement failed");
    script.execResult = 1;
    EXPECT_EQ(PartsDb_Execute(&db, "x"), 1);
    EXPECT_STREQ(PartsDb_LastError(&db), "");
}

TEST_F(ScriptedEngine, QueryFailures) {
    ASSERT_EQ(PartsDb_Open(&db, "/home"), 1);
    int rows = 0;
    // A negative field count is rejected even though three rows are scripted.
    script.fieldCount = -1;
    script.rows = 3;
    EXPECT_EQ(PartsDb_Query(&db, "q", CountRows, &rows), 0);
    EXPECT_STREQ(PartsDb_LastError(&db), "iSQL returned an invalid field count");

    script.fieldCount = 4;
    // With four fields, failing either the first or the second list request ends the query before
    // any Next call, so both lists are requested before reading starts.
    for (int failAt : {0, 1}) {
        script.allocationsBeforeFailure = failAt;
        script.nextCalls = 0;
        EXPECT_EQ(PartsDb_Query(&db, "q", CountRows, &rows), 0);
        EXPECT_STREQ(PartsDb_LastError(&db), "Out of memory while reading query results");
        EXPECT_EQ(script.nextCalls, 0);
    }
    // The callback never ran in any of the failures above.
    EXPECT_EQ(rows, 0);

    script.allocationsBeforeFailure = -1;
    script.execResult = 0;
    EXPECT_EQ(PartsDb_Query(&db, "q", CountRows, &rows), 0);
    EXPECT_STREQ(PartsDb_LastError(&db), "iSQL query failed");

    // The record stays ready: the next query runs at once.
    script.execResult = 1;
    // The earlier queries stopped before Next, but this reset makes sure the running count starts
    // at 0, so calls 1 to 3 yield rows and call 4 ends them.
    script.nextCalls = 0;
    EXPECT_EQ(PartsDb_Query(&db, "q", CountRows, &rows), 1);
    EXPECT_EQ(rows, 3);
    EXPECT_STREQ(PartsDb_LastError(&db), "");
}

// The engine ends the rows of a statement that fails part-way with its status: the query fails
// with it, after handing out the rows that came before.
TEST_F(ScriptedEngine, AFailureAfterSomeRowsFailsTheQuery) {
    ASSERT_EQ(PartsDb_Open(&db, "/home"), 1);
    script.rows = 3;
    // Exec still succeeds (execResult stays 1); only the non-empty status makes the query fail
    // once the rows end.
    script.status = "the database server did not answer within 30 s";
    int rows = 0;
    EXPECT_EQ(PartsDb_Query(&db, "q", CountRows, &rows), 0);
    EXPECT_EQ(rows, 3);
    EXPECT_STREQ(PartsDb_LastError(&db), "the database server did not answer within 30 s");
}

TEST_F(ScriptedEngine, ZeroFieldsGiveNullLists) {
    ASSERT_EQ(PartsDb_Open(&db, "/home"), 1);
    script.fieldCount = 0;
    script.rows = 2;
    // Any list request would fail, so the query's success proves no list is asked for when there
    // are no fields.
    script.allocationsBeforeFailure = 0;  // no list may be asked for
    // The lambda must capture nothing to serve as the callback, so it counts through a static.
    static int calls;
    calls = 0;
    EXPECT_EQ(PartsDb_Query(
                  &db, "q",
                  [](int n, const char* const* names, const char* const* values, void*) {
                      EXPECT_EQ(n, 0);
                      EXPECT_EQ(names, nullptr);
                      EXPECT_EQ(values, nullptr);
                      // The result is always nonzero, so both scripted rows are delivered.
                      return ++calls;
                  },
                  nullptr),
              1);
    EXPECT_EQ(calls, 2);
}

TEST_F(ScriptedEngine, ExtendedTableMode) {
    // A zeroed record that was never opened is refused.
    EXPECT_EQ(PartsDb_SetExtendedTableMode(&db, 1), 0) << "closed record";
    ASSERT_EQ(PartsDb_Open(&db, "/home"), 1);
    EXPECT_EQ(PartsDb_SetExtendedTableMode(&db, 1), 1);
    // Both directions now fail, each with its own fixed text, until a non-empty status takes over.
    script.modeResult = 0;
    EXPECT_EQ(PartsDb_SetExtendedTableMode(&db, 1), 0);
    EXPECT_STREQ(PartsDb_LastError(&db), "Could not enable extended table mode");
    EXPECT_EQ(PartsDb_SetExtendedTableMode(&db, 0), 0);
    EXPECT_STREQ(PartsDb_LastError(&db), "Could not disable extended table mode");
    script.status = "mode refused";
    EXPECT_EQ(PartsDb_SetExtendedTableMode(&db, 0), 0);
    EXPECT_STREQ(PartsDb_LastError(&db), "mode refused");
}

// Guard failures (empty or null SQL, null callback, empty statement) leave the text of the last
// real failure. A null record gets a fixed text of its own.
TEST_F(ScriptedEngine, GuardsLeaveLastErrorAlone) {
    ASSERT_EQ(PartsDb_Open(&db, "/home"), 1);
    script.execResult = 0;
    PartsDb_Execute(&db, "x");
    int rows = 0;
    EXPECT_EQ(PartsDb_Query(&db, "", CountRows, &rows), 0);
    EXPECT_EQ(PartsDb_Query(&db, nullptr, CountRows, &rows), 0);
    EXPECT_EQ(PartsDb_Query(&db, "q", nullptr, &rows), 0);
    EXPECT_EQ(PartsDb_Execute(&db, ""), 0);
    EXPECT_STREQ(PartsDb_LastError(&db), "iSQL statement failed");
    EXPECT_STREQ(PartsDb_LastError(nullptr), "Invalid database adapter");

    // Close keeps lastError, frees the object once and stops the connection once; the unchanged
    // counts after the second close show it does nothing.
    PartsDb_Close(&db);
    EXPECT_STREQ(PartsDb_LastError(&db), "iSQL statement failed") << "close keeps the text";
    EXPECT_EQ(script.freedObjects, 1);
    EXPECT_EQ(script.stoppedConnections, 1);
    PartsDb_Close(&db);
    EXPECT_EQ(script.freedObjects, 1) << "a second close does nothing";
}

// ---- against the real engine ---------------------------------------------------------------

class RealEngine : public ::testing::TestWithParam<Backend> {
  protected:
    // Each backend starts from a temporary home with table t holding three rows, inserted out of
    // order, one of them with a null s.
    void SetUp() override {
        ASSERT_EQ(PartsDb_Open(&db, home.path().c_str()), 1) << PartsDb_LastError(&db);
        ASSERT_EQ(PartsDb_Execute(&db, "create table t(n number(4), s char(32));"), 1);
        for (const char* row : {"(3,'c')", "(1,'a')", "(2,NULL)"}) {
            ASSERT_EQ(
                PartsDb_Execute(&db, (std::string("insert into t values") + row + ";").c_str()), 1);
        }
    }
    void TearDown() override { PartsDb_Close(&db); }
    TestHome home{GetParam()};
    PartsDb db{};
};

INSTANTIATE_TEST_SUITE_P(Backends, RealEngine, ::testing::ValuesIn(kBothBackends),
                         [](const auto& info) { return BackendName(info.param); });

// Column names are taken from the first row only; values from all rows are flattened in order. A
// negative stopAfter never stops.
struct Rows {
    std::vector<std::string> names;
    std::vector<std::string> values;  // "(null)" for a null value
    int stopAfter = -1;
    int seen = 0;
};

int Collect(int n, const char* const* names, const char* const* values, void* user) {
    auto* rows = static_cast<Rows*>(user);
    for (int i = 0; i < n; ++i) {
        if (rows->seen == 0)
            rows->names.push_back(names[i]);
        rows->values.push_back(values[i] ? values[i] : "(null)");
    }
    ++rows->seen;
    // With stopAfter = 1, seen becomes 1 after the first row and 1 < 1 is false, so 0 ends the
    // reading.
    return rows->stopAfter < 0 || rows->seen < rows->stopAfter;
}

// The row for n = 2 shows its null s as "(null)".
TEST_P(RealEngine, RowsInTheEnginesOrderWithNulls) {
    Rows rows;
    ASSERT_EQ(PartsDb_Query(&db, "select n, s from t order by n;", Collect, &rows), 1);
    EXPECT_EQ(rows.names, (std::vector<std::string>{"n", "s"}));
    EXPECT_EQ(rows.values, (std::vector<std::string>{"1", "a", "2", "(null)", "3", "c"}));
    EXPECT_STREQ(PartsDb_LastError(&db), "");
}

// Stopping early still counts as success, and the count query afterwards sees all three rows.
TEST_P(RealEngine, CallbackThatStopsEndsTheReading) {
    Rows rows;
    rows.stopAfter = 1;
    ASSERT_EQ(PartsDb_Query(&db, "select n from t order by n;", Collect, &rows), 1);
    EXPECT_EQ(rows.seen, 1);
    EXPECT_STREQ(PartsDb_LastError(&db), "");
    // The unread rows do not get in the way of the next statement.
    Rows again;
    ASSERT_EQ(PartsDb_Query(&db, "select count(*) from t;", Collect, &again), 1);
    EXPECT_EQ(again.values, std::vector<std::string>{"3"});
}

TEST_P(RealEngine, ResultWithoutRows) {
    Rows rows;
    ASSERT_EQ(PartsDb_Query(&db, "select n from t where n > 9;", Collect, &rows), 1);
    EXPECT_EQ(rows.seen, 0);
}

// Each backend's own error text is passed through unchanged.
TEST_P(RealEngine, EngineTextsReachTheCaller) {
    Rows rows;
    const bool server = GetParam() == Backend::Server;
    EXPECT_EQ(PartsDb_Query(&db, "select * from missing;", Collect, &rows), 0);
    EXPECT_STREQ(PartsDb_LastError(&db),
                 server ? "relation \"missing\" does not exist" : "no such table: missing");
    EXPECT_EQ(PartsDb_Execute(&db, "create table t(x number(1));"), 0);
    EXPECT_STREQ(PartsDb_LastError(&db),
                 server ? "relation \"t\" already exists" : "table t already exists");
}

TEST_P(RealEngine, QuotedLiteralsAreSafeInStatements) {
    char quoted[64];
    // Doubling the single quote keeps the whole text as one value, and it reads back exactly as
    // given.
    ASSERT_EQ(PartsDb_QuoteLiteral("x'); drop table t; --", quoted, sizeof quoted), 1);
    std::string sql = std::string("insert into t values(9, ") + quoted + ");";
    ASSERT_EQ(PartsDb_Execute(&db, sql.c_str()), 1) << PartsDb_LastError(&db);
    Rows rows;
    ASSERT_EQ(PartsDb_Query(&db, "select s from t where n = 9;", Collect, &rows), 1);
    EXPECT_EQ(rows.values, std::vector<std::string>{"x'); drop table t; --"});
}

TEST(PartsDbOpen, FailingUseDefaultReportsTheEngineText) {
    TempDir home;
    // A database file that is no database: the engine's own text wins over the fixed one.
    WriteBytes(home.File("default.sqlite3"), std::vector<uint8_t>(4096, 0x5A));
    PartsDb db{};
    EXPECT_EQ(PartsDb_Open(&db, home.path().c_str()), 0);
    EXPECT_STREQ(PartsDb_LastError(&db), "file is not a database");
}

// A home the engine cannot start on keeps the fixed message first and says why; a home without
// a database says so and how to make one, and stays as it was. Only PartsDb_Create makes the
// database.
TEST(PartsDbOpen, AnUnusableHomeIsNamedWithItsReason) {
    TempDir dir;
    WriteText(dir.File("file"), "x");
    // A link named loop that points at loop, so resolving it never ends.
    ASSERT_EQ(::symlink("loop", dir.File("loop").c_str()), 0);
    ::mkdir(dir.File("empty").c_str(), 0755);
    // A path of 5001 bytes, reported without echoing the path.
    const std::string tooLong = "/" + std::string(5000, 'a');
    struct Case {
        std::string home, expected;
    };
    const Case cases[] = {
        {dir.File("missing"), "Could not start iSQL: " + dir.File("missing") + " does not exist"},
        {dir.File("file"), "Could not start iSQL: " + dir.File("file") + " is not a directory"},
        {dir.File("file/x"),
         "Could not start iSQL: " + dir.File("file/x") + ": a part of the path is not a directory"},
        {dir.File("loop"),
         "Could not start iSQL: " + dir.File("loop") + ": too many levels of symbolic links"},
        {tooLong, "Could not start iSQL: the path is too long"},
        {dir.File("empty"), "the home " + dir.File("empty") +
                                " holds no parts database (default.sqlite3); create one with "
                                "schemaforge " +
                                dir.File("empty")},
    };
    for (const Case& c : cases) {
        PartsDb db{};
        EXPECT_EQ(PartsDb_Open(&db, c.home.c_str()), 0) << c.home;
        EXPECT_EQ(PartsDb_LastError(&db), c.expected);
        EXPECT_FALSE(PartsDbAvailable(&db));
    }
    // The failed opens created nothing: the missing home is still missing and empty has no
    // database file.
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"empty", "file", "loop"}));
    PartsDb db{};
    // Only after Create does the same home open.
    ASSERT_EQ(PartsDb_Create(&db, dir.File("empty").c_str()), 1) << PartsDb_LastError(&db);
    EXPECT_EQ(PartsDb_Execute(&db, "create table t(a);"), 1);
    PartsDb_Close(&db);
    ASSERT_EQ(PartsDb_Open(&db, dir.File("empty").c_str()), 1) << PartsDb_LastError(&db);
    PartsDb_Close(&db);
}

// A server that cannot be reached leaves the adapter closed with the reason, as a missing home
// does; what server.conf says stays out of it.
TEST(PartsDbOpen, UnreachableServerReportsTheReason) {
    TempDir home;
    // Port 1 on the loopback address refuses the connection; the user named in the file does not
    // appear in the message.
    WriteText(home.File("server.conf"), "host=127.0.0.1 port=1 user=someone");
    PartsDb db{};
    EXPECT_EQ(PartsDb_Open(&db, home.path().c_str()), 0);
    EXPECT_STREQ(PartsDb_LastError(&db),
                 "cannot connect to the database server: Connection refused");
    EXPECT_FALSE(PartsDbAvailable(&db));
}

// Capacity must hold both quotes, every doubled quote and the terminator: "x" needs 4 bytes, so 3
// fails, and "''" becomes six characters and needs 7. Percent, underscore, backslash and
// multi-byte UTF-8 pass through unchanged.
TEST(PartsDbQuoteLiteral, Cases) {
    struct Case {
        const char* text;
        size_t capacity;
        int result;
        const char* out;
    };
    const Case cases[] = {
        {"a'b", 64, 1, "'a''b'"},
        {"", 64, 1, "''"},
        {"", 3, 1, "''"},
        {"x", 3, 0, nullptr},
        {"x", 4, 1, "'x'"},
        {"''", 6, 0, nullptr},
        {"''", 7, 1, "''''''"},
        {"50%_\\", 64, 1, "'50%_\\'"},
        {"\xce\xa9", 64, 1, "'\xce\xa9'"},
        {"a", 2, 0, nullptr},
    };
    for (const auto& c : cases) {
        char out[64];
        EXPECT_EQ(PartsDb_QuoteLiteral(c.text, out, c.capacity), c.result)
            << c.text << " " << c.capacity;
        // The output is only checked on success.
        if (c.out) {
            EXPECT_STREQ(out, c.out);
        }
    }
    char out[8];
    // A null text or a null output buffer is refused.
    EXPECT_EQ(PartsDb_QuoteLiteral(nullptr, out, 8), 0);
    EXPECT_EQ(PartsDb_QuoteLiteral("a", nullptr, 8), 0);
}

}  // namespace
}  // namespace kes
