// The embedded backend: each database is the file NAME.sqlite3 in the home directory. Only an
// instance that asks for it (schemaforge) makes a missing file; everything else opens what is
// there.
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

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

// The page cache that a database keeps in memory, in KiB (a negative cache_size). Reads go
// through it rather than through a mapping of the file: a mapped file that someone truncates
// under the editor kills it with SIGBUS on the next read, while a read through the cache gets
// a short read and an error. It is larger than SQLite's default of 2 MiB, for an import's index
// pages, but well below a large catalogue: a listing or search of every part walks the whole
// file, which a cache of any size in reach holds only in part, so a larger one would only add
// its size to the listing's memory (the system's own file cache keeps the file's pages).
constexpr char kCachePragmas[] = "pragma mmap_size = 0; pragma cache_size = -32768;";

// Failures after which SQLite may leave the file in an error state with a hot journal beside it
// (a full disk, a failed write): only the next read plays that journal back.
bool LeavesHotJournal(int rc) {
    switch (rc & 0xff) {
        case SQLITE_FULL:
        case SQLITE_IOERR:
        case SQLITE_NOMEM:
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            return true;
        default:
            return false;
    }
}

// A file name as an SQLite URI path: every byte but the unreserved ones and '/' is escaped, so
// nothing in a home's name can add a query parameter.
std::string UriPath(std::string_view path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '.' || c == '_' || c == '-' || c == '~') {
            uri += char(c);
        } else {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 15];
        }
    }
    return uri;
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
    Sqlite(std::string path, std::string shown)
        : home_(std::move(path)), shown_(std::move(shown)) {}
    ~Sqlite() override { Close(); }

    bool Use(const std::string& name, bool create, std::string& status) override {
        const std::string path = home_ + "/" + name + ".sqlite3";
        sqlite3* db = nullptr;
        int rc = sqlite3_open_v2(
            path.c_str(), &db, SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0), nullptr);
        if (rc != SQLITE_OK && !create) {
            struct stat info;
            if (::stat(path.c_str(), &info) != 0 && errno == ENOENT) {
                sqlite3_close(db);
                status = "the home " + shown_ + " holds no parts database (" + name +
                         ".sqlite3); create one with schemaforge " + shown_;
                return false;
            }
        }
        if (rc == SQLITE_OK) {
            rc = Prepare(db);
        }
        if (rc != SQLITE_OK && db != nullptr && sqlite3_db_readonly(db, "main") == 1) {
            // A file this process may only read, written last in write-ahead mode by someone who
            // could write it: SQLite wants to make the shared-memory file beside it, which a
            // read-only home does not allow. Read it as a file nobody changes.
            sqlite3_close(db);
            db = nullptr;
            rc = sqlite3_open_v2((UriPath(path) + "?immutable=1").c_str(), &db,
                                 SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
            if (rc == SQLITE_OK) {
                rc = Prepare(db);
            }
        }
        if (rc != SQLITE_OK) {
            status = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
            sqlite3_close(db);
            return false;
        }
        if (sqlite3_db_readonly(db, "main") == 0 && ::access(home_.c_str(), W_OK) == 0) {
            // Write-ahead logging lets readers go on reading the last committed state while an
            // import writes, instead of waiting for its lock and giving up. Only where this
            // process can write the home: the shared-memory and log files live beside the
            // database. A database that is merely read keeps the journal mode it has, so a
            // read-only home stays readable by everyone. A switch that cannot be made now
            // (another program holds the file) is no failure: the rollback journal works too.
            SwitchToWal(db);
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
        const bool inTransaction = sqlite3_get_autocommit(db_) == 0;
        const bool writes = sqlite3_stmt_readonly(statement) == 0;
        const int rc = sqlite3_step(statement);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
            status = refusedOutside_ ? kRefusedOutside : sqlite3_errmsg(db_);
            sqlite3_finalize(statement);
            if (LeavesHotJournal(sqlite3_extended_errcode(db_))) {
                Recover();
            }
            return nullptr;
        }
        if (rc == SQLITE_DONE && sqlite3_get_autocommit(db_) != 0 && (inTransaction || writes)) {
            Committed();
        }
        return std::make_unique<SqliteRows>(statement, rc == SQLITE_ROW);
    }

    // One prepared insert per table, kept while the database stays selected and reused for every
    // row: the values are bound, never spliced into the text. A savepoint makes the rows of one
    // call all or none, inside the caller's transaction or (without one) as a transaction of
    // their own, as a single statement would be.
    bool InsertRows(const std::string& table, int columns, int rows, const char* const* values,
                    std::string& status) override {
        // Rows go in statements of many rows each where they can: an index that triggers keep
        // in step (the parts' search table) does its work once per statement, not per row.
        const int perStatement = std::max(1, std::min(kRowsPerStatement, kMaxBound / columns));
        sqlite3_stmt* many = rows >= perStatement && perStatement > 1
                                 ? Inserter(table, columns, perStatement, status)
                                 : nullptr;
        sqlite3_stmt* one = Inserter(table, columns, 1, status);
        if (one == nullptr || (rows >= perStatement && perStatement > 1 && many == nullptr)) {
            return false;
        }
        const bool own = sqlite3_get_autocommit(db_) != 0;
        if (sqlite3_exec(db_, "savepoint isql_rows;", nullptr, nullptr, nullptr) != SQLITE_OK) {
            status = sqlite3_errmsg(db_);
            return false;
        }
        const char* const* row = values;
        for (int r = 0; r < rows;) {
            const int take = many != nullptr && rows - r >= perStatement ? perStatement : 1;
            sqlite3_stmt* insert = take > 1 ? many : one;
            for (int c = 0; c < columns * take; ++c) {
                const int rc = row[c] ? sqlite3_bind_text(insert, c + 1, row[c], -1, SQLITE_STATIC)
                                      : sqlite3_bind_null(insert, c + 1);
                if (rc != SQLITE_OK) {
                    return InsertFailed(table, status);
                }
            }
            if (sqlite3_step(insert) != SQLITE_DONE) {
                return InsertFailed(table, status);
            }
            sqlite3_reset(insert);
            sqlite3_clear_bindings(insert);  // the caller's texts may go now
            r += take;
            row += columns * take;
        }
        if (sqlite3_exec(db_, "release isql_rows;", nullptr, nullptr, nullptr) != SQLITE_OK) {
            status = sqlite3_errmsg(db_);
            if (LeavesHotJournal(sqlite3_extended_errcode(db_))) {
                Recover();
            } else if (own && sqlite3_get_autocommit(db_) == 0) {
                sqlite3_exec(db_, "rollback;", nullptr, nullptr, nullptr);
            }
            return false;
        }
        if (own) {
            Committed();
        }
        return true;
    }

    void Close() override {
        for (auto& [key, insert] : inserts_) {
            sqlite3_finalize(insert);
        }
        inserts_.clear();
        if (db_ != nullptr && sqlite3_get_autocommit(db_) == 0) {
            // A transaction left open (a program that stops halfway) is undone here, before
            // the file is let go, rather than left to the next program that can write it.
            sqlite3_exec(db_, "rollback;", nullptr, nullptr, nullptr);
        }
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

    // The first read, with the connection's limits and cache: a file that is no database is
    // refused here rather than at the first query (opening is lazy).
    int Prepare(sqlite3* db) {
        // Another program may be writing the database right now: wait for its lock, also for
        // the first read below.
        sqlite3_busy_timeout(db, 2000);
        if (!Harden(db)) {
            return SQLITE_ERROR;
        }
        sqlite3_exec(db, kCachePragmas, nullptr, nullptr, nullptr);
        return sqlite3_exec(db, "select count(*) from sqlite_master;", nullptr, nullptr, nullptr);
    }

    static void SwitchToWal(sqlite3* db) {
        sqlite3_stmt* statement = nullptr;
        bool wal = false;
        if (sqlite3_prepare_v2(db, "pragma journal_mode;", -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            const auto* mode = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            wal = mode != nullptr && std::string_view(mode) == "wal";
        }
        sqlite3_finalize(statement);
        if (!wal) {
            sqlite3_exec(db, "pragma journal_mode = wal;", nullptr, nullptr, nullptr);
        }
    }

    // After a failed write or a full disk, SQLite has undone the transaction in memory, but a
    // rollback journal may still stand beside a grown file until the next read plays it back:
    // read now, so that the file is whole again before the program goes on or ends. A
    // transaction that is still open is rolled back first.
    void Recover() {
        if (sqlite3_get_autocommit(db_) == 0) {
            sqlite3_exec(db_, "rollback;", nullptr, nullptr, nullptr);
        }
        sqlite3_exec(db_, "select count(*) from sqlite_master;", nullptr, nullptr, nullptr);
    }

    // After a commit in write-ahead mode: copy what the log holds into the database while
    // nobody waits for it. A later write that fills the disk then leaves only its own frames in
    // the log, which closing drops, instead of committed ones that need room in the database
    // first.
    void Committed() {
        sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    }

    // The kept insert for table with columns values a row, prepared on first use; null with the
    // reason in status when the table has no such columns.
    static constexpr int kRowsPerStatement = 64;
    static constexpr int kMaxBound = 32766;  // the most parameters one statement takes

    sqlite3_stmt* Inserter(const std::string& table, int columns, int rows, std::string& status) {
        const auto key = std::make_tuple(table, columns, rows);
        if (const auto it = inserts_.find(key); it != inserts_.end()) {
            return it->second;
        }
        std::string tuple = "(";
        for (int c = 0; c < columns; ++c) {
            tuple += c ? ",?" : "?";
        }
        tuple += ")";
        std::string sql = "insert into " + table + " values";
        for (int r = 0; r < rows; ++r) {
            sql += (r ? "," : "") + tuple;
        }
        sql += ";";
        sqlite3_stmt* insert = nullptr;
        if (sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &insert, nullptr) !=
            SQLITE_OK) {
            status = sqlite3_errmsg(db_);
            sqlite3_finalize(insert);
            return nullptr;
        }
        inserts_.emplace(key, insert);
        return insert;
    }

    // A row was refused: the call's rows are undone (the caller's transaction goes on, as after
    // any failed statement) and the kept insert is let go, since a table changed under it fails
    // the same way each time.
    bool InsertFailed(const std::string& table, std::string& status) {
        status = sqlite3_errmsg(db_);
        const int code = sqlite3_extended_errcode(db_);
        for (auto it = inserts_.begin(); it != inserts_.end();) {
            if (std::get<0>(it->first) == table) {
                sqlite3_finalize(it->second);
                it = inserts_.erase(it);
            } else {
                ++it;
            }
        }
        if (LeavesHotJournal(code)) {
            Recover();
            return false;
        }
        sqlite3_exec(db_, "rollback to isql_rows;", nullptr, nullptr, nullptr);
        sqlite3_exec(db_, "release isql_rows;", nullptr, nullptr, nullptr);
        return false;
    }

    std::map<std::tuple<std::string, int, int>, sqlite3_stmt*> inserts_;
    std::string home_;   // absolute or starting with "./": never taken for a URI
    std::string shown_;  // the home as its user named it
    sqlite3* db_ = nullptr;
    bool refusedOutside_ = false;  // the last statement tried to reach another database file
};

}  // namespace

std::unique_ptr<Database> SqliteDatabase(std::string path, std::string shown) {
    return std::make_unique<Sqlite>(std::move(path), std::move(shown));
}

}  // namespace isql
