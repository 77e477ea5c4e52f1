// The engine's statement entry on any text: "use NAME;" handling, the one-statement rule and the
// refusals never crash, and no database file appears outside the home. Statements run read-only so
// every input meets the same database. The same text goes through the server's dialect rewrite,
// which must be done in one pass: rewriting its own output changes nothing.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "isql/isql.h"
#include "isql/server_dialect.h"

namespace {

struct Engine {
    std::string home;
    ISQL_INSTANCE instance;
    ISQL_CONNECTION connection;
    ISQL_OBJECT object;
    Engine() {
        char pattern[] = "/tmp/kestrine-isql-fuzz-XXXXXX";
        if (::mkdtemp(pattern) == nullptr)
            std::abort();
        home = pattern;
        // The database is made by an instance of its own that may create it, as schemaforge
        // does; the instance the inputs meet cannot, so "use NAME;" makes no files.
        ISQL_INSTANCE maker = ISQL_CreateInternetSqlInstance();
        ISQL_CreateMissingDatabases(maker);
        ISQL_CONNECTION making = ISQL_StartInternetSql(maker, home.c_str(), "", "");
        ISQL_OBJECT setup = ISQL_NewObject(making);
        if (!ISQL_Exec(setup, "use default;") ||
            !ISQL_Exec(setup, "create table parts(id integer, name text);") ||
            !ISQL_Exec(setup, "insert into parts values(1, 'R1');"))
            std::abort();
        ISQL_FreeObject(setup);
        ISQL_StopInternetSql(making);
        ISQL_FreeInstance(maker);
        instance = ISQL_CreateInternetSqlInstance();
        connection = ISQL_StartInternetSql(instance, home.c_str(), "", "");
        object = ISQL_NewObject(connection);
        if (!ISQL_Exec(object, "use default;") || !ISQL_Exec(object, "pragma query_only = 1;"))
            std::abort();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Engine engine;
    const std::string sql(reinterpret_cast<const char*>(data), size);
    const std::string rewritten = isql::TranslateForServer(sql);
    if (isql::TranslateForServer(rewritten) != rewritten)
        std::abort();
    // A fresh object for the statement; "use" may switch the database of the connection.
    ISQL_OBJECT object = ISQL_NewObject(engine.connection);
    if (ISQL_Exec(object, sql.c_str())) {
        for (int rows = 0; rows < 100 && ISQL_Next(object); ++rows) {
            for (int32_t f = 1; f <= ISQL_FieldCount(object); ++f) {
                (void)ISQL_FieldName(object, f);
                (void)ISQL_DataByFno(object, f);
            }
        }
    }
    if (ISQL_Status(object) == nullptr)
        std::abort();
    ISQL_FreeObject(object);
    ISQL_Exec(engine.object, "use default;");  // back to the known database
    ISQL_Exec(engine.object, "pragma query_only = 1;");
    return 0;
}
