// schemaforge run as a program on fresh homes, its result read back through SQLite itself or
// through the server's own catalogue.
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <random>

#include "support/backends.h"
#include "support/fixtures.h"

namespace kes {
namespace {

using namespace kes::test;

// The search index takes four statements on a file (its table and three triggers) and five on a
// server (the trigram extension and four indexes).
std::string SuccessOutput(int searchStatements) {
    // Every count is fixed except the search index's, which the caller passes: 4 for a file, 5 for
    // a server.
    return "PASS: table creation (15 statements)\n"
           "PASS: index creation (16 statements)\n"
           "PASS: schema seed (14 statements)\n"
           "PASS: table verification (15 tables)\n"
           "PASS: schema version 1 and 13 ID sequences verified\n"
           "PASS: search index (" +
           std::to_string(searchStatements) +
           " statements)\n"
           "SUCCESS: Kestrine parts database initialized.\n";
}

ProgramResult Forge(const std::string& args) {
    // The arguments are pasted unquoted into a shell command, so an empty string passes no
    // argument and "''" passes one empty argument.
    return RunCommand(BinDir() + "/schemaforge " + args);
}

int64_t Count(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sql;
    // Returns the first column of the first row, or -1 when the query yields no row.
    int64_t n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
    sqlite3_finalize(st);
    return n;
}

// A second run stops at the first table, with the engine's reason and the statement.
void ExpectSecondRunRefused(const std::string& home, const std::string& reason) {
    ProgramResult second = Forge(home);
    EXPECT_EQ(second.code, 1);
    EXPECT_EQ(second.out, "");
    // The refusal comes at the first statement of table creation. Standard error holds the
    // engine's reason and the exact SQL, and no PASS line is printed.
    EXPECT_EQ(second.err,
              "FAIL: table creation 1: " + reason +
                  "\nSQL: create table schema_versions(schema_version number(8), applied_utc "
                  "char(32), version_note char(128));\n");
}

TEST(Schemaforge, CreatesTheSchemaOnceAndRefusesASecondRun) {
    TempDir home;
    ProgramResult first = Forge(home.path());
    EXPECT_EQ(first.code, 0) << first.err;
    EXPECT_EQ(first.out, SuccessOutput(4));
    EXPECT_EQ(first.err, "");

    sqlite3* db = nullptr;
    ASSERT_EQ(
        sqlite3_open_v2(home.File("default.sqlite3").c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
        SQLITE_OK);
    // The 15 tables, the search table and the five tables that hold its index.
    EXPECT_EQ(Count(db, "select count(*) from sqlite_master where type='table';"), 21);
    EXPECT_EQ(Count(db,
                    "select count(*) from sqlite_master where type='table' and name like "
                    "'parts_search%';"),
              6);
    EXPECT_EQ(Count(db,
                    "select count(*) from sqlite_master where type='trigger' and tbl_name = "
                    "'parts';"),
              3);
    EXPECT_EQ(
        Count(db, "select count(*) from sqlite_master where type='index' and name like 'idx_%';"),
        16);
    EXPECT_EQ(Count(db, "select count(*) from schema_versions where schema_version=1;"), 1);
    EXPECT_EQ(Count(db, "select count(*) from schema_versions;"), 1);
    // Thirteen sequences each start at 1, and the distinct count shows no sequence name is
    // repeated.
    EXPECT_EQ(Count(db, "select count(*) from id_sequences where next_id=1;"), 13);
    EXPECT_EQ(Count(db, "select count(distinct sequence_name) from id_sequences;"), 13);
    EXPECT_EQ(Count(db, "select count(*) from pragma_table_info('parts');"), 16);
    EXPECT_EQ(Count(db,
                    "select count(*) from pragma_index_info('idx_part_number') "
                    "where name='manufacturer_part_number';"),
              1);
    sqlite3_stmt* st = nullptr;
    // SQLite keeps the statement as written apart from the upper-cased keywords, so the declared
    // types number(8), char(32) and char(128) can be checked verbatim.
    ASSERT_EQ(sqlite3_prepare_v2(db, "select sql from sqlite_master where name='schema_versions';",
                                 -1, &st, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                 "CREATE TABLE schema_versions(schema_version number(8), applied_utc char(32), "
                 "version_note char(128))");
    sqlite3_finalize(st);
    sqlite3_close(db);

    ExpectSecondRunRefused(home.path(), "table schema_versions already exists");
}

// The same six lines on the server, and the same refusal of a second run in the server's words.
TEST(SchemaforgeServer, CreatesTheSchemaOnceAndRefusesASecondRun) {
    // home.tag() is used below as the schema name, which confines every catalogue query to this
    // home's objects.
    TestHome home(Backend::Server);
    ProgramResult first = Forge(home.path());
    EXPECT_EQ(first.code, 0) << first.err;
    EXPECT_EQ(first.out, SuccessOutput(5));
    EXPECT_EQ(first.err, "");
    const std::string in = " where table_schema = '" + home.tag() + "'";
    struct Case {
        std::string sql, expected;
    };
    // The 16 idx_ indexes exclude the four trigram indexes, which are counted separately as GIN
    // indexes on parts. The server reports number(8) as numeric 8 and char(128) as character
    // varying 128 with collation C.
    const Case cases[] = {
        {"select count(*) from information_schema.tables" + in, "15"},
        {"select count(*) from pg_indexes where schemaname = '" + home.tag() +
             "' and indexname like 'idx_%' and indexname not like '%trgm'",
         "16"},
        {"select count(*) from information_schema.columns" + in + " and table_name = 'parts'",
         "16"},
        {"select count(*) from pg_indexes where schemaname = '" + home.tag() +
             "' and tablename = 'parts' and indexname like 'idx_part_%_trgm' and indexdef like "
             "'%USING gin%.gin_trgm_ops)'",
         "4"},
        {"select data_type || ' ' || numeric_precision from information_schema.columns" + in +
             " and column_name = 'schema_version'",
         "numeric 8"},
        {"select data_type || ' ' || character_maximum_length || ' ' || collation_name from "
         "information_schema.columns" +
             in + " and column_name = 'version_note'",
         "character varying 128 C"},
        {"select count(*) from " + home.tag() + ".schema_versions where schema_version = 1", "1"},
        {"select count(*) from " + home.tag() + ".id_sequences where next_id = 1", "13"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ServerAdmin(c.sql + ";"), c.expected) << c.sql;
    }
    // The same first statement is refused, now with the server's wording.
    ExpectSecondRunRefused(home.path(), "relation \"schema_versions\" already exists");
}

// A server home that cannot serve fails the open with a reason that names no account, address
// or password.
TEST(SchemaforgeServer, BadServerHomes) {
    TestHome home(Backend::Server);
    struct Case {
        std::string conf, err;
    };
    // Port 1 refuses the connection. A password in server.conf is refused by the program itself. A
    // password file that does not exist leaves the server asking for a password that is never
    // supplied.
    const Case cases[] = {
        {"host=127.0.0.1 port=1 user=kes_test",
         "FAIL: open: cannot connect to the database server: Connection refused\n"},
        {home.Conf("password=hunter2"),
         "FAIL: open: server.conf must not hold a password: keep it in the password file "
         "(~/.pgpass or PGPASSFILE) instead\n"},
        {home.Conf("passfile=/nonexistent"),
         "FAIL: open: cannot connect to the database server: fe_sendauth: no password "
         "supplied\n"},
    };
    for (const Case& c : cases) {
        // Each case rewrites the configuration before the run, so no case inherits another's
        // settings.
        home.WriteConf(c.conf);
        ProgramResult r = Forge(home.path());
        EXPECT_EQ(r.code, 1) << c.conf;
        EXPECT_EQ(r.err, c.err) << c.conf;
        EXPECT_EQ(r.out, "");
    }
}

TEST(Schemaforge, Usage) {
    TempDir dir;
    // No argument at all, then two. Both must exit 2 with the one-line usage text.
    for (std::string args : {std::string(), dir.File("a") + " " + dir.File("b")}) {
        ProgramResult r = Forge(args);
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.err, "Usage: schemaforge <isql-home>\n");
        EXPECT_EQ(r.out, "");
    }
    // The two paths given were never created.
    EXPECT_TRUE(dir.Names().empty()) << "no directory touched";
}

TEST(Schemaforge, BadHomes) {
    TempDir dir;
    WriteBytes(dir.File("plain-file"), {'x'});
    ASSERT_EQ(::mkdir(dir.File("garbage").c_str(), 0755), 0);
    // A fixed seed makes the 8192 bytes the same on every run, so the file can be compared
    // afterwards.
    std::mt19937 random(3);
    std::vector<uint8_t> noise(8192);
    for (auto& b : noise)
        b = uint8_t(random());
    WriteBytes(dir.File("garbage/default.sqlite3"), noise);

    struct Case {
        std::string arg, err;
    };
    // The shell turns '' into one empty argument, which is refused by its empty name before
    // anything is opened.
    const Case cases[] = {
        {"''", "FAIL: open: the home directory's name is empty\n"},
        {dir.File("missing"),
         "FAIL: open: Could not start iSQL: " + dir.File("missing") + " does not exist\n"},
        {dir.File("plain-file"),
         "FAIL: open: Could not start iSQL: " + dir.File("plain-file") + " is not a directory\n"},
        {dir.File("garbage"), "FAIL: open: file is not a database\n"},
    };
    for (const auto& c : cases) {
        ProgramResult r = Forge(c.arg);
        EXPECT_EQ(r.code, 1) << c.arg;
        EXPECT_EQ(r.err, c.err) << c.arg;
        EXPECT_EQ(r.out, "") << c.arg;
    }
    // A file that is not a database is refused without being rewritten.
    EXPECT_EQ(ReadBytes(dir.File("garbage/default.sqlite3")), noise)
        << "a foreign file is left alone";
}

TEST(Schemaforge, ReadOnlyHome) {
    // Root is not stopped by the permission bits, so the failure could not occur.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only directories";
    TempDir home;
    ASSERT_EQ(::chmod(home.path().c_str(), 0555), 0);
    ProgramResult r = Forge(home.path());
    ::chmod(home.path().c_str(), 0755);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "FAIL: open: unable to open database file\n");
}

}  // namespace
}  // namespace kes
