// The engine's C interface: an instance keeps its flags, a connection its home directory and
// the database behind it, an object one statement's result with the row it stands on.
#include "isql/isql.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "backend.h"

struct IsqlInstance {
    bool extendedTableMode = false;
    bool noNetwork = false;
    bool messagesDisabled = false;
    bool createMissing = false;  // "use NAME;" makes a database file that is not there
};

struct IsqlConnection {
    IsqlInstance* instance;
    std::unique_ptr<isql::Database> database;
    int objects = 0;       // live statement objects made on this connection
    bool stopped = false;  // stopped while objects lived: the last one to go frees it
};

struct IsqlObject {
    IsqlConnection* connection;
    std::unique_ptr<isql::Rows> rows = {};
    int fields = 0;  // of rows, asked once: every field of every row is checked against it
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

// Database names become file names in the home or database names on a server, so only plain
// names are taken: nothing that could climb out of the home directory, name a device or carry
// connection settings.
bool IsPlainName(std::string_view name) {
    if (name.empty() || name.size() > 63) {
        return false;
    }
    for (char c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') {
            return false;
        }
    }
    return true;
}

// A table named in ISQL_InsertRows goes into the statement as it stands, so it must be a plain
// identifier: ASCII letters, digits and underscores, not starting with a digit, and no longer
// than a server keeps a name.
bool IsPlainIdentifier(std::string_view name) {
    if (name.empty() || name.size() > 63 || (name.front() >= '0' && name.front() <= '9')) {
        return false;
    }
    for (char c : name) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_')) {
            return false;
        }
    }
    return true;
}

// The most columns a server table can have; no table of a file has more either.
constexpr int32_t kMaxColumns = 1600;

void Reset(IsqlObject* object) {
    object->rows.reset();
    object->fields = 0;
    object->onRow = false;
}

intptr_t Fail(IsqlObject* object, std::string text) {
    object->status = std::move(text);
    return 0;
}

constexpr size_t kServerConfBytes = 64 * 1024;

// A home that holds server.conf stands for a database server. Its text is a connection string
// in key=value or URI form; lines that start with '#' are comments, and the other lines join
// into one string.
std::unique_ptr<isql::Database> ServerHome(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return isql::ServerDatabase(
            {}, "cannot read server.conf: " + std::string(std::strerror(errno)));
    }
    // One byte more than allowed tells a file that is too large, without reading all of it.
    std::string text(kServerConfBytes + 1, '\0');
    in.read(text.data(), std::streamsize(text.size()));
    text.resize(size_t(in.gcount()));
    if (text.size() > kServerConfBytes) {
        return isql::ServerDatabase({}, "server.conf is too large to be a connection string");
    }
    std::string conf;
    for (size_t at = 0; at < text.size();) {
        const size_t end = std::min(text.find('\n', at), text.size());
        const std::string_view line = Trim(std::string_view(text).substr(at, end - at));
        if (!line.empty() && line.front() != '#') {
            if (!conf.empty()) {
                conf += ' ';
            }
            conf += line;
        }
        at = end + 1;
    }
    if (conf.empty()) {
        return isql::ServerDatabase({}, "server.conf names no server");
    }
    return isql::ServerDatabase(conf, {});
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
        // Kept for callers that ask; a server home is reached through the network because its
        // owner wrote server.conf to say so.
        instance->noNetwork = true;
    }
}

void ISQL_DisableMessage(ISQL_INSTANCE instance) {
    if (instance) {
        instance->messagesDisabled = true;  // the engine never shows messages anyway
    }
}

void ISQL_CreateMissingDatabases(ISQL_INSTANCE instance) {
    if (instance) {
        instance->createMissing = true;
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
        return nullptr;  // accounts are the server's business, named in server.conf
    }
    const std::string conf = std::string(home) + "/server.conf";
    std::unique_ptr<isql::Database> database;
    if (::stat(conf.c_str(), &info) == 0) {
        database = S_ISREG(info.st_mode)
                       ? ServerHome(conf)
                       : isql::ServerDatabase({}, "server.conf is not a regular file");
    } else {
        // SQLite may read a file name that begins with "file:" as a URI; a name that starts
        // with "/" or "./" it takes as it stands.
        database = isql::SqliteDatabase(
            home[0] == '/' ? std::string(home) : "./" + std::string(home), home);
    }
    return new (std::nothrow) IsqlConnection{instance, std::move(database)};
}

void ISQL_StopInternetSql(ISQL_CONNECTION connection) {
    if (connection) {
        connection->database->Close();  // open results stay readable until released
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
    isql::Database& database = *object->connection->database;
    std::string_view name;
    if (ParseUse(sql, name)) {
        if (!IsPlainName(name)) {
            return Fail(object, "invalid database name: " + std::string(name));
        }
        std::string status;
        if (!database.Use(std::string(name), object->connection->instance->createMissing, status)) {
            return Fail(object, std::move(status));
        }
        object->status.clear();
        return 1;
    }
    if (!database.Selected()) {
        return Fail(object, "no database selected (run \"use NAME;\" first)");
    }
    std::string status;
    object->rows = database.Exec(sql, status);
    if (!object->rows) {
        return Fail(object, std::move(status));
    }
    object->fields = object->rows->FieldCount();
    object->status.clear();
    return 1;
}

intptr_t ISQL_InsertRows(ISQL_OBJECT object, const char* table, int32_t columns, int32_t rows,
                         const char* const* values) {
    if (!object) {
        return 0;
    }
    Reset(object);
    if (!table || !IsPlainIdentifier(table)) {
        return Fail(object,
                    "invalid table name (a table is named by letters, digits and underscores)");
    }
    if (columns < 1 || columns > kMaxColumns || rows < 0 || (rows > 0 && !values)) {
        return Fail(object,
                    "invalid rows: a row needs 1 to " + std::to_string(kMaxColumns) + " values");
    }
    isql::Database& database = *object->connection->database;
    if (!database.Selected()) {
        return Fail(object, "no database selected (run \"use NAME;\" first)");
    }
    if (rows > 0) {
        std::string status;
        if (!database.InsertRows(table, int(columns), int(rows), values, status)) {
            return Fail(object, std::move(status));
        }
    }
    object->status.clear();
    return 1;
}

intptr_t ISQL_SetOwnerAccess(ISQL_OBJECT object) {
    // Owner access needs a selected database: on a file it is whoever opened it, on a server
    // the account that server.conf names.
    if (!object || !object->connection->database->Selected()) {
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
    return object->fields;
}

int ISQL_Next(ISQL_OBJECT object) {
    if (!object || !object->rows) {
        return 0;
    }
    std::string error;
    object->onRow = object->rows->Next(error);
    if (!error.empty()) {
        object->status = std::move(error);
    }
    return object->onRow ? 1 : 0;
}

const char* ISQL_FieldName(ISQL_OBJECT object, intptr_t field) {
    if (!object || !object->rows || field < 1 || field > object->fields) {
        return nullptr;
    }
    return object->rows->FieldName(static_cast<int>(field - 1));
}

const char* ISQL_DataByFno(ISQL_OBJECT object, intptr_t field) {
    if (!object || !object->onRow || field < 1 || field > object->fields) {
        return nullptr;
    }
    return object->rows->Value(static_cast<int>(field - 1));
}

}  // extern "C"
