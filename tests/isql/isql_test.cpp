// The engine's own promises, beyond what the adapter needs: databases as files in the home,
// names that cannot leave it, one statement at a time.
#include "isql/isql.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/fixtures.h"

namespace {

using namespace kes::test;

class Engine : public ::testing::Test {
  protected:
    void SetUp() override {
        instance = ISQL_CreateInternetSqlInstance();
        ASSERT_NE(instance, nullptr);
        connection = ISQL_StartInternetSql(instance, home.path().c_str(), "", "");
        ASSERT_NE(connection, nullptr);
        object = ISQL_NewObject(connection);
        ASSERT_NE(object, nullptr);
    }
    void TearDown() override {
        ISQL_FreeObject(object);
        ISQL_StopInternetSql(connection);
        ISQL_FreeInstance(instance);
    }
    TempDir home;
    ISQL_INSTANCE instance = nullptr;
    ISQL_CONNECTION connection = nullptr;
    ISQL_OBJECT object = nullptr;
};

TEST_F(Engine, StatementsNeedADatabaseFirst) {
    EXPECT_EQ(ISQL_Exec(object, "select 1;"), 0);
    EXPECT_NE(std::string(ISQL_Status(object)).find("use"), std::string::npos);
    EXPECT_EQ(ISQL_SetOwnerAccess(object), 0);
    ASSERT_GT(ISQL_Exec(object, "  USE   parts ; "), 0) << ISQL_Status(object);
    EXPECT_EQ(home.Names(), std::vector<std::string>{"parts.sqlite3"});
    EXPECT_GT(ISQL_SetOwnerAccess(object), 0);
    EXPECT_GT(ISQL_Exec(object, "select 1;"), 0);
    EXPECT_STREQ(ISQL_Status(object), "");
}

TEST_F(Engine, DatabaseNamesStayInsideTheHome) {
    for (const char* sql :
         {"use ../escape;", "use /etc/passwd;", "use a.b;", "use ;", "use a b;"}) {
        EXPECT_EQ(ISQL_Exec(object, sql), 0) << sql;
        EXPECT_NE(std::string(ISQL_Status(object)).find("invalid database name"), std::string::npos)
            << sql;
    }
    EXPECT_TRUE(home.Names().empty());
}

TEST_F(Engine, OneStatementAtATime) {
    ASSERT_GT(ISQL_Exec(object, "use default;"), 0);
    ASSERT_GT(ISQL_Exec(object, "create table t(n number(3));"), 0);
    EXPECT_EQ(ISQL_Exec(object, "insert into t values(1); drop table t;"), 0);
    EXPECT_GT(ISQL_Exec(object, "select count(*) from t;"), 0) << "the table is still there";
    ASSERT_NE(ISQL_Next(object), 0);
    EXPECT_STREQ(ISQL_DataByFno(object, 1), "0");
    EXPECT_EQ(ISQL_Next(object), 0);
    EXPECT_EQ(ISQL_Next(object), 0) << "an exhausted result stays exhausted";

    // Blanks and comments after the statement are no second statement.
    for (const char* sql : {"select 1; -- note", "select 1;  /* note */  ", "select 1;\n\n"}) {
        EXPECT_GT(ISQL_Exec(object, sql), 0) << sql << ": " << ISQL_Status(object);
    }
    EXPECT_EQ(ISQL_Exec(object, "select 1; -- note\nselect 2;"), 0);
}

// Statements reach the selected database and nothing else.
TEST_F(Engine, NothingReachesOutsideTheHome) {
    TempDir elsewhere;
    ASSERT_GT(ISQL_Exec(object, "use default;"), 0);
    const std::string outside = elsewhere.File("x.db");
    struct Case {
        std::string sql;
        const char* why;  // part of the status text
    };
    const Case cases[] = {
        {"attach database '" + outside + "' as x;", "outside"},
        {"vacuum into '" + elsewhere.File("copy.db") + "';", "outside"},
        {"create table x.t(a);", "unknown database"},
        {"select fts3_tokenizer('simple');", "not authorized"},
        {"select load_extension('/nonexistent/lib.so');", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ISQL_Exec(object, c.sql.c_str()), 0) << c.sql;
        EXPECT_NE(std::string(ISQL_Status(object)).find(c.why), std::string::npos)
            << c.sql << ": " << ISQL_Status(object);
    }
    EXPECT_TRUE(elsewhere.Names().empty());
    EXPECT_GT(ISQL_Exec(object, "select 1;"), 0) << "the connection goes on";
}

// A home whose name SQLite could read as a URI is still a plain directory.
TEST(EngineHome, NamesThatLookLikeUrisAreDirectories) {
    TempDir dir;
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    for (const char* home : {"file:h?mode=memory&a=", "file:parts"}) {
        ASSERT_EQ(::mkdir(home, 0755), 0) << home;
        ISQL_INSTANCE instance = ISQL_CreateInternetSqlInstance();
        ISQL_CONNECTION connection = ISQL_StartInternetSql(instance, home, "", "");
        ASSERT_NE(connection, nullptr);
        ISQL_OBJECT object = ISQL_NewObject(connection);
        ASSERT_GT(ISQL_Exec(object, "use default;"), 0) << ISQL_Status(object);
        ASSERT_GT(ISQL_Exec(object, "create table t(a);"), 0) << ISQL_Status(object);
        ISQL_FreeObject(object);
        ISQL_StopInternetSql(connection);
        ISQL_FreeInstance(instance);
        struct stat info;
        EXPECT_EQ(::stat((std::string(home) + "/default.sqlite3").c_str(), &info), 0) << home;
    }
    ASSERT_EQ(::chdir("/"), 0);
}

// A database that another connection is writing is opened once the writer is done. The writer
// holds its lock for a tenth of a second, far inside the engine's two seconds of waiting; should
// the reader come late, it finds the lock gone, which passes as well.
TEST_F(Engine, OpeningWaitsForAWriter) {
    ASSERT_GT(ISQL_Exec(object, "use default;"), 0);
    ASSERT_GT(ISQL_Exec(object, "create table t(a);"), 0);
    ASSERT_GT(ISQL_Exec(object, "begin exclusive;"), 0);
    ASSERT_GT(ISQL_Exec(object, "insert into t values(1);"), 0);
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ISQL_Exec(object, "commit;");
    });
    ISQL_CONNECTION other = ISQL_StartInternetSql(instance, home.path().c_str(), "", "");
    ISQL_OBJECT reader = ISQL_NewObject(other);
    EXPECT_GT(ISQL_Exec(reader, "use default;"), 0) << ISQL_Status(reader);
    writer.join();
    ISQL_FreeObject(reader);
    ISQL_StopInternetSql(other);
}

TEST_F(Engine, RowsAndFields) {
    ASSERT_GT(ISQL_Exec(object, "use default;"), 0);
    ASSERT_GT(ISQL_Exec(object, "create table t(n number(3), s char(4));"), 0);
    ASSERT_GT(ISQL_Exec(object, "insert into t values(7, NULL);"), 0);
    EXPECT_EQ(ISQL_FieldCount(object), 0) << "an insert has no result columns";
    ASSERT_GT(ISQL_Exec(object, "select n, s from t;"), 0);
    EXPECT_EQ(ISQL_FieldCount(object), 2);
    EXPECT_EQ(ISQL_DataByFno(object, 1), nullptr) << "no row is current before the first Next";
    ASSERT_NE(ISQL_Next(object), 0);
    EXPECT_STREQ(ISQL_FieldName(object, 1), "n");
    EXPECT_STREQ(ISQL_FieldName(object, 2), "s");
    EXPECT_STREQ(ISQL_DataByFno(object, 1), "7");
    EXPECT_EQ(ISQL_DataByFno(object, 2), nullptr);
    EXPECT_EQ(ISQL_DataByFno(object, 3), nullptr);
    EXPECT_EQ(ISQL_FieldName(object, 0), nullptr);
}

TEST_F(Engine, FlagsAndRefusals) {
    EXPECT_EQ(ISQL_ExtendedTableMode(instance), 0);
    EXPECT_EQ(ISQL_SetExtendedTableMode(instance), 1);
    EXPECT_EQ(ISQL_ExtendedTableMode(instance), 1);
    EXPECT_EQ(ISQL_ClearExtendedTableMode(instance), 1);
    EXPECT_EQ(ISQL_ExtendedTableMode(instance), 0);
    EXPECT_EQ(ISQL_StartInternetSql(instance, home.File("nope").c_str(), "", ""), nullptr);
    WriteBytes(home.File("file"), {1});
    EXPECT_EQ(ISQL_StartInternetSql(instance, home.File("file").c_str(), "", ""), nullptr);
    EXPECT_EQ(ISQL_StartInternetSql(instance, "", "", ""), nullptr);
}

}  // namespace
