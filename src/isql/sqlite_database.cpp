// The embedded backend: each database is the file NAME.sqlite3 in the home directory, made on
// first use.
#include <sqlite3.h>

#include <cctype>
#include <string_view>

#include "backend.h"

namespace isql {
namespace {

bool IsBlank(std::string_view s) {
    for (char c : s) {
        if (!std::isspace(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

// What follows a statement: blanks and comments are no second statement.
bool IsBlankOrComment(sqlite3* db, const char* tail) {
    if (IsBlank(tail)) {
        return true;
    }
    sqlite3_stmt* next = nullptr;
    const int rc = sqlite3_prepare_v2(db, tail, -1, &next, nullptr);
    sqlite3_finalize(next);
    return rc == SQLITE_OK && next == nullptr;
}

constexpr char kRefusedOutside[] =
    "statement refused: it would reach a database file outside the selected database";

class SqliteRows final : public Rows {
  public:
    SqliteRows(sqlite3_stmt* statement, bool onFirstRow)
        : statement_(statement), firstRowPending_(onFirstRow), more_(onFirstRow) {}
    ~SqliteRows() override { sqlite3_finalize(statement_); }

    int FieldCount() const override { return sqlite3_column_count(statement_); }

    bool Next(std::string& error) override {
        if (firstRowPending_) {
            firstRowPending_ = false;
            return true;
        }
        if (!more_) {
            return false;  // no rows, or read to the end
        }
        const int rc = sqlite3_step(statement_);
        if (rc == SQLITE_ROW) {
            return true;
        }
        more_ = false;
        if (rc != SQLITE_DONE) {
            error = sqlite3_errmsg(sqlite3_db_handle(statement_));
        }
        return false;
    }

    const char* FieldName(int field) const override {
        return sqlite3_column_name(statement_, field);
    }
    const char* Value(int field) const override {
        return reinterpret_cast<const char*>(sqlite3_column_text(statement_, field));
    }

  private:
    sqlite3_stmt* statement_;
    bool firstRowPending_;  // Exec already stepped onto the first row
    bool more_;
};

class Sqlite final : public Database {
  public:
    explicit Sqlite(std::string home) : home_(std::move(home)) {}
    ~Sqlite() override { Close(); }

    bool Use(const std::string& name, std::string& status) override {
        const std::string path = home_ + "/" + name + ".sqlite3";
        sqlite3* db = nullptr;
        int rc =
            sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        if (rc == SQLITE_OK) {
            // Another program may be writing the database right now: wait for its lock, also
            // for the first read below.
            sqlite3_busy_timeout(db, 2000);
            if (!Harden(db)) {
                rc = SQLITE_ERROR;
            }
        }
        if (rc == SQLITE_OK) {
            // Reads straight from the mapped file rather than through copies into the page
            // cache: a search that walks an index over a large catalogue visits rows all over
            // the file.
            sqlite3_exec(db, "pragma mmap_size = 268435456;", nullptr, nullptr, nullptr);
            // Opening is lazy; read the schema once so a file that is no database is refused
            // here.
            rc = sqlite3_exec(db, "select count(*) from sqlite_master;", nullptr, nullptr, nullptr);
        }
        if (rc != SQLITE_OK) {
            status = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
            sqlite3_close(db);
            return false;
        }
        Close();  // statements of the old database keep it alive until they are finalised
        db_ = db;
        return true;
    }

    bool Selected() const override { return db_ != nullptr; }

    std::unique_ptr<Rows> Exec(const char* sql, std::string& status) override {
        const char* tail = nullptr;
        sqlite3_stmt* statement = nullptr;
        refusedOutside_ = false;
        if (sqlite3_prepare_v2(db_, sql, -1, &statement, &tail) != SQLITE_OK) {
            status = refusedOutside_ ? kRefusedOutside : sqlite3_errmsg(db_);
            return nullptr;
        }
        if (!statement) {
            status = "empty statement";
            return nullptr;
        }
        if (tail && !IsBlankOrComment(db_, tail)) {
            sqlite3_finalize(statement);
            status = "only one statement can run at a time";
            return nullptr;
        }
        const int rc = sqlite3_step(statement);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
            status = refusedOutside_ ? kRefusedOutside : sqlite3_errmsg(db_);
            sqlite3_finalize(statement);
            return nullptr;
        }
        return std::make_unique<SqliteRows>(statement, rc == SQLITE_ROW);
    }

    void Close() override {
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }

  private:
    // Statements reach the selected database only: attaching another file (ATTACH, VACUUM
    // INTO) is refused when the statement is prepared, and the database remembers why.
    // fts3_tokenizer hands out (and with two arguments takes in) raw code pointers; no
    // statement needs it.
    static int Authorize(void* data, int action, const char*, const char* b, const char*,
                         const char*) {
        if (action == SQLITE_ATTACH || action == SQLITE_DETACH) {
            static_cast<Sqlite*>(data)->refusedOutside_ = true;
            return SQLITE_DENY;
        }
        if (action == SQLITE_FUNCTION && b != nullptr && std::string_view(b) == "fts3_tokenizer") {
            return SQLITE_DENY;
        }
        return SQLITE_OK;
    }

    // What statements may do: no other database files, no tokenizer pointers handed to SQL,
    // and no writes that corrupt the file on purpose (defensive mode).
    bool Harden(sqlite3* db) {
        int unused = 0;
        sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
        return sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, &unused) == SQLITE_OK &&
               sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, &unused) ==
                   SQLITE_OK &&
               sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, &unused) ==
                   SQLITE_OK &&
               sqlite3_set_authorizer(db, Authorize, this) == SQLITE_OK;
    }

    std::string home_;  // absolute or starting with "./": never taken for a URI
    sqlite3* db_ = nullptr;
    bool refusedOutside_ = false;  // the last statement tried to reach another database file
};

}  // namespace

std::unique_ptr<Database> SqliteDatabase(std::string home) {
    return std::make_unique<Sqlite>(std::move(home));
}

}  // namespace isql
