/* The embedded SQL engine behind the parts database: a small C interface over SQLite 3.
 *
 * An instance starts on a home directory; "use NAME;" selects the existing database file
 * NAME.sqlite3 in that home (a missing one is made only by an instance that asked for it with
 * ISQL_CreateMissingDatabases) and every other statement goes to SQLite. One statement object
 * runs one statement at a time and hands out its result row by row; the texts it gives stay valid
 * until the next ISQL_Next or ISQL_Exec on the same object. */
#ifndef KESTRINE_ISQL_H
#define KESTRINE_ISQL_H

#include <stdint.h>

#if defined(__GNUC__)
#define ISQL_API __attribute__((visibility("default")))
#else
#define ISQL_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct IsqlInstance* ISQL_INSTANCE;
typedef struct IsqlConnection* ISQL_CONNECTION;
typedef struct IsqlObject* ISQL_OBJECT;

ISQL_API ISQL_INSTANCE ISQL_CreateInternetSqlInstance(void);
/* Releases an instance; connections started on it must be stopped first. */
ISQL_API void ISQL_FreeInstance(ISQL_INSTANCE instance);
ISQL_API void ISQL_NoNetworkMode(ISQL_INSTANCE instance);
ISQL_API void ISQL_DisableMessage(ISQL_INSTANCE instance);
/* From now on, "use NAME;" on this instance's connections makes NAME.sqlite3 when the home has
 * none, instead of failing with a status that names the home. Only the program that creates
 * the schema asks for this; a server home never makes a missing database. */
ISQL_API void ISQL_CreateMissingDatabases(ISQL_INSTANCE instance);
ISQL_API unsigned char ISQL_SetExtendedTableMode(ISQL_INSTANCE instance);
ISQL_API unsigned char ISQL_ClearExtendedTableMode(ISQL_INSTANCE instance);
ISQL_API int ISQL_ExtendedTableMode(ISQL_INSTANCE instance);

/* Starts the engine on an existing home directory; user and password are unused (the engine is
 * embedded and has no accounts) and must be empty. Null when the home is not a directory. */
ISQL_API ISQL_CONNECTION ISQL_StartInternetSql(ISQL_INSTANCE instance, const char* home,
                                               const char* user, const char* password);
ISQL_API void ISQL_StopInternetSql(ISQL_CONNECTION connection);

ISQL_API ISQL_OBJECT ISQL_NewObject(ISQL_CONNECTION connection);
ISQL_API void ISQL_FreeObject(ISQL_OBJECT object);

/* Runs one statement: greater than 0 on success, 0 on failure (ISQL_Status tells why). */
ISQL_API intptr_t ISQL_Exec(ISQL_OBJECT object, const char* sql);
ISQL_API intptr_t ISQL_SetOwnerAccess(ISQL_OBJECT object);
/* The text of the last failure on this object; empty after a success. */
ISQL_API const char* ISQL_Status(ISQL_OBJECT object);
ISQL_API int32_t ISQL_FieldCount(ISQL_OBJECT object);
/* Moves to the next row of the current result: nonzero while there is one. */
ISQL_API int ISQL_Next(ISQL_OBJECT object);
/* Field numbers count from 1. A NULL value gives a null pointer. A field's name stays valid for
 * the whole result (until the next ISQL_Exec on the object), a value until the next ISQL_Next. */
ISQL_API const char* ISQL_FieldName(ISQL_OBJECT object, intptr_t field);
ISQL_API const char* ISQL_DataByFno(ISQL_OBJECT object, intptr_t field);

/* Adds rows to one table of the selected database, far faster than one statement per row: the
 * table is named by a plain identifier (a letter or underscore, then letters, digits and
 * underscores; any other name is refused), columns is the number of values a row gives, in the
 * table's column order (1 to 1600), and values holds rows x columns texts, row by row, a null
 * pointer standing for NULL. Values only ever travel as data (bound parameters on a file, the
 * bulk copy's data on a server), so nothing in them is read as SQL. No rows: nothing happens.
 *
 * The rows are added together or not at all, inside the caller's open transaction when there is
 * one (otherwise on their own). A failure (a constraint, a lost connection) gives 0 with the
 * reason in ISQL_Status and leaves the transaction as a failed statement does: on a file the
 * transaction goes on without these rows; on a server it can only be rolled back. Greater than 0
 * on success. Like ISQL_Exec, it ends the object's current result. */
ISQL_API intptr_t ISQL_InsertRows(ISQL_OBJECT object, const char* table, int32_t columns,
                                  int32_t rows, const char* const* values);

#ifdef __cplusplus
}
#endif

#endif
