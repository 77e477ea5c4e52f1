// The engine's own promises, beyond what the adapter needs: databases as files in the home,
// names that cannot leave it, one statement at a time.
#include "isql/isql.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sqlite3.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "isql/server_dialect.h"
#include "support/backends.h"
#include "support/fixtures.h"

namespace {

using namespace kes::test;

// One engine over either backend: every TEST_P runs on a SQLite home and on a server home.
class Engine : public ::testing::TestWithParam<Backend> {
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
    bool OnServer() const { return home.backend() == Backend::Server; }
    // The first field of the only row of a query, or "(failed: status)".
    std::string Value(const char* sql) {
        if (ISQL_Exec(object, sql) <= 0) {
            return "(failed: " + std::string(ISQL_Status(object)) + ")";
        }
        std::string value = ISQL_Next(object) && ISQL_DataByFno(object, 1)
                                ? ISQL_DataByFno(object, 1)
                                : "(no value)";
        return value;
    }
    TestHome home{GetParam()};
    ISQL_INSTANCE instance = nullptr;
    ISQL_CONNECTION connection = nullptr;
    ISQL_OBJECT object = nullptr;
};

auto ParamName = [](const auto& info) { return BackendName(info.param); };
INSTANTIATE_TEST_SUITE_P(Backends, Engine, ::testing::ValuesIn(kBothBackends), ParamName);

// What only one of the backends has: the file's locks, the server's connection.
class FileEngine : public Engine {};
class ServerEngine : public Engine {};
INSTANTIATE_TEST_SUITE_P(Backends, FileEngine, ::testing::Values(Backend::File), ParamName);
INSTANTIATE_TEST_SUITE_P(Backends, ServerEngine, ::testing::Values(Backend::Server), ParamName);

TEST_P(Engine, StatementsNeedADatabaseFirst) {
    EXPECT_EQ(ISQL_Exec(object, "select 1;"), 0);
    EXPECT_NE(std::string(ISQL_Status(object)).find("use"), std::string::npos);
    EXPECT_EQ(ISQL_SetOwnerAccess(object), 0);
    ASSERT_GT(ISQL_Exec(object, "  USE   other ; "), 0) << ISQL_Status(object);
    EXPECT_GT(ISQL_SetOwnerAccess(object), 0);
    EXPECT_GT(ISQL_Exec(object, "select 1;"), 0);
    EXPECT_STREQ(ISQL_Status(object), "");
}

TEST_P(Engine, DatabaseNamesStayInsideTheHome) {
    const auto before = home.Names();
    for (const char* sql : {"use ../escape;", "use /etc/passwd;", "use a.b;", "use ;", "use a b;",
                            "use x' host=elsewhere;", "use postgres://evil/x;"}) {
        EXPECT_EQ(ISQL_Exec(object, sql), 0) << sql;
        EXPECT_NE(std::string(ISQL_Status(object)).find("invalid database name"), std::string::npos)
            << sql;
    }
    EXPECT_EQ(home.Names(), before);
}

TEST_P(Engine, OneStatementAtATime) {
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

// Statements reach the selected database file and nothing else.
TEST(EngineFile, NothingReachesOutsideTheHome) {
    TempDir elsewhere;
    TempDir home;
    ISQL_INSTANCE instance = ISQL_CreateInternetSqlInstance();
    ISQL_CreateMissingDatabases(instance);
    ISQL_CONNECTION connection = ISQL_StartInternetSql(instance, home.path().c_str(), "", "");
    ISQL_OBJECT object = ISQL_NewObject(connection);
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
    ISQL_FreeObject(object);
    ISQL_StopInternetSql(connection);
    ISQL_FreeInstance(instance);
}

// A home whose name SQLite could read as a URI is still a plain directory.
TEST(EngineHome, NamesThatLookLikeUrisAreDirectories) {
    TempDir dir;
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    for (const char* home : {"file:h?mode=memory&a=", "file:parts"}) {
        ASSERT_EQ(::mkdir(home, 0755), 0) << home;
        ISQL_INSTANCE instance = ISQL_CreateInternetSqlInstance();
        ISQL_CreateMissingDatabases(instance);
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

// Only an instance that asks for it makes a database file; every other one opens what is there
// and says which home lacks it.
TEST(EngineHome, OnlyAnInstanceThatAsksMakesADatabase) {
    TempDir home;
    for (bool create : {false, true}) {
        ISQL_INSTANCE instance = ISQL_CreateInternetSqlInstance();
        if (create) {
            ISQL_CreateMissingDatabases(instance);
        }
        ISQL_CONNECTION connection = ISQL_StartInternetSql(instance, home.path().c_str(), "", "");
        ISQL_OBJECT object = ISQL_NewObject(connection);
        if (create) {
            EXPECT_GT(ISQL_Exec(object, "use default;"), 0) << ISQL_Status(object);
            EXPECT_GT(ISQL_Exec(object, "create table t(a);"), 0) << ISQL_Status(object);
        } else {
            EXPECT_EQ(ISQL_Exec(object, "use default;"), 0);
            EXPECT_EQ(ISQL_Status(object), "the home " + home.path() +
                                               " holds no parts database (default.sqlite3); "
                                               "create one with schemaforge " +
                                               home.path());
            EXPECT_TRUE(home.Names().empty()) << "nothing is made";
            EXPECT_EQ(ISQL_Exec(object, "select 1;"), 0) << "nothing is selected";
        }
        ISQL_FreeObject(object);
        ISQL_StopInternetSql(connection);
        ISQL_FreeInstance(instance);
    }
    EXPECT_EQ(home.Names(), std::vector<std::string>{"default.sqlite3"});
}

// A database that another connection is writing is opened once the writer is done. The writer
// holds its lock for a tenth of a second, far inside the engine's two seconds of waiting; should
// the reader come late, it finds the lock gone, which passes as well.
TEST_P(FileEngine, OpeningWaitsForAWriter) {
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

TEST_P(Engine, RowsAndFields) {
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

TEST_P(Engine, FlagsAndRefusals) {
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

// Texts come back as they went in, compare with LIKE ignoring the case of ASCII letters only,
// take a backslash in a pattern as itself, and sort by their bytes: the same on both backends.
TEST_P(Engine, TextsMatchAndSortTheSameWay) {
    ASSERT_GT(ISQL_Exec(object, "use default;"), 0) << ISQL_Status(object);
    ASSERT_GT(ISQL_Exec(object, "create table t(s char(16), n number(6));"), 0)
        << ISQL_Status(object);
    ASSERT_GT(ISQL_Exec(object,
                        "insert into t values('LM358', 1), ('lm358n', 2), ('a\\b', 3), "
                        "('Äx', 4), ('äx', 5), ('b', 6), ('B', 7), ('it''s', 8), "
                        "('number(5)', 9);"),
              0)
        << ISQL_Status(object);
    struct Case {
        const char* sql;
        const char* expected;
    };
    const Case cases[] = {
        {"select count(*) from t where s like '%lm358%';", "2"},
        {"select count(*) from t where s LIKE 'A\\B';", "1"},
        {"select count(*) from t where s like '%\\%';", "1"},
        {"select count(*) from t where s like 'äx';", "1"},
        {"select count(*) from t where s like 'it''s';", "1"},
        {"select s from t where n = 9;", "number(5)"},
        {"select s from t where s = 'b';", "b"},
        {"select count(*) from t where s = 'lm358';", "0"},
        {"select s from t where n = 1;", "LM358"},
        {"select length(s) from t where n = 6;", "1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Value(c.sql), c.expected) << c.sql;
    }
    ASSERT_GT(ISQL_Exec(object, "select s from t order by s;"), 0);
    std::string order;
    while (ISQL_Next(object)) {
        order += std::string(ISQL_DataByFno(object, 1)) + "|";
    }
    EXPECT_EQ(order, "B|LM358|a\\b|b|it's|lm358n|number(5)|Äx|äx|");
}

TEST_P(ServerEngine, AMissingDatabaseIsRefusedNotMade) {
    EXPECT_EQ(ISQL_Exec(object, "use nosuchdb;"), 0);
    EXPECT_STREQ(ISQL_Status(object),
                 "cannot connect to the database server: database \"nosuchdb\" does not exist");
    EXPECT_EQ(ServerAdmin("select count(*) from pg_database where datname = 'nosuchdb';"), "0");
    EXPECT_EQ(ISQL_Exec(object, "select 1;"), 0) << "nothing is selected";
}

// What server.conf may say, and what every message keeps to itself.
TEST_P(ServerEngine, ConnectionFaultsNameNoSecrets) {
    TempDir files;
    const std::string wrongPass = files.File("pgpass");
    WriteText(wrongPass, "*:*:*:*:not-the-password\n");
    ASSERT_EQ(::chmod(wrongPass.c_str(), 0600), 0);
    struct Case {
        std::string conf;
        const char* status;
    };
    const Case cases[] = {
        {home.Conf("passfile=" + wrongPass),
         "cannot connect to the database server: password authentication failed for user "
         "\"[hidden]\""},
        {home.Conf("password=s3cret-Value"),
         "server.conf must not hold a password: keep it in the password file (~/.pgpass or "
         "PGPASSFILE) instead"},
        {"postgresql://kes_test:s3cret-Value@127.0.0.1:1/x",
         "server.conf must not hold a password: keep it in the password file (~/.pgpass or "
         "PGPASSFILE) instead"},
        {"host=127.0.0.1 port=1 user=kes_test connect_timeout=2",
         "cannot connect to the database server: Connection refused"},
        {"host=127.0.0.1 port='5432 user=kes_test s3cret-Value",
         "server.conf is not a valid connection string"},
        {"# nothing but a comment\n\n", "server.conf names no server"},
        {std::string(70000, '#'), "server.conf is too large to be a connection string"},
        {home.Conf("dbname=other"),
         "server.conf must not set dbname: \"use NAME;\" chooses the database"},
        {"postgresql://127.0.0.1:1/other",
         "server.conf must not set dbname: \"use NAME;\" chooses the database"},
        {home.Conf("replication=database"),
         "server.conf must not set replication: \"use NAME;\" chooses the database"},
        // The time limits, within their bounds.
        {home.Conf("connect_timeout=301"),
         "server.conf's connect_timeout must be a whole number of seconds from 1 to 300 (0 for "
         "the default of 5)"},
        {home.Conf("connect_timeout=-1"),
         "server.conf's connect_timeout must be a whole number of seconds from 1 to 300 (0 for "
         "the default of 5)"},
        {home.Conf("query_timeout=3601"),
         "server.conf's query_timeout must be a whole number of seconds from 1 to 3600 (0 for "
         "the default of 30)"},
        {home.Conf("query_timeout = '1.5'"),
         "server.conf's query_timeout must be a whole number of seconds from 1 to 3600 (0 for "
         "the default of 30)"},
        {"postgresql://127.0.0.1:1?query_timeout=abc",
         "server.conf's query_timeout must be a whole number of seconds from 1 to 3600 (0 for "
         "the default of 30)"},
        // The engine's own word goes, the client library reads the rest.
        {"postgresql://127.0.0.1:1?query_timeout=5&connect_timeout=2",
         "cannot connect to the database server: Connection refused"},
        // Every host of a list is hidden, not only the list as a whole.
        {"host=nohost-a.invalid,nohost-b.invalid port=5432,5433 user=kes_test connect_timeout=2",
         "cannot connect to the database server: could not translate host name \"[hidden]\" to "
         "address: Name or service not known"},
    };
    for (const Case& c : cases) {
        home.WriteConf(c.conf);
        ISQL_CONNECTION other = ISQL_StartInternetSql(instance, home.path().c_str(), "", "");
        ASSERT_NE(other, nullptr);
        ISQL_OBJECT o = ISQL_NewObject(other);
        EXPECT_EQ(ISQL_Exec(o, "use default;"), 0) << c.conf;
        const std::string status = ISQL_Status(o);
        EXPECT_EQ(status, c.status) << c.conf;
        for (const std::string& secret :
             {Server().user, Server().port, std::string("s3cret"), std::string("not-the-pass"),
              std::string("nohost"), std::string("5433")}) {
            EXPECT_EQ(status.find(secret), std::string::npos) << status;
        }
        ISQL_FreeObject(o);
        ISQL_StopInternetSql(other);
    }
    ::mkdir(home.File("server.conf.d").c_str(), 0755);
    ::unlink(home.File("server.conf").c_str());
    ASSERT_EQ(::rename(home.File("server.conf.d").c_str(), home.File("server.conf").c_str()), 0);
    ISQL_CONNECTION other = ISQL_StartInternetSql(instance, home.path().c_str(), "", "");
    ISQL_OBJECT o = ISQL_NewObject(other);
    EXPECT_EQ(ISQL_Exec(o, "use default;"), 0);
    EXPECT_STREQ(ISQL_Status(o), "server.conf is not a regular file");
    EXPECT_EQ(home.Names(), std::vector<std::string>{"server.conf"}) << "no database file made";
    ISQL_FreeObject(o);
    ISQL_StopInternetSql(other);
}

// Sets an environment variable for one scope, and puts back what was there.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        old_ = old ? old : "";
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~ScopedEnv() { had_ ? ::setenv(name_, old_.c_str(), 1) : ::unsetenv(name_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    const char* name_;
    bool had_;
    std::string old_;
};

// Texts reach statements quoted by doubling single quotes, as the parts adapter does. Whatever
// switches the server to reading backslashes as escapes (the database's own setting,
// PGOPTIONS, server.conf's options, a statement), such a text stays a value.
TEST_P(ServerEngine, QuotedTextsStayValuesWhenBackslashEscapesAreAskedFor) {
    const std::string database = home.tag() + "_db";
    ServerAdmin("create database " + database + " owner kes_test;");
    struct DropAtEnd {
        std::string name;
        ~DropAtEnd() { ServerAdmin("drop database " + name + " with (force);"); }
    } dropAtEnd{database};
    ServerAdmin("alter database " + database + " set standard_conforming_strings = off;");
    auto quote = [](const std::string& text) {
        std::string out;
        for (char c : text) {
            out += c == '\'' ? std::string("''") : std::string(1, c);
        }
        return out;
    };
    struct Way {
        const char* name;
        std::string conf;
        const char* pgoptions;
        std::string use;
        const char* statement;
    };
    const std::string offOption = "-c standard_conforming_strings=off";
    const Way ways[] = {
        {"the database's setting", home.Conf("options='-c search_path=public'"), nullptr,
         "use " + database + ";", nullptr},
        {"PGOPTIONS", home.Conf(), offOption.c_str(), "use default;", nullptr},
        {"server.conf's options",
         home.Conf("options='-c search_path=" + home.tag() + " " + offOption + "'"), nullptr,
         "use default;", nullptr},
        {"a statement", home.Conf(), nullptr, "use default;",
         "set standard_conforming_strings = off;"},
    };
    struct Text {
        std::string text;
        std::vector<std::string> ids;  // of the parts whose name holds it
    };
    const Text texts[] = {
        {R"(\' or 1=1 --)", {}},
        {R"(\' union select current_user, inet_server_addr()::text || current_database() --)", {}},
        {R"(\' or pg_terminate_backend(pg_backend_pid()) --)", {}},
        {R"(BS\TEST-1)", {"P2"}},
        {R"(\)", {"P2"}},
        {R"(O'Brien)", {"P3"}},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        home.WriteConf(way.conf);
        ScopedEnv options("PGOPTIONS", way.pgoptions);
        ISQL_CONNECTION other = ISQL_StartInternetSql(instance, home.path().c_str(), "", "");
        ASSERT_NE(other, nullptr);
        ISQL_OBJECT o = ISQL_NewObject(other);
        ASSERT_GT(ISQL_Exec(o, way.use.c_str()), 0) << ISQL_Status(o);
        if (way.statement) {
            ASSERT_GT(ISQL_Exec(o, way.statement), 0) << ISQL_Status(o);
        }
        ASSERT_GT(ISQL_Exec(o, "drop table if exists parts;"), 0) << ISQL_Status(o);
        ASSERT_GT(ISQL_Exec(o, "create table parts(id char(8), name char(40));"), 0)
            << ISQL_Status(o);
        for (const auto& [id, name] : {std::pair<std::string, std::string>{"P1", "resistor"},
                                       {"P2", R"(BS\TEST-1)"},
                                       {"P3", "O'Brien's pot"}}) {
            const std::string insert =
                "insert into parts values('" + id + "', '" + quote(name) + "');";
            ASSERT_GT(ISQL_Exec(o, insert.c_str()), 0) << insert << ": " << ISQL_Status(o);
        }
        ASSERT_GT(ISQL_Exec(o, "select name from parts where id = 'P2';"), 0);
        ASSERT_TRUE(ISQL_Next(o));
        EXPECT_STREQ(ISQL_DataByFno(o, 1), R"(BS\TEST-1)") << "stored unchanged";
        for (const Text& t : texts) {
            const std::string find =
                "select id from parts where name like '%" + quote(t.text) + "%' order by id;";
            ASSERT_GT(ISQL_Exec(o, find.c_str()), 0) << find << ": " << ISQL_Status(o);
            std::vector<std::string> ids;
            while (ISQL_Next(o)) {
                ids.emplace_back(ISQL_DataByFno(o, 1));
            }
            EXPECT_EQ(ids, t.ids) << t.text;
        }
        ASSERT_GT(ISQL_Exec(o, "show standard_conforming_strings;"), 0) << ISQL_Status(o);
        ASSERT_TRUE(ISQL_Next(o));
        EXPECT_STREQ(ISQL_DataByFno(o, 1), "on");
        ASSERT_GT(ISQL_Exec(o, "drop table parts;"), 0) << ISQL_Status(o);
        ISQL_FreeObject(o);
        ISQL_StopInternetSql(other);
    }
}

// Whatever makes a stricter isolation the default (the database's setting, server.conf's
// options, PGOPTIONS), every transaction of the engine reads committed rows: a transaction that
// writes a row another committed since it began goes on instead of failing with "could not
// serialize access".
TEST_P(ServerEngine, TransactionsReadCommittedWhateverTheDefault) {
    const std::string database = home.tag() + "_iso";
    ServerAdmin("create database " + database + " owner kes_test;");
    struct DropAtEnd {
        std::string name;
        ~DropAtEnd() { ServerAdmin("drop database " + name + " with (force);"); }
    } dropAtEnd{database};
    ServerAdmin("alter database " + database +
                " set default_transaction_isolation = 'serializable';");
    struct Way {
        const char* name;
        std::string conf;
        const char* pgoptions;
        std::string use;
    };
    const Way ways[] = {
        {"the database's setting", home.Conf("options='-c search_path=public'"), nullptr,
         "use " + database + ";"},
        {"server.conf's options (repeatable read)",
         home.Conf("options='-c search_path=" + home.tag() +
                   " -c default_transaction_isolation=repeatable\\\\ read'"),
         nullptr, "use default;"},
        {"server.conf's options (serializable)",
         home.Conf("options='-c search_path=" + home.tag() +
                   " -c default_transaction_isolation=serializable'"),
         nullptr, "use default;"},
        {"PGOPTIONS", home.Conf(), "-c default_transaction_isolation=serializable", "use default;"},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        home.WriteConf(way.conf);
        ScopedEnv pgoptions("PGOPTIONS", way.pgoptions);
        ISQL_CONNECTION writer = ISQL_StartInternetSql(instance, home.path().c_str(), "", "");
        ISQL_CONNECTION waiter = ISQL_StartInternetSql(instance, home.path().c_str(), "", "");
        ISQL_OBJECT w = ISQL_NewObject(writer);
        ISQL_OBJECT o = ISQL_NewObject(waiter);
        for (ISQL_OBJECT each : {w, o}) {
            ASSERT_GT(ISQL_Exec(each, way.use.c_str()), 0) << ISQL_Status(each);
        }
        ASSERT_GT(ISQL_Exec(w, "create table if not exists lockrow(n integer);"), 0)
            << ISQL_Status(w);
        ASSERT_GT(ISQL_Exec(w, "delete from lockrow;"), 0) << ISQL_Status(w);
        ASSERT_GT(ISQL_Exec(w, "insert into lockrow values(1);"), 0) << ISQL_Status(w);

        // The second transaction has read (a stricter level would keep that snapshot); the
        // first changes the row and commits before the second writes it.
        ASSERT_GT(ISQL_Exec(o, "begin;"), 0) << ISQL_Status(o);
        ASSERT_GT(ISQL_Exec(o, "select current_setting('transaction_isolation');"), 0);
        ASSERT_NE(ISQL_Next(o), 0);
        EXPECT_STREQ(ISQL_DataByFno(o, 1), "read committed");
        ASSERT_GT(ISQL_Exec(w, "update lockrow set n = n + 1;"), 0) << ISQL_Status(w);
        EXPECT_GT(ISQL_Exec(o, "update lockrow set n = n + 1;"), 0) << ISQL_Status(o);
        EXPECT_GT(ISQL_Exec(o, "commit;"), 0) << ISQL_Status(o);
        ASSERT_GT(ISQL_Exec(o, "select n from lockrow;"), 0) << ISQL_Status(o);
        ASSERT_NE(ISQL_Next(o), 0);
        EXPECT_STREQ(ISQL_DataByFno(o, 1), "3") << "both updates count";
        ISQL_FreeObject(w);
        ISQL_FreeObject(o);
        ISQL_StopInternetSql(writer);
        ISQL_StopInternetSql(waiter);
    }
}

// A password file that others may read is refused with a message that names no path, wherever
// the file was found; the client library says nothing of it on standard error.
TEST_P(ServerEngine, APasswordFileOthersMayReadIsRefused) {
    TempDir files;
    const std::string open = files.File("open-pass");
    WriteText(open, "*:*:*:*:whatever\n");
    ASSERT_EQ(::chmod(open.c_str(), 0644), 0);
    ::mkdir(files.File("home").c_str(), 0700);
    const std::string dotPgpass = files.File("home") + "/.pgpass";
    WriteText(dotPgpass, "*:*:*:*:whatever\n");
    ASSERT_EQ(::chmod(dotPgpass.c_str(), 0640), 0);
    const TestServer& s = Server();
    const std::string noPassfile = "host=" + s.host + " port=" + s.port + " user=" + s.user;
    struct Case {
        const char* where;
        std::string conf;
        const char* pgpassfile;
        const char* home;
    };
    const std::string homeDir = files.File("home");
    const Case cases[] = {
        {"passfile in server.conf", home.Conf("passfile=" + open), nullptr, nullptr},
        {"PGPASSFILE", noPassfile, open.c_str(), nullptr},
        {"~/.pgpass", noPassfile, nullptr, homeDir.c_str()},
    };
    for (const Case& c : cases) {
        home.WriteConf(c.conf);
        ScopedEnv passfile("PGPASSFILE", c.pgpassfile);
        ScopedEnv homeVar("HOME", c.home ? c.home : std::getenv("HOME"));
        ISQL_CONNECTION other = ISQL_StartInternetSql(instance, home.path().c_str(), "", "");
        ISQL_OBJECT o = ISQL_NewObject(other);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(ISQL_Exec(o, "use default;"), 0) << c.where;
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << c.where;
        EXPECT_STREQ(ISQL_Status(o),
                     "cannot connect to the database server: the password file must not be "
                     "readable by others")
            << c.where;
        ISQL_FreeObject(o);
        ISQL_StopInternetSql(other);
    }
    // Made private, the same file is the client library's again.
    ASSERT_EQ(::chmod(open.c_str(), 0600), 0);
    home.WriteConf(home.Conf());
    ScopedEnv passfile("PGPASSFILE", open.c_str());
    ISQL_CONNECTION other = ISQL_StartInternetSql(instance, home.path().c_str(), "", "");
    ISQL_OBJECT o = ISQL_NewObject(other);
    EXPECT_GT(ISQL_Exec(o, "use default;"), 0) << ISQL_Status(o);
    ISQL_FreeObject(o);
    ISQL_StopInternetSql(other);
}

// A lost connection fails the next statement with a plain reason; the one after connects
// again. A transaction that was open is gone with it, on the server's side.
TEST_P(ServerEngine, ALostConnectionFailsOneStatementThenReconnects) {
    ASSERT_GT(ISQL_Exec(object, "use default;"), 0) << ISQL_Status(object);
    ASSERT_GT(ISQL_Exec(object, "create table t(n number(3));"), 0);
    ASSERT_GT(ISQL_Exec(object, "begin;"), 0);
    ASSERT_GT(ISQL_Exec(object, "insert into t values(1);"), 0);
    DropServerConnections(home);
    EXPECT_EQ(ISQL_Exec(object, "insert into t values(2);"), 0);
    EXPECT_STREQ(ISQL_Status(object),
                 "the connection to the database server was lost; the next statement connects "
                 "again");
    EXPECT_EQ(Value("select count(*) from t;"), "0") << "the open transaction was rolled back";
    EXPECT_GT(ISQL_Exec(object, "commit;"), 0) << "a commit with nothing open only warns";
    EXPECT_EQ(Value("select count(*) from t;"), "0");
}

// The server goes down while a connection is open: a write then says the connection was lost,
// the statements after it say the server cannot be reached (a read tries a new connection at
// once), and once the server is back the next statement works on a new connection.
TEST(ServerDown, StatementsFailPlainlyUntilTheServerIsBack) {
    PrivateServer server;
    TempDir home;
    WriteText(home.File("server.conf"), server.Conf());
    ISQL_INSTANCE instance = ISQL_CreateInternetSqlInstance();
    ISQL_CONNECTION connection = ISQL_StartInternetSql(instance, home.path().c_str(), "", "");
    ISQL_OBJECT object = ISQL_NewObject(connection);
    ASSERT_GT(ISQL_Exec(object, "use default;"), 0) << ISQL_Status(object);
    ASSERT_GT(ISQL_Exec(object, "create table t(n number(3));"), 0) << ISQL_Status(object);
    ASSERT_TRUE(server.Halt());
    EXPECT_EQ(ISQL_Exec(object, "insert into t values(1);"), 0);
    EXPECT_STREQ(ISQL_Status(object),
                 "the connection to the database server was lost; the next statement connects "
                 "again");
    for (const char* sql : {"select count(*) from t;", "insert into t values(2);"}) {
        EXPECT_EQ(ISQL_Exec(object, sql), 0);
        EXPECT_STREQ(ISQL_Status(object),
                     "cannot connect to the database server: Connection refused");
    }
    ASSERT_TRUE(server.Resume());
    EXPECT_GT(ISQL_Exec(object, "select count(*) from t;"), 0) << ISQL_Status(object);
    ASSERT_NE(ISQL_Next(object), 0);
    EXPECT_STREQ(ISQL_DataByFno(object, 1), "0");
    ISQL_FreeObject(object);
    ISQL_StopInternetSql(connection);
    ISQL_FreeInstance(instance);
}

// The server ended the home's idle connection (an administrator, its idle_session_timeout): a
// read or a begin outside a transaction runs on a new connection without a word, whatever its
// literals hold; a write, or anything inside a transaction, fails once with the lost
// connection, and is never run twice.
TEST_P(ServerEngine, AReadFindsANewConnectionWhenTheServerEndedTheIdleOne) {
    struct Case {
        const char* name;
        bool inTransaction;
        const char* sql;
        bool runs;
    };
    const Case cases[] = {
        {"a search", false, "select count(*) from t where n > 0;", true},
        {"a search with a common table", false,
         "with big as (select n from t where n > 0) select count(*) from big;", true},
        {"a search for a backslash", false,
         "select count(*) from t where n > 0 and 'a\\b' like '%\\%';", true},
        {"a search for a dollar", false,
         "select count(*) from t where n > 0 and 'a$1' like '%$1%';", true},
        {"begin", false, "begin;", true},
        {"an insert", false, "insert into t values(7);", false},
        {"a search in a transaction", true, "select count(*) from t;", false},
    };
    ASSERT_GT(ISQL_Exec(object, "use default;"), 0) << ISQL_Status(object);
    ASSERT_GT(ISQL_Exec(object, "create table t(n number(3));"), 0) << ISQL_Status(object);
    ASSERT_GT(ISQL_Exec(object, "insert into t values(1);"), 0) << ISQL_Status(object);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.inTransaction) {
            ASSERT_GT(ISQL_Exec(object, "begin;"), 0) << ISQL_Status(object);
        }
        EndServerConnections(home);
        if (c.runs && c.sql == std::string_view("begin;")) {
            ASSERT_GT(ISQL_Exec(object, c.sql), 0) << ISQL_Status(object);
            EXPECT_EQ(Value("select count(*) from t;"), "1");
            EXPECT_GT(ISQL_Exec(object, "commit;"), 0) << ISQL_Status(object);
        } else if (c.runs) {
            ASSERT_GT(ISQL_Exec(object, c.sql), 0) << ISQL_Status(object);
            ASSERT_NE(ISQL_Next(object), 0);
            EXPECT_STREQ(ISQL_DataByFno(object, 1), "1");
        } else {
            EXPECT_EQ(ISQL_Exec(object, c.sql), 0);
            EXPECT_STREQ(ISQL_Status(object),
                         "the connection to the database server was lost; the next statement "
                         "connects again");
        }
        EXPECT_EQ(Value("select count(*) from t;"), "1") << "the insert never ran";
    }
    // The server's own idle timeout ends the connection the same way (the fixture's own
    // connection goes first, so that the home has one).
    EndServerConnections(home);
    home.WriteConf(
        home.Conf("options='-c search_path=" + home.tag() + " -c idle_session_timeout=100'"));
    ISQL_CONNECTION other = ISQL_StartInternetSql(instance, home.path().c_str(), "", "");
    ISQL_OBJECT o = ISQL_NewObject(other);
    ASSERT_GT(ISQL_Exec(o, "use default;"), 0) << ISQL_Status(o);
    for (int search = 0; search < 3; ++search) {
        for (int i = 0; i < 200 && ServerBackendPid(home) != 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_EQ(ServerBackendPid(home), 0) << "the server keeps the idle connection";
        ASSERT_GT(ISQL_Exec(o, "select count(*) from t;"), 0) << ISQL_Status(o);
        ASSERT_NE(ISQL_Next(o), 0);
        EXPECT_STREQ(ISQL_DataByFno(o, 1), "1");
    }
    ISQL_FreeObject(o);
    ISQL_StopInternetSql(other);
}

// Connecting to a server that takes the connection and never answers ends at the limit, with
// one limit over all hosts of a list; a host that answers behind a silent one is still reached.
TEST_P(ServerEngine, ConnectingToASilentServerEndsAtTheLimit) {
    SilentListener silent[3];
    const TestServer& s = Server();
    auto port = [&](int i) { return std::to_string(silent[i].port()); };
    const std::string three = "host=127.0.0.1,127.0.0.1,127.0.0.1 port=" + port(0) + "," + port(1) +
                              "," + port(2) + " user=kes_test";
    struct Case {
        std::string conf;
        const char* status;
    };
    const Case cases[] = {
        {"host=127.0.0.1 port=" + port(0) + " user=kes_test connect_timeout=1",
         "cannot connect to the database server: it did not answer within 1 s"},
        {three + " connect_timeout=2",
         "cannot connect to the database server: it did not answer within 2 s"},
        // 0 is the client library's "wait for ever": here it is the default limit.
        {three + " connect_timeout=0",
         "cannot connect to the database server: it did not answer within 5 s"},
        {"host=127.0.0.1,127.0.0.1 port=" + port(0) + "," + s.port + " user=" + s.user +
             " passfile=" + s.passfile + " connect_timeout=4",
         nullptr},
    };
    for (const Case& c : cases) {
        home.WriteConf(c.conf);
        ISQL_CONNECTION other = ISQL_StartInternetSql(instance, home.path().c_str(), "", "");
        ISQL_OBJECT o = ISQL_NewObject(other);
        if (c.status) {
            EXPECT_EQ(ISQL_Exec(o, "use default;"), 0) << c.conf;
            EXPECT_STREQ(ISQL_Status(o), c.status) << c.conf;
        } else {
            EXPECT_GT(ISQL_Exec(o, "use default;"), 0) << ISQL_Status(o);
        }
        ISQL_FreeObject(o);
        ISQL_StopInternetSql(other);
    }
}

// Runs body in a child process with network and mount namespaces of its own, where the only
// name server is a UDP socket on 127.0.0.1 that takes questions and never answers. Gives what
// body returned, or nothing when the system allows no such namespaces.
std::optional<std::string> WithSilentNameServer(const std::string& resolvConf,
                                                const std::function<std::string()>& body) {
    WriteText(resolvConf, "nameserver 127.0.0.1\n");
    int out[2];
    if (::pipe(out) != 0) {
        return std::nullopt;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(out[0]);
        const int flags = CLONE_NEWNS | CLONE_NEWNET | (::geteuid() == 0 ? 0 : CLONE_NEWUSER);
        if (::unshare(flags) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(resolvConf.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0) {
            ::_exit(2);
        }
        // The new network has a loopback device, down.
        const int control = ::socket(AF_INET, SOCK_DGRAM, 0);
        ifreq loopback{};
        std::strcpy(loopback.ifr_name, "lo");
        if (control < 0 || ::ioctl(control, SIOCGIFFLAGS, &loopback) != 0) {
            ::_exit(2);
        }
        loopback.ifr_flags |= IFF_UP;
        const int silent = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(53);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::ioctl(control, SIOCSIFFLAGS, &loopback) != 0 || silent < 0 ||
            ::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::_exit(2);
        }
        const std::string text = body();
        const bool written = ::write(out[1], text.data(), text.size()) == ssize_t(text.size());
        ::_exit(written ? 0 : 1);
    }
    ::close(out[1]);
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, size_t(n));
    }
    ::close(out[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) == 2) {
        return std::nullopt;
    }
    EXPECT_EQ(WEXITSTATUS(status), 0) << text;
    return text;
}

// A server named by its name: the name is looked up within the connection's limit, so a name
// server that never answers ends the connection at the limit with a plain reason (and a host
// behind it in a list is still tried); a name that is found connects with its address, the name
// still choosing the password file's line.
TEST_P(ServerEngine, LookingUpTheServersNameEndsAtTheLimit) {
    const TestServer& s = Server();
    TempDir files;
    const std::string pgpass = files.File("pgpass");
    std::string password = ReadText(s.passfile);
    password = password.substr(password.rfind(':') + 1);
    WriteText(pgpass, "localhost:" + s.port + ":*:" + s.user + ":" + password);
    ASSERT_EQ(::chmod(pgpass.c_str(), 0600), 0);
    struct Case {
        std::string conf;
        const char* status;  // null: connects
    };
    const Case found[] = {
        {"host=localhost port=" + s.port + " user=" + s.user + " passfile=" + pgpass, nullptr},
        {"host=localhost port=" + s.port + " user=" + s.user + " passfile=" + s.passfile,
         "cannot connect to the database server: fe_sendauth: no password supplied"},
        {"host=nohost.invalid port=" + s.port + " user=" + s.user,
         "cannot connect to the database server: could not translate host name \"[hidden]\" to "
         "address: Name or service not known"},
    };
    auto connect = [&](const std::string& conf) {
        home.WriteConf(conf);
        ISQL_CONNECTION other = ISQL_StartInternetSql(instance, home.path().c_str(), "", "");
        ISQL_OBJECT o = ISQL_NewObject(other);
        const std::string status =
            ISQL_Exec(o, "use default;") > 0 ? std::string("connected") : ISQL_Status(o);
        ISQL_FreeObject(o);
        ISQL_StopInternetSql(other);
        return status;
    };

    const Case silent[] = {
        {"host=db.kestrine.test port=5432 user=kes_test connect_timeout=2",
         "cannot connect to the database server: the server's name could not be looked up "
         "within 2 s"},
        {"host=db.kestrine.test,127.0.0.1 port=5432,1 user=kes_test connect_timeout=2",
         "cannot connect to the database server: Connection refused"},
    };
    // The child goes first, before any lookup of this process's own that could still be running.
    const std::optional<std::string> statuses =
        WithSilentNameServer(files.File("resolv.conf"), [&] {
            std::string all;
            for (const Case& c : silent) {
                all += connect(c.conf) + "\n";
            }
            return all;
        });
    for (const Case& c : found) {
        EXPECT_EQ(connect(c.conf), c.status ? c.status : "connected") << c.conf;
    }
    if (!statuses) {
        GTEST_SKIP() << "this system allows no network and mount namespaces of a test's own";
    }
    std::string expected;
    for (const Case& c : silent) {
        expected += std::string(c.status) + "\n";
    }
    EXPECT_EQ(*statuses, expected);
}

// Stops a server process for one scope, as a server that hangs; it goes on at the end.
class StoppedProcess {
  public:
    explicit StoppedProcess(int pid) : pid_(pid) {
        stopped_ = pid > 0 && ::kill(pid, SIGSTOP) == 0;
    }
    ~StoppedProcess() { Resume(); }
    StoppedProcess(const StoppedProcess&) = delete;
    StoppedProcess& operator=(const StoppedProcess&) = delete;
    bool stopped() const { return stopped_; }
    void Resume() {
        if (stopped_) {
            ::kill(pid_, SIGCONT);
            stopped_ = false;
        }
    }

  private:
    int pid_;
    bool stopped_ = false;
};

// A server process that stops answering while connected: the statement waiting for it, or a
// list waiting for its next row, ends at server.conf's limit with a plain status; the next
// statement connects again.
TEST_P(ServerEngine, AServerThatStopsAnsweringIsGivenUpAtTheLimit) {
    home.WriteConf(home.Conf("query_timeout=2"));
    ISQL_CONNECTION other = ISQL_StartInternetSql(instance, home.path().c_str(), "", "");
    ISQL_OBJECT o = ISQL_NewObject(other);
    ASSERT_GT(ISQL_Exec(o, "use default;"), 0) << ISQL_Status(o);
    {
        StoppedProcess backend(ServerBackendPid(home));
        ASSERT_TRUE(backend.stopped());
        EXPECT_EQ(ISQL_Exec(o, "select 1;"), 0);
        EXPECT_STREQ(ISQL_Status(o), "the database server did not answer within 2 s");
    }
    ASSERT_GT(ISQL_Exec(o, "select 1;"), 0) << ISQL_Status(o);
    ASSERT_NE(ISQL_Next(o), 0);
    EXPECT_STREQ(ISQL_DataByFno(o, 1), "1");

    // A set-returning function in the select list hands out its rows as it makes them.
    ASSERT_GT(ISQL_Exec(o, "select generate_series(1, 5000000) as n;"), 0) << ISQL_Status(o);
    ASSERT_NE(ISQL_Next(o), 0);
    {
        StoppedProcess backend(ServerBackendPid(home));
        ASSERT_TRUE(backend.stopped());
        long rows = 1;
        while (ISQL_Next(o)) {
            ++rows;
        }
        EXPECT_LT(rows, 5000000) << "the rows already on their way came first";
        EXPECT_STREQ(ISQL_Status(o), "the database server did not answer within 2 s");
    }
    ASSERT_GT(ISQL_Exec(o, "select 2;"), 0) << ISQL_Status(o);
    ASSERT_NE(ISQL_Next(o), 0);
    EXPECT_STREQ(ISQL_DataByFno(o, 1), "2");
    ISQL_FreeObject(o);
    ISQL_StopInternetSql(other);
}

// A writer that waits for another's row lock gets the server's lock timeout well before the
// limit on answers, so that it can start over instead of losing its connection.
TEST_P(ServerEngine, ALockWaitEndsBeforeTheAnswerLimit) {
    home.WriteConf(home.Conf("query_timeout=1"));
    ASSERT_GT(ISQL_Exec(object, "use default;"), 0) << ISQL_Status(object);
    ASSERT_GT(ISQL_Exec(object, "create table t(n number(3));"), 0);
    ASSERT_GT(ISQL_Exec(object, "insert into t values(1);"), 0);
    ASSERT_GT(ISQL_Exec(object, "begin;"), 0);
    ASSERT_GT(ISQL_Exec(object, "update t set n = 2;"), 0);
    ISQL_CONNECTION other = ISQL_StartInternetSql(instance, home.path().c_str(), "", "");
    ISQL_OBJECT o = ISQL_NewObject(other);
    ASSERT_GT(ISQL_Exec(o, "use default;"), 0) << ISQL_Status(o);
    EXPECT_EQ(ISQL_Exec(o, "update t set n = 3;"), 0);
    EXPECT_STREQ(ISQL_Status(o), "canceling statement due to lock timeout");
    ASSERT_GT(ISQL_Exec(object, "commit;"), 0);
    EXPECT_GT(ISQL_Exec(o, "update t set n = 3;"), 0) << "the same connection goes on";
    ISQL_FreeObject(o);
    ISQL_StopInternetSql(other);
}

// The rows of a long result come as they are read. A reader that stops early leaves the
// connection ready for the next statement; rows another statement interrupts, or that outlive
// their connection, stay readable to the end.
TEST_P(Engine, ALongResultLeftHalfReadSpoilsNothing) {
    ASSERT_GT(ISQL_Exec(object, "use default;"), 0) << ISQL_Status(object);
    ASSERT_GT(ISQL_Exec(object, "create table t(n number(6), s char(8));"), 0);
    ASSERT_GT(ISQL_Exec(object, "insert into t values(0, null);"), 0);
    constexpr int kRows = 20000;
    for (int step = 1; step < kRows; step *= 2) {
        const std::string more = "insert into t select n + " + std::to_string(step) +
                                 ", 'x' from t where n + " + std::to_string(step) + " < " +
                                 std::to_string(kRows) + ";";
        ASSERT_GT(ISQL_Exec(object, more.c_str()), 0) << ISQL_Status(object);
    }
    const char* all = "select n, s from t order by n;";
    // Stopped early, on the same object.
    ASSERT_GT(ISQL_Exec(object, all), 0) << ISQL_Status(object);
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(ISQL_Next(object), 0);
    }
    EXPECT_EQ(Value("select count(*) from t;"), std::to_string(kRows));

    // Interrupted by a statement on another object of the same connection, then closed.
    ISQL_OBJECT second = ISQL_NewObject(connection);
    ASSERT_GT(ISQL_Exec(object, all), 0) << ISQL_Status(object);
    int read = 0;
    auto readSome = [&](int count) {
        for (int i = 0; i < count && ISQL_Next(object); ++i, ++read) {
            ASSERT_EQ(ISQL_DataByFno(object, 1), std::to_string(read)) << read;
            ASSERT_EQ(ISQL_DataByFno(object, 2) == nullptr, read == 0) << read;
        }
    };
    readSome(10);
    ASSERT_GT(ISQL_Exec(second, "select count(*) from t where n < 100;"), 0) << ISQL_Status(second);
    ASSERT_NE(ISQL_Next(second), 0);
    EXPECT_STREQ(ISQL_DataByFno(second, 1), "100");
    readSome(100);
    ISQL_FreeObject(second);
    ISQL_StopInternetSql(connection);
    connection = ISQL_StartInternetSql(instance, home.path().c_str(), "", "");
    readSome(kRows);
    EXPECT_EQ(read, kRows);
    EXPECT_STREQ(ISQL_Status(object), "");
}

// Readers go on reading the last committed state while a writer holds its transaction for
// longer than the engine waits for a lock: on the file through write-ahead logging, on the
// server by its own rules. The strongest lock the file knows is taken.
TEST_P(Engine, ReadersReadTheLastCommitWhileAWriterHoldsItsTransaction) {
    ASSERT_GT(ISQL_Exec(object, "use default;"), 0) << ISQL_Status(object);
    ASSERT_GT(ISQL_Exec(object, "create table t(n number(3));"), 0);
    ASSERT_GT(ISQL_Exec(object, "insert into t values(1);"), 0);
    ISQL_CONNECTION readerConnection = ISQL_StartInternetSql(instance, home.path().c_str(), "", "");
    ISQL_OBJECT reader = ISQL_NewObject(readerConnection);
    ASSERT_GT(ISQL_Exec(reader, "use default;"), 0) << ISQL_Status(reader);

    ASSERT_GT(ISQL_Exec(object, OnServer() ? "begin;" : "begin exclusive;"), 0);
    ASSERT_GT(ISQL_Exec(object, "insert into t values(2);"), 0);
    const auto started = std::chrono::steady_clock::now();
    ISQL_CONNECTION lateConnection = ISQL_StartInternetSql(instance, home.path().c_str(), "", "");
    ISQL_OBJECT late = ISQL_NewObject(lateConnection);
    EXPECT_GT(ISQL_Exec(late, "use default;"), 0) << ISQL_Status(late);
    for (ISQL_OBJECT o : {reader, late}) {
        ASSERT_GT(ISQL_Exec(o, "select count(*) from t;"), 0) << ISQL_Status(o);
        ASSERT_NE(ISQL_Next(o), 0);
        EXPECT_STREQ(ISQL_DataByFno(o, 1), "1") << "the writer's row is not committed yet";
    }
    // Still inside the writer's transaction: nobody waited for its lock.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1900));
    ASSERT_GT(ISQL_Exec(object, "commit;"), 0) << ISQL_Status(object);
    ASSERT_GT(ISQL_Exec(reader, "select count(*) from t;"), 0) << ISQL_Status(reader);
    ASSERT_NE(ISQL_Next(reader), 0);
    EXPECT_STREQ(ISQL_DataByFno(reader, 1), "2");
    for (ISQL_OBJECT o : {reader, late}) {
        ISQL_CONNECTION c = o == reader ? readerConnection : lateConnection;
        ISQL_FreeObject(o);
        ISQL_StopInternetSql(c);
    }
}

// Runs body in a child process and gives its exit status: a crash (SIGBUS) or a failed check
// in the child shows as something other than a plain exit with 0.
template <typename Body>
int InChild(Body body) {
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

// Fills t with n rows of 2,000 bytes each.
constexpr char kFill[] =
    "insert into t select randomblob(1000) from (with recursive c(x) as (select 1 union all "
    "select x + 1 from c where x < 2000) select x from c);";

// A database file cut to nothing while a connection is open: the next read that needs the
// file's pages gets an error, never a fault that ends the program.
TEST_P(FileEngine, AFileCutUnderAReaderGivesAnErrorNotACrash) {
    ASSERT_GT(ISQL_Exec(object, "use default;"), 0);
    ASSERT_GT(ISQL_Exec(object, "create table t(b);"), 0);
    ASSERT_GT(ISQL_Exec(object, kFill), 0) << ISQL_Status(object);
    const int status = InChild([&] {
        ISQL_CONNECTION c = ISQL_StartInternetSql(instance, home.path().c_str(), "", "");
        ISQL_OBJECT reader = ISQL_NewObject(c);
        // The file is cut after the first row of a query, while most of the table's pages are
        // still unread; then the table is read again.
        if (ISQL_Exec(reader, "use default;") <= 0 || ISQL_Exec(reader, "select b from t;") <= 0 ||
            !ISQL_Next(reader) || ::truncate(home.File("default.sqlite3").c_str(), 0) != 0) {
            return 2;
        }
        while (ISQL_Next(reader)) {
        }
        if (ISQL_Exec(reader, "select sum(length(b)) from t;") > 0) {
            while (ISQL_Next(reader)) {
            }
        }
        return 0;
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "child ended with status " << status << " (7 is SIGBUS)";
}

// A disk with little room, under every SQLite file this process opens while it lives: a write
// that would need more room than is left fails as on a full disk. Files that existed before
// count as already written; the shared-memory index is not counted.
class SmallDisk {
  public:
    explicit SmallDisk(sqlite3_int64 room) {
        real_ = sqlite3_vfs_find(nullptr);
        room_ = room;
        vfs_ = *real_;
        vfs_.zName = "small-disk";
        vfs_.szOsFile = int(sizeof(File)) + real_->szOsFile;
        vfs_.xOpen = Open;
        vfs_.xDelete = Delete;
        sqlite3_vfs_register(&vfs_, 1);
    }
    ~SmallDisk() {
        sqlite3_vfs_unregister(&vfs_);
        sqlite3_vfs_register(real_, 1);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

  private:
    struct File {
        sqlite3_file base;
        sqlite3_file* real;  // the real file's storage follows this record
    };
    static sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }
    static sqlite3_int64 Size(sqlite3_file* f) {
        sqlite3_int64 size = 0;
        Real(f)->pMethods->xFileSize(Real(f), &size);
        return size;
    }

    static int Open(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* out) {
        auto* file = reinterpret_cast<File*>(f);
        file->real = reinterpret_cast<sqlite3_file*>(file + 1);
        const int rc = real_->xOpen(real_, name, file->real, flags, out);
        if (file->real->pMethods == nullptr) {
            f->pMethods = nullptr;
            return rc;
        }
        methods_ = *file->real->pMethods;
        methods_.xClose = [](sqlite3_file* g) { return Real(g)->pMethods->xClose(Real(g)); };
        methods_.xWrite = [](sqlite3_file* g, const void* data, int amount, sqlite3_int64 at) {
            const sqlite3_int64 growth = std::max<sqlite3_int64>(0, at + amount - Size(g));
            if (growth > room_) {
                return SQLITE_FULL;
            }
            const int rc = Real(g)->pMethods->xWrite(Real(g), data, amount, at);
            if (rc == SQLITE_OK) {
                room_ -= growth;
            }
            return rc;
        };
        methods_.xTruncate = [](sqlite3_file* g, sqlite3_int64 size) {
            const sqlite3_int64 before = Size(g);
            const int rc = Real(g)->pMethods->xTruncate(Real(g), size);
            room_ += std::max<sqlite3_int64>(0, before - Size(g));
            return rc;
        };
        // Everything else goes to the real file as it stands.
#define KES_FORWARD(name, ...)                         \
    methods_.name = [](sqlite3_file* g, auto... a) {   \
        return Real(g)->pMethods->name(Real(g), a...); \
    }
        KES_FORWARD(xRead);
        KES_FORWARD(xSync);
        KES_FORWARD(xFileSize);
        KES_FORWARD(xLock);
        KES_FORWARD(xUnlock);
        KES_FORWARD(xCheckReservedLock);
        KES_FORWARD(xFileControl);
        KES_FORWARD(xShmMap);
        KES_FORWARD(xShmLock);
        KES_FORWARD(xShmUnmap);
        KES_FORWARD(xFetch);
        KES_FORWARD(xUnfetch);
#undef KES_FORWARD
        methods_.xSectorSize = [](sqlite3_file* g) {
            return Real(g)->pMethods->xSectorSize(Real(g));
        };
        methods_.xDeviceCharacteristics = [](sqlite3_file* g) {
            return Real(g)->pMethods->xDeviceCharacteristics(Real(g));
        };
        methods_.xShmBarrier = [](sqlite3_file* g) { Real(g)->pMethods->xShmBarrier(Real(g)); };
        f->pMethods = &methods_;
        return rc;
    }

    static int Delete(sqlite3_vfs*, const char* name, int syncDirectory) {
        struct stat info;
        const sqlite3_int64 size = ::stat(name, &info) == 0 ? info.st_size : 0;
        const int rc = real_->xDelete(real_, name, syncDirectory);
        if (rc == SQLITE_OK) {
            room_ += size;
        }
        return rc;
    }

    static inline sqlite3_vfs* real_ = nullptr;
    static inline sqlite3_vfs vfs_{};
    static inline sqlite3_io_methods methods_{};
    static inline sqlite3_int64 room_ = 0;
};

// A write that fills the disk is undone before the program goes on: the database file keeps its
// size, no journal or log is left beside it, and the last commit reads as before. In
// write-ahead mode (the engine's on a writable home) a commit made just before, whose pages the
// database file has yet to take, must not be left in a log that the full disk keeps from being
// emptied; and in rollback-journal mode.
TEST_P(FileEngine, AFullDiskLeavesTheDatabaseAsItWas) {
    ASSERT_GT(ISQL_Exec(object, "use default;"), 0);
    ASSERT_GT(ISQL_Exec(object, "create table t(b);"), 0);
    ASSERT_GT(ISQL_Exec(object, "insert into t values('kept');"), 0);
    ISQL_StopInternetSql(connection);
    connection = nullptr;
    ISQL_FreeObject(object);
    object = nullptr;
    const auto names = home.Names();

    for (const char* mode : {"pragma journal_mode = wal;", "pragma journal_mode = delete;"}) {
        SCOPED_TRACE(mode);
        const SmallDisk disk(256 * 1024);
        ISQL_CONNECTION c = ISQL_StartInternetSql(instance, home.path().c_str(), "", "");
        ISQL_OBJECT o = ISQL_NewObject(c);
        ASSERT_GT(ISQL_Exec(o, "use default;"), 0) << ISQL_Status(o);
        ASSERT_GT(ISQL_Exec(o, mode), 0) << ISQL_Status(o);
        // A small page cache writes pages out while the transaction runs, as a large import
        // does.
        ASSERT_GT(ISQL_Exec(o, "pragma cache_size = 10;"), 0);
        ASSERT_GT(ISQL_Exec(o, "create table if not exists u(b);"), 0) << ISQL_Status(o);
        ASSERT_GT(ISQL_Exec(o, "insert into u select randomblob(4000) from t;"), 0);
        struct stat before;
        ASSERT_EQ(::stat(home.File("default.sqlite3").c_str(), &before), 0);
        ASSERT_GT(ISQL_Exec(o, "begin;"), 0);
        EXPECT_FALSE(ISQL_Exec(o, kFill) > 0 && ISQL_Exec(o, "commit;") > 0) << "the disk is full";
        ISQL_Exec(o, "rollback;");  // as a program that cleans up would; may find none open
        ISQL_FreeObject(o);
        ISQL_StopInternetSql(c);
        EXPECT_EQ(home.Names(), names) << "no journal, log or index is left";
        struct stat after;
        ASSERT_EQ(::stat(home.File("default.sqlite3").c_str(), &after), 0);
        EXPECT_LE(after.st_size, before.st_size);

        c = ISQL_StartInternetSql(instance, home.path().c_str(), "", "");
        o = ISQL_NewObject(c);
        ASSERT_GT(ISQL_Exec(o, "use default;"), 0) << ISQL_Status(o);
        ASSERT_GT(ISQL_Exec(o, "select count(*) from t;"), 0) << ISQL_Status(o);
        ASSERT_NE(ISQL_Next(o), 0);
        EXPECT_STREQ(ISQL_DataByFno(o, 1), "1");
        ISQL_FreeObject(o);
        ISQL_StopInternetSql(c);
    }
}

// A home that this process may only read stays readable whatever journal mode its database was
// written in last: the packaged home is written by root and read by everyone else. Run as an
// ordinary user (root drops to nobody in a child process for it).
TEST_P(FileEngine, AReadOnlyHomeIsReadInAnyJournalMode) {
    ASSERT_GT(ISQL_Exec(object, "use default;"), 0);
    ASSERT_GT(ISQL_Exec(object, "create table t(b);"), 0);
    ASSERT_GT(ISQL_Exec(object, "insert into t values('shipped');"), 0);
    for (const char* mode : {"pragma journal_mode = delete;", "pragma journal_mode = wal;"}) {
        ASSERT_GT(ISQL_Exec(object, mode), 0) << ISQL_Status(object);
        ISQL_StopInternetSql(connection);
        connection = nullptr;
        ISQL_FreeObject(object);
        object = nullptr;
        ASSERT_EQ(::chmod(home.path().c_str(), 0555), 0);
        ASSERT_EQ(::chmod(home.File("default.sqlite3").c_str(), 0444), 0);
        const int status = InChild([&] {
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
                return 2;
            }
            ISQL_CONNECTION c = ISQL_StartInternetSql(instance, home.path().c_str(), "", "");
            ISQL_OBJECT o = ISQL_NewObject(c);
            if (ISQL_Exec(o, "use default;") <= 0) {
                std::fprintf(stderr, "use: %s\n", ISQL_Status(o));
                return 3;
            }
            if (ISQL_Exec(o, "select b from t;") <= 0 || !ISQL_Next(o) ||
                std::string(ISQL_DataByFno(o, 1)) != "shipped") {
                std::fprintf(stderr, "select: %s\n", ISQL_Status(o));
                return 4;
            }
            return 0;
        });
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << mode << " " << status;
        EXPECT_EQ(home.Names(), (std::vector<std::string>{"default.sqlite3", "other.sqlite3"}))
            << mode << ": a reader leaves nothing behind";
        ASSERT_EQ(::chmod(home.path().c_str(), 0755), 0);
        ASSERT_EQ(::chmod(home.File("default.sqlite3").c_str(), 0644), 0);
        connection = ISQL_StartInternetSql(instance, home.path().c_str(), "", "");
        object = ISQL_NewObject(connection);
        ASSERT_GT(ISQL_Exec(object, "use default;"), 0);
    }
}

TEST(ServerDialect, TranslatesOnlyWhatTheServerReadsOtherwise) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"create table t(a number(8), b char(32));",
         "create table t(a numeric(8), b varchar(32) collate \"C\");"},
        {"CREATE  TABLE t(a NUMBER (8));", "CREATE  TABLE t(a numeric (8));"},
        {"insert into t values('number(8)', 'char(2)');",
         "insert into t values('number(8)', 'char(2)');"},
        {"select number(8) from t;", "select number(8) from t;"},
        {"create table \"number\"(\"char\" number(1)); -- char(2)",
         "create table \"number\"(\"char\" numeric(1)); -- char(2)"},
        {"select 1 from t where a like 'x%' or b not like '%y';",
         "select 1 from t where a ilike 'x%' escape '' or b not ilike '%y' escape '';"},
        {"select 1 from t where a like 'x' escape '!';",
         "select 1 from t where a ilike 'x' escape '!';"},
        {"select 1 from t where a like 'x' || b;", "select 1 from t where a ilike 'x' || b;"},
        {"select 'a like b' /* like */;", "select 'a like b' /* like */;"},
        {"select likely, unlike from t;", "select likely, unlike from t;"},
        {"select 'unterminated like", "select 'unterminated like"},
        {"create table t(c char(4 + (2)), n number(3));",
         "create table t(c varchar(4 + (2)) collate \"C\", n numeric(3));"},
        {"create table t(c char (4, n number(3));",
         "create table t(c varchar (4, n numeric(3)) collate \"C\";"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isql::TranslateForServer(c.in), c.out) << c.in;
    }
    EXPECT_EQ(isql::HideSecrets("user \"kes\" at kes_test:5432, kessel", {"kes", "5432"}),
              "user \"[hidden]\" at kes_test:[hidden], kessel");
}

// What may run a second time on a new connection: plain reads only, judged without doubt.
TEST(ServerDialect, OnlyPlainReadsCountAsReads) {
    struct Case {
        const char* sql;
        bool reads;
    };
    const Case cases[] = {
        {"select count(*) from parts;", true},
        {"  SELECT a from t where b like '%insert into%';", true},
        {"with x as (select 1) select * from x;", true},
        {"select \"update\" from t;", true},
        {"insert into t values(1);", false},
        {"update t set a = 1;", false},
        {"with x as (delete from t returning *) select * from x;", false},
        {"select * into copy_of_t from t;", false},
        {"select nextval('s');", false},
        {"select * from t for update;", false},
        {"select 1; delete from t;", false},
        {"select $$ $$;", false},
        {"select E'\\' ; delete from t; --';", false},
        {"select e'\\'' from t; delete from t; --';", false},
        {"select 1 from t where a like '%\\%' escape '' or b like '%$1$%';", true},
        {"select \"a\\b$\" from t;", true},
        {"select $1 from t;", false},
        {"select $q$ ' $q$; delete from t; --';", false},
        {"select a$b from t;", false},
        {"select 1 /* /* */ '*/ ; delete from t; --';", false},
        {"select 1 /* a */ from t /* b */;", true},
        {"begin;", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isql::OnlyReads(c.sql), c.reads) << c.sql;
    }
    const Case begins[] = {
        {"begin;", true},
        {"BEGIN", true},
        {"begin work;", true},
        {"start transaction;", true},
        {"begin; delete from t;", false},
        {"begin /* /* */ ; delete from t; --*/;", false},
        {"commit;", false},
        {"select 1;", false},
    };
    for (const Case& c : begins) {
        EXPECT_EQ(isql::OnlyBegins(c.sql), c.reads) << c.sql;
    }
}

// The engine's own setting comes out of server.conf's text, quoting and all; the rest stays
// for the client library.
TEST(ServerDialect, TakesTheEnginesSettingOutOfAConnectionString) {
    struct Case {
        const char* conf;
        std::optional<std::string> value;
        const char* rest;
    };
    const Case cases[] = {
        {"host=h query_timeout=7 port=1", "7", "host=h   port=1"},
        {"host=h query_timeout = '1 2' port=1", "1 2", "host=h   port=1"},
        {"query_timeout='it\\'s' user=u", "it's", "  user=u"},
        {"query_timeout=a\\ b", "a b", " "},
        {"query_timeout=1 query_timeout=2", "2", "   "},
        {"options='-c query_timeout=3' host=h", std::nullopt,
         "options='-c query_timeout=3' host=h"},
        {"host=h query_timeout='unterminated", std::nullopt, "host=h query_timeout='unterminated"},
        {"host=h", std::nullopt, "host=h"},
        {"postgresql://h:1/?query_timeout=9&sslmode=require", "9",
         "postgresql://h:1/?sslmode=require"},
        {"postgres://h?sslmode=require&query%5Ftimeout=%31", "1", "postgres://h?sslmode=require"},
        {"postgresql://h?query_timeout=4", "4", "postgresql://h"},
    };
    for (const Case& c : cases) {
        std::string conf = c.conf;
        EXPECT_EQ(isql::TakeSetting(conf, "query_timeout"), c.value) << c.conf;
        EXPECT_EQ(conf, c.rest) << c.conf;
    }
}

}  // namespace
