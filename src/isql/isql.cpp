// The engine on SQLite: an instance keeps its flags, a connection its home directory and the
// selected database, an object one prepared statement with the row it stands on.
#include "isql/isql.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cctype>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <vector>

struct IsqlInstance {
    bool extendedTableMode = false;
    bool noNetwork = false;
    bool messagesDisabled = false;
};

struct IsqlConnection {
    IsqlInstance* instance;
    std::string home = {};  // absolute or starting with "./": never taken for a URI
    sqlite3* db = nullptr;
    bool refusedOutside = false;  // the last statement tried to reach another database file
    int objects = 0;              // live statement objects made on this connection
    bool stopped = false;         // stopped while objects lived: the last one to go frees it
};

struct IsqlObject {
    IsqlConnection* connection;
    sqlite3_stmt* statement = nullptr;
    bool firstRowPending = false;  // ISQL_Exec already stepped onto the first row
    bool onRow = false;
    std::string status = {};
};

namespace {

std::vector<std::unique_ptr<IsqlInstance>>& Instances() {
    static std::vector<std::unique_ptr<IsqlInstance>> instances;
    return instances;
}

std::mutex& InstancesLock() {
    static std::mutex lock;
    return lock;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) {
        s.remove_prefix(1);
    }
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) {
        s.remove_suffix(1);
    }
    return s;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// "use NAME;" with any spacing and case; gives NAME (possibly invalid) or false when the
// statement is something else.
bool ParseUse(std::string_view sql, std::string_view& name) {
    sql = Trim(sql);
    if (!sql.ends_with(';')) {
        return false;
    }
    sql = Trim(sql.substr(0, sql.size() - 1));
    if (EqualsIgnoringCase(sql, "use")) {
        name = {};
        return true;
    }
    if (sql.size() < 4 || !EqualsIgnoringCase(sql.substr(0, 3), "use") ||
        !std::isspace(static_cast<unsigned char>(sql[3]))) {
        return false;
    }
    name = Trim(sql.substr(4));
    return true;
}

// Database names become file names in the home, so only plain names are taken: nothing that
// could climb out of the home directory or name a device.
bool IsPlainName(std::string_view name) {
    if (name.empty() || name.size() > 64) {
        return false;
    }
    for (char c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') {
            return false;
        }
    }
    return true;
}

// What follows a statement: blanks and comments are no second statement.
bool IsBlankOrComment(sqlite3* db, const char* tail) {
    if (Trim(tail).empty()) {
        return true;
    }
    sqlite3_stmt* next = nullptr;
    const int rc = sqlite3_prepare_v2(db, tail, -1, &next, nullptr);
    sqlite3_finalize(next);
    return rc == SQLITE_OK && next == nullptr;
}

void Reset(IsqlObject* object) {
    sqlite3_finalize(object->statement);
    object->statement = nullptr;
    object->firstRowPending = false;
    object->onRow = false;
}

intptr_t Fail(IsqlObject* object, std::string text) {
    object->status = std::move(text);
    return 0;
}

// Statements reach the selected database only: attaching another file (ATTACH, VACUUM INTO) is
// refused when the statement is prepared, and the connection remembers why.
// fts3_tokenizer hands out (and with two arguments takes in) raw code pointers; no statement
// needs it.
int Authorize(void* data, int action, const char*, const char* b, const char*, const char*) {
    if (action == SQLITE_ATTACH || action == SQLITE_DETACH) {
        static_cast<IsqlConnection*>(data)->refusedOutside = true;
        return SQLITE_DENY;
    }
    if (action == SQLITE_FUNCTION && b != nullptr && std::string_view(b) == "fts3_tokenizer") {
        return SQLITE_DENY;
    }
    return SQLITE_OK;
}

constexpr char kRefusedOutside[] =
    "statement refused: it would reach a database file outside the selected database";

// What statements may do: no other database files, no tokenizer pointers handed to SQL, and no
// writes that corrupt the file on purpose (defensive mode).
bool Harden(sqlite3* db, IsqlConnection* c) {
    int unused = 0;
    sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
    return sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, &unused) == SQLITE_OK &&
           sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, &unused) == SQLITE_OK &&
           sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, &unused) == SQLITE_OK &&
           sqlite3_set_authorizer(db, Authorize, c) == SQLITE_OK;
}

intptr_t Use(IsqlObject* object, std::string_view name) {
    if (!IsPlainName(name)) {
        return Fail(object, "invalid database name: " + std::string(name));
    }
    IsqlConnection* c = object->connection;
    std::string path = c->home + "/" + std::string(name) + ".sqlite3";
    sqlite3* db = nullptr;
    int rc =
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc == SQLITE_OK) {
        // Another program may be writing the database right now: wait for its lock, also for
        // the first read below.
        sqlite3_busy_timeout(db, 2000);
        if (!Harden(db, c)) {
            rc = SQLITE_ERROR;
        }
    }
    if (rc == SQLITE_OK) {
        // Reads straight from the mapped file rather than through copies into the page cache:
        // a search that walks an index over a large catalogue visits rows all over the file.
        sqlite3_exec(db, "pragma mmap_size = 268435456;", nullptr, nullptr, nullptr);
        // Opening is lazy; read the schema once so a file that is no database is refused here.
        rc = sqlite3_exec(db, "select count(*) from sqlite_master;", nullptr, nullptr, nullptr);
    }
    if (rc != SQLITE_OK) {
        std::string text = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close(db);
        return Fail(object, text);
    }
    sqlite3_close_v2(c->db);  // statements of the old database are finalised by Reset
    c->db = db;
    object->status.clear();
    return 1;
}

}  // namespace

extern "C" {

ISQL_INSTANCE ISQL_CreateInternetSqlInstance(void) {
    if (sqlite3_initialize() != SQLITE_OK) {
        return nullptr;
    }
    // Users are not required to release an instance, so the engine keeps every instance it made
    // until the process ends (or until ISQL_FreeInstance).
    std::lock_guard guard(InstancesLock());
    auto instance = std::unique_ptr<IsqlInstance>(new (std::nothrow) IsqlInstance);
    if (!instance) {
        return nullptr;
    }
    Instances().push_back(std::move(instance));
    return Instances().back().get();
}

void ISQL_FreeInstance(ISQL_INSTANCE instance) {
    std::lock_guard guard(InstancesLock());
    auto& all = Instances();
    for (auto it = all.begin(); it != all.end(); ++it) {
        if (it->get() == instance) {
            all.erase(it);
            return;
        }
    }
}

void ISQL_NoNetworkMode(ISQL_INSTANCE instance) {
    if (instance) {
        instance->noNetwork = true;  // the engine never uses the network anyway
    }
}

void ISQL_DisableMessage(ISQL_INSTANCE instance) {
    if (instance) {
        instance->messagesDisabled = true;  // the engine never shows messages anyway
    }
}

unsigned char ISQL_SetExtendedTableMode(ISQL_INSTANCE instance) {
    if (!instance) {
        return 0;
    }
    instance->extendedTableMode = true;
    return 1;
}

unsigned char ISQL_ClearExtendedTableMode(ISQL_INSTANCE instance) {
    if (!instance) {
        return 0;
    }
    instance->extendedTableMode = false;
    return 1;
}

int ISQL_ExtendedTableMode(ISQL_INSTANCE instance) {
    return instance && instance->extendedTableMode ? 1 : 0;
}

ISQL_CONNECTION ISQL_StartInternetSql(ISQL_INSTANCE instance, const char* home, const char* user,
                                      const char* password) {
    struct stat info;
    if (!instance || !home || !*home || ::stat(home, &info) != 0 || !S_ISDIR(info.st_mode)) {
        return nullptr;
    }
    if ((user && *user) || (password && *password)) {
        return nullptr;  // there are no accounts to log into
    }
    // SQLite may read a file name that begins with "file:" as a URI; a name that starts with
    // "/" or "./" it takes as it stands.
    std::string path = home[0] == '/' ? std::string(home) : "./" + std::string(home);
    auto* c = new (std::nothrow) IsqlConnection{instance, std::move(path)};
    return c;
}

void ISQL_StopInternetSql(ISQL_CONNECTION connection) {
    if (connection) {
        sqlite3_close_v2(connection->db);  // open statements keep it alive until finalised
        connection->db = nullptr;
        if (connection->objects == 0) {
            delete connection;
        } else {
            connection->stopped = true;
        }
    }
}

ISQL_OBJECT ISQL_NewObject(ISQL_CONNECTION connection) {
    if (!connection) {
        return nullptr;
    }
    auto* o = new (std::nothrow) IsqlObject{connection};
    if (o) {
        ++connection->objects;
    }
    return o;
}

void ISQL_FreeObject(ISQL_OBJECT object) {
    if (!object) {
        return;
    }
    Reset(object);
    IsqlConnection* c = object->connection;
    delete object;
    if (--c->objects == 0 && c->stopped) {
        delete c;
    }
}

intptr_t ISQL_Exec(ISQL_OBJECT object, const char* sql) {
    if (!object) {
        return 0;
    }
    Reset(object);
    if (!sql) {
        return Fail(object, "no statement");
    }
    std::string_view name;
    if (ParseUse(sql, name)) {
        return Use(object, name);
    }
    sqlite3* db = object->connection->db;
    if (!db) {
        return Fail(object, "no database selected (run \"use NAME;\" first)");
    }
    const char* tail = nullptr;
    IsqlConnection* c = object->connection;
    c->refusedOutside = false;
    if (sqlite3_prepare_v2(db, sql, -1, &object->statement, &tail) != SQLITE_OK) {
        return Fail(object, c->refusedOutside ? kRefusedOutside : sqlite3_errmsg(db));
    }
    if (!object->statement) {
        return Fail(object, "empty statement");
    }
    if (tail && !IsBlankOrComment(db, tail)) {
        Reset(object);
        return Fail(object, "only one statement can run at a time");
    }
    int rc = sqlite3_step(object->statement);
    if (rc == SQLITE_ROW) {
        object->firstRowPending = true;
    } else if (rc != SQLITE_DONE) {
        std::string text = c->refusedOutside ? kRefusedOutside : sqlite3_errmsg(db);
        Reset(object);
        return Fail(object, text);
    }
    object->status.clear();
    return 1;
}

intptr_t ISQL_SetOwnerAccess(ISQL_OBJECT object) {
    // An embedded database belongs to whoever opened it; owner access needs a selected database.
    if (!object || !object->connection->db) {
        return object ? Fail(object, "no database selected") : 0;
    }
    object->status.clear();
    return 1;
}

const char* ISQL_Status(ISQL_OBJECT object) {
    return object ? object->status.c_str() : nullptr;
}

int32_t ISQL_FieldCount(ISQL_OBJECT object) {
    if (!object) {
        return -1;
    }
    return object->statement ? sqlite3_column_count(object->statement) : 0;
}

int ISQL_Next(ISQL_OBJECT object) {
    if (!object || !object->statement) {
        return 0;
    }
    if (object->firstRowPending) {
        object->firstRowPending = false;
        object->onRow = true;
        return 1;
    }
    if (!object->onRow) {
        return 0;  // the result had no rows, or it has been read to its end
    }
    int rc = sqlite3_step(object->statement);
    if (rc == SQLITE_ROW) {
        return 1;
    }
    object->onRow = false;
    if (rc != SQLITE_DONE) {
        object->status = sqlite3_errmsg(object->connection->db);
    }
    return 0;
}

const char* ISQL_FieldName(ISQL_OBJECT object, intptr_t field) {
    if (!object || !object->statement || field < 1 ||
        field > sqlite3_column_count(object->statement)) {
        return nullptr;
    }
    return sqlite3_column_name(object->statement, static_cast<int>(field - 1));
}

const char* ISQL_DataByFno(ISQL_OBJECT object, intptr_t field) {
    if (!object || !object->onRow || field < 1 || field > sqlite3_column_count(object->statement)) {
        return nullptr;
    }
    return reinterpret_cast<const char*>(
        sqlite3_column_text(object->statement, static_cast<int>(field - 1)));
}

}  // extern "C"
