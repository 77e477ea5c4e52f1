// PartsDb: the only road from the editor and the database tools to the SQL engine. It opens the
// engine on a home directory, runs statements through one statement object, hands result rows to
// a callback, and keeps the text of the last failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "isql/isql.h"

namespace kes {

// The engine operations the adapter calls, as a table that defaults to the real engine. Tests
// put in their own to produce what the real engine never does (an overlong status, a negative
// field count, a failing allocation).
struct IsqlApi {
    ISQL_INSTANCE (*CreateInternetSqlInstance)();
    void (*NoNetworkMode)(ISQL_INSTANCE);
    void (*DisableMessage)(ISQL_INSTANCE);
    ISQL_CONNECTION (*StartInternetSql)(ISQL_INSTANCE, const char*, const char*, const char*);
    ISQL_OBJECT (*NewObject)(ISQL_CONNECTION);
    intptr_t (*Exec)(ISQL_OBJECT, const char*);
    intptr_t (*SetOwnerAccess)(ISQL_OBJECT);
    const char* (*Status)(ISQL_OBJECT);
    int32_t (*FieldCount)(ISQL_OBJECT);
    int (*Next)(ISQL_OBJECT);
    const char* (*FieldName)(ISQL_OBJECT, intptr_t);
    const char* (*DataByFno)(ISQL_OBJECT, intptr_t);
    void (*FreeObject)(ISQL_OBJECT);
    void (*StopInternetSql)(ISQL_CONNECTION);
    unsigned char (*SetExtendedTableMode)(ISQL_INSTANCE);
    unsigned char (*ClearExtendedTableMode)(ISQL_INSTANCE);
    void* (*AllocateList)(size_t count, size_t size);  // zero-filled, like calloc
    void (*FreeList)(void*);
    void (*CreateMissingDatabases)(ISQL_INSTANCE);
    intptr_t (*InsertRows)(ISQL_OBJECT, const char*, int32_t, int32_t, const char* const*);
};

IsqlApi& Isql();
void ResetIsqlApi();

inline constexpr size_t kPartsDbErrorBytes = 512;

// A plain record owned by its user; all zero is closed. The lock lives in raw storage so that the
// record can be cleared as a whole; lockReady says whether a mutex stands in it.
struct PartsDb {
    ISQL_INSTANCE instance;
    ISQL_CONNECTION connection;
    ISQL_OBJECT statement;
    alignas(std::mutex) unsigned char lock[sizeof(std::mutex)];
    int32_t lockReady;
    char lastError[kPartsDbErrorBytes];
};

using PartsDbRowCallback = int (*)(int fieldCount, const char* const* names,
                                   const char* const* values, void* user);

// Available: ready to run statements.
inline bool PartsDbAvailable(const PartsDb* db) {
    return db != nullptr && db->statement != nullptr;
}

// Opens the database of an existing home. A home without one fails with the reason, and a
// home the engine cannot start on gets "Could not start iSQL: " and why (missing, not a
// directory, a loop of links, a name too long).
int PartsDb_Open(PartsDb* db, const char* home);
// As PartsDb_Open, but makes the home's database file when there is none: for schemaforge,
// the only program that creates a database.
int PartsDb_Create(PartsDb* db, const char* home);
void PartsDb_Close(PartsDb* db);
int PartsDb_Query(PartsDb* db, const char* sql, PartsDbRowCallback callback, void* user);
int PartsDb_Execute(PartsDb* db, const char* sql);
// Adds rows of columns values each to table (values row by row, a null pointer for NULL) through
// the engine's bulk path, inside the open transaction if there is one: all rows or none. The
// values are data, never SQL. 1 on success; 0 with the reason in PartsDb_LastError.
int PartsDb_InsertRows(PartsDb* db, const char* table, int32_t columns, int32_t rows,
                       const char* const* values);
int PartsDb_SetExtendedTableMode(PartsDb* db, int enable);
const char* PartsDb_LastError(const PartsDb* db);
int PartsDb_QuoteLiteral(const char* text, char* out, size_t capacity);

// The files of a home's databases that no output may replace: every NAME.sqlite3 there with its
// journal, write-ahead log and shared-memory index, the default database's also while they do
// not exist (a server home has none of its own, and these names then stand for nothing).
std::vector<std::string> PartsDatabaseFiles(const std::string& home);

}  // namespace kes
