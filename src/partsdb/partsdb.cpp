/*
 * Opens the SQL engine on a home directory and sends every statement, query and bulk insert
 * through one statement object, guarded by the record's mutex. Each engine call goes through the
 * table gEngine, which starts as the real engine. Opening clears the record, builds the mutex,
 * then makes the instance, the connection and the statement in that order. A failing step records
 * why and releases whatever was made. A call on an open record either clears lastError or fills it
 * with the engine's status or a fixed message.
 */
#include "partsdb/partsdb.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

namespace kes {
namespace {

// Filled by position, so the entries must stay in the order IsqlApi declares them; calloc and free
// serve as AllocateList and FreeList.
const IsqlApi kRealEngine{
    ISQL_CreateInternetSqlInstance,
    ISQL_NoNetworkMode,
    ISQL_DisableMessage,
    ISQL_StartInternetSql,
    ISQL_NewObject,
    ISQL_Exec,
    ISQL_SetOwnerAccess,
    ISQL_Status,
    ISQL_FieldCount,
    ISQL_Next,
    ISQL_FieldName,
    ISQL_DataByFno,
    ISQL_FreeObject,
    ISQL_StopInternetSql,
    ISQL_SetExtendedTableMode,
    ISQL_ClearExtendedTableMode,
    std::calloc,
    std::free,
    ISQL_CreateMissingDatabases,
    ISQL_InsertRows,
};

// One table shared by every record; Isql hands it out for tests to change, and ResetIsqlApi copies
// the real engine back.
IsqlApi gEngine = kRealEngine;

// Valid only while lockReady is set, once OpenHome has built the mutex in the raw bytes by
// placement new; launder lets the cast reach that object.
std::mutex& Lock(PartsDb* db) {
    return *std::launder(reinterpret_cast<std::mutex*>(db->lock));
}

// Every text goes into lastError through here: copied, cut to 511 bytes and terminated.
void SetLastError(PartsDb* db, const char* text) {
    size_t n = std::strlen(text);
    if (n > kPartsDbErrorBytes - 1) {
        n = kPartsDbErrorBytes - 1;
    }
    std::memcpy(db->lastError, text, n);
    db->lastError[n] = 0;
}

// The engine's own status wins over the step's fixed message, when it has one to give.
void SetFailure(PartsDb* db, const char* fixedMessage) {
    // While the statement object does not exist yet (instance or connection failed) there is no
    // status to ask, and an empty status counts as none.
    const char* status = db->statement ? gEngine.Status(db->statement) : nullptr;
    SetLastError(db, status && *status ? status : fixedMessage);
}

void DestroyLock(PartsDb* db) {
    // lockReady keeps the mutex from being destroyed twice, so closing a record whose open failed
    // does nothing more.
    if (db->lockReady) {
        Lock(db).~mutex();
        db->lockReady = 0;
    }
}

void ReleaseHandles(PartsDb* db) {
    // The statement goes before its connection stops, as NewObject made it from that connection;
    // the instance is only forgotten here.
    if (db->statement) {
        gEngine.FreeObject(db->statement);
        db->statement = nullptr;
    }
    if (db->connection) {
        gEngine.StopInternetSql(db->connection);
        db->connection = nullptr;
    }
    db->instance = nullptr;
    DestroyLock(db);
}

int FailOpen(PartsDb* db, const char* fixedMessage) {
    // The text is taken before the handles go, since SetFailure reads the statement's status;
    // returning 0 lets OpenHome return this directly.
    SetFailure(db, fixedMessage);
    ReleaseHandles(db);
    return 0;
}

// Why the engine would not start on home: it checks only that home is a directory, so the
// path itself tells. The fixed message stays the first words, and stands alone when the path
// is a directory after all.
std::string StartFailure(const char* home) {
    std::string text = "Could not start iSQL: ";
    struct stat info;
    if (::stat(home, &info) == 0) {
        return S_ISDIR(info.st_mode) ? "Could not start iSQL" : text + home + " is not a directory";
    }
    // errno still holds stat's cause: a missing home /data/parts gives "Could not start iSQL:
    // /data/parts does not exist"; a name too long leaves the path out.
    switch (errno) {
        case ENOENT:
            return text + home + " does not exist";
        case ENOTDIR:
            return text + home + ": a part of the path is not a directory";
        case ELOOP:
            return text + home + ": too many levels of symbolic links";
        case ENAMETOOLONG:
            return text + "the path is too long";
        default:
            return text + home + ": " + std::strerror(errno);
    }
}

int OpenHome(PartsDb* db, const char* home, bool create) {
    // A missing or empty home returns 0 before the record is touched, so lastError and the handles
    // stay as they were.
    if (db == nullptr || home == nullptr || *home == 0) {
        return 0;
    }
    // Clears every field, lock bytes included, so a record must be closed before it is opened
    // again or its handles and mutex are lost.
    std::memset(static_cast<void*>(db), 0, sizeof *db);
    new (db->lock) std::mutex;
    db->lockReady = 1;

    db->instance = gEngine.CreateInternetSqlInstance();
    if (!db->instance) {
        return FailOpen(db, "Could not create iSQL instance");
    }
    gEngine.NoNetworkMode(db->instance);
    gEngine.DisableMessage(db->instance);
    // Only PartsDb_Create asks for a missing database to be made; these settings go on the
    // instance before the connection starts.
    if (create) {
        gEngine.CreateMissingDatabases(db->instance);
    }
    db->connection = gEngine.StartInternetSql(db->instance, home, "", "");
    if (!db->connection) {
        return FailOpen(db, StartFailure(home).c_str());
    }
    db->statement = gEngine.NewObject(db->connection);
    if (!db->statement) {
        return FailOpen(db, "Could not create iSQL statement object");
    }
    if (gEngine.Exec(db->statement, "use default;") <= 0) {
        return FailOpen(db, "Could not select default database");
    }
    if (gEngine.SetOwnerAccess(db->statement) <= 0) {
        return FailOpen(db, "Could not obtain embedded owner access");
    }
    db->lastError[0] = 0;
    return 1;
}

}  // namespace

IsqlApi& Isql() {
    return gEngine;
}
void ResetIsqlApi() {
    gEngine = kRealEngine;
}

int PartsDb_Open(PartsDb* db, const char* home) {
    return OpenHome(db, home, false);
}

int PartsDb_Create(PartsDb* db, const char* home) {
    return OpenHome(db, home, true);
}

void PartsDb_Close(PartsDb* db) {
    if (db != nullptr) {
        ReleaseHandles(db);
    }
}

int PartsDb_Query(PartsDb* db, const char* sql, PartsDbRowCallback callback, void* user) {
    // Bad arguments return 0 without the lock and leave lastError as it was.
    if (db == nullptr || db->statement == nullptr || sql == nullptr || *sql == 0 ||
        callback == nullptr) {
        return 0;
    }
    // Held through every callback, so a callback must not call into the same record: std::mutex is
    // not recursive.
    std::lock_guard guard(Lock(db));
    if (gEngine.Exec(db->statement, sql) <= 0) {
        SetFailure(db, "iSQL query failed");
        return 0;
    }
    const int32_t n = gEngine.FieldCount(db->statement);
    // A count of 0 is allowed: no lists are made, and each row reaches the callback with null
    // names and values.
    if (n < 0) {
        SetFailure(db, "iSQL returned an invalid field count");
        return 0;
    }
    const char** names = nullptr;
    const char** values = nullptr;
    if (n > 0) {
        names = static_cast<const char**>(gEngine.AllocateList(size_t(n), sizeof(char*)));
        values = names ? static_cast<const char**>(gEngine.AllocateList(size_t(n), sizeof(char*)))
                       : nullptr;
        if (!names || !values) {
            SetFailure(db, "Out of memory while reading query results");
            // names may be null here; the real engine's FreeList is free, which does nothing with
            // null.
            gEngine.FreeList(names);
            return 0;
        }
    }
    // The names are the result's own: read once, they serve every row.
    for (int32_t i = 0; i < n; ++i) {
        names[i] = gEngine.FieldName(db->statement, i + 1);
    }
    bool stopped = false;
    while (gEngine.Next(db->statement)) {
        for (int32_t i = 0; i < n; ++i) {
            values[i] = gEngine.DataByFno(db->statement, i + 1);
        }
        // A callback returning 0 ends the read; the query then succeeds without asking for the
        // status.
        if (callback(n, names, values, user) == 0) {
            stopped = true;
            break;
        }
    }
    gEngine.FreeList(names);
    gEngine.FreeList(values);
    // Rows come from the engine as they are read, so a statement can still fail after some of
    // them (a server that stops answering, a lost connection): the engine then ends the rows
    // with a status, and the query has failed rather than given fewer rows.
    const char* status = stopped ? nullptr : gEngine.Status(db->statement);
    if (status && *status) {
        SetLastError(db, status);
        return 0;
    }
    db->lastError[0] = 0;
    return 1;
}

int PartsDb_Execute(PartsDb* db, const char* sql) {
    if (db == nullptr || db->statement == nullptr || sql == nullptr || *sql == 0) {
        return 0;
    }
    std::lock_guard guard(Lock(db));
    if (gEngine.Exec(db->statement, sql) <= 0) {
        SetFailure(db, "iSQL statement failed");
        return 0;
    }
    db->lastError[0] = 0;
    return 1;
}

int PartsDb_InsertRows(PartsDb* db, const char* table, int32_t columns, int32_t rows,
                       const char* const* values) {
    if (db == nullptr || db->statement == nullptr) {
        return 0;
    }
    std::lock_guard guard(Lock(db));
    if (gEngine.InsertRows(db->statement, table, columns, rows, values) <= 0) {
        SetFailure(db, "iSQL insert failed");
        return 0;
    }
    db->lastError[0] = 0;
    return 1;
}

int PartsDb_SetExtendedTableMode(PartsDb* db, int enable) {
    if (db == nullptr || db->instance == nullptr) {
        return 0;
    }
    std::lock_guard guard(Lock(db));
    unsigned char ok = enable ? gEngine.SetExtendedTableMode(db->instance)
                              : gEngine.ClearExtendedTableMode(db->instance);
    if (!ok) {
        SetFailure(db, enable ? "Could not enable extended table mode"
                              : "Could not disable extended table mode");
        return 0;
    }
    db->lastError[0] = 0;
    return 1;
}

const char* PartsDb_LastError(const PartsDb* db) {
    return db ? db->lastError : "Invalid database adapter";
}

int PartsDb_QuoteLiteral(const char* text, char* out, size_t capacity) {
    // At least 3 bytes, for an empty text's '' and its terminator.
    if (text == nullptr || out == nullptr || capacity < 3) {
        return 0;
    }
    size_t used = 0;
    out[used++] = '\'';
    for (const char* p = text; *p; ++p) {
        size_t need = *p == '\'' ? 2 : 1;
        // It's becomes 'It''s', 7 bytes and a terminator: capacity 8 passes (the last s checks 5 +
        // 1 + 2 = 8), 7 fails. On failure out holds an unterminated start and must not be used.
        if (used + need + 2 > capacity) {  // room for the closing quote and the terminator
            return 0;
        }
        out[used++] = *p;
        if (*p == '\'') {
            out[used++] = '\'';
        }
    }
    out[used++] = '\'';
    out[used] = 0;
    return 1;
}

std::vector<std::string> PartsDatabaseFiles(const std::string& home) {
    // The default database comes first and stays listed even when the home cannot be read.
    std::vector<std::string> names{"default.sqlite3"};
    if (DIR* dir = ::opendir(home.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string_view name = entry->d_name;
            // Skipped because it is already first; only the name is checked, not whether the entry
            // is a file.
            if (name.ends_with(".sqlite3") && name != "default.sqlite3") {
                names.emplace_back(name);
            }
        }
        ::closedir(dir);
    }
    std::vector<std::string> files;
    for (const std::string& name : names) {
        // Each database gives four paths, so a home holding a.sqlite3 yields eight.
        for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
            files.push_back(home + "/" + name + suffix);
        }
    }
    return files;
}

}  // namespace kes
