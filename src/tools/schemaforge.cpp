// schemaforge: creates the parts database schema in an engine home directory and verifies it.
// It is the only program that makes a home's database file; everything else opens an existing
// one.
//   schemaforge <isql-home>
#include <strings.h>
#include <cstdio>
#include <cstring>
#include <string>

#include "partsdb/parts_schema.h"
#include "partsdb/parts_search.h"
#include "partsdb/partsdb.h"

namespace {

using namespace kes;

struct RowCounter {
    int32_t rows;
    int32_t sawVersion1;
};

int CountRow(int fieldCount, const char* const* names, const char* const* values, void* user) {
    auto* counter = static_cast<RowCounter*>(user);
    ++counter->rows;
    for (int i = 0; i < fieldCount; ++i) {
        if (names[i] && values[i] && strcasecmp(names[i], "schema_version") == 0 &&
            values[i][0] == '1') {
            counter->sawVersion1 = 1;
        }
    }
    return 1;
}

// Runs one list of statements; on the first failure reports it and gives false.
bool RunList(PartsDb& db, const char* what, const std::vector<std::string>& statements) {
    for (size_t k = 0; k < statements.size(); ++k) {
        if (!PartsDb_Execute(&db, statements[k].c_str())) {
            std::fprintf(stderr, "FAIL: %s %zu: %s\nSQL: %s\n", what, k + 1, PartsDb_LastError(&db),
                         statements[k].c_str());
            return false;
        }
    }
    std::printf("PASS: %s (%zu statements)\n", what, statements.size());
    std::fflush(stdout);
    return true;
}

int Fail(PartsDb& db) {
    PartsDb_Close(&db);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("Usage: schemaforge <isql-home>\n", stderr);
        return 2;
    }
    PartsDb db{};
    // The adapter refuses an empty name without a word; say what it is.
    if (!PartsDb_Create(&db, argv[1])) {
        std::fprintf(stderr, "FAIL: open: %s\n",
                     *argv[1] ? PartsDb_LastError(&db) : "the home directory's name is empty");
        return 1;
    }
    if (!PartsDb_SetExtendedTableMode(&db, 1)) {
        std::fprintf(stderr, "FAIL: enable extended table mode: %s\n", PartsDb_LastError(&db));
        return Fail(db);
    }
    if (!RunList(db, "table creation", TableStatements())) {
        return Fail(db);
    }
    if (!PartsDb_SetExtendedTableMode(&db, 0)) {
        std::fprintf(stderr, "FAIL: disable extended table mode: %s\n", PartsDb_LastError(&db));
        return Fail(db);
    }
    if (!RunList(db, "index creation", IndexStatements()) ||
        !RunList(db, "schema seed", InitialRowStatements())) {
        return Fail(db);
    }
    for (const TableSpec& table : PartsTables()) {
        std::string sql = "select count(*) from " + std::string(table.name) + ";";
        RowCounter ignored{};
        if (!PartsDb_Query(&db, sql.c_str(), CountRow, &ignored)) {
            std::fprintf(stderr, "FAIL: verify table %s: %s\n", table.name, PartsDb_LastError(&db));
            return Fail(db);
        }
    }
    std::printf("PASS: table verification (%zu tables)\n", PartsTables().size());
    std::fflush(stdout);

    RowCounter versions{};
    if (!PartsDb_Query(&db, "select * from schema_versions;", CountRow, &versions) ||
        versions.rows != 1 || !versions.sawVersion1) {
        std::fputs("FAIL: expected one schema version 1 row\n", stderr);
        return Fail(db);
    }
    RowCounter sequences{};
    if (!PartsDb_Query(&db, "select * from id_sequences;", CountRow, &sequences) ||
        sequences.rows != 13) {
        std::fprintf(stderr, "FAIL: expected 13 ID sequence rows, found %d\n", sequences.rows);
        return Fail(db);
    }
    std::puts("PASS: schema version 1 and 13 ID sequences verified");
    std::fflush(stdout);

    // The search index comes after a schema that is complete and checked. A server that will
    // not make its trigram extension leaves a working database whose searches read every part.
    const SearchIndexOutcome search = CreateSearchIndex(db);
    switch (search.result) {
        case SearchIndexOutcome::Made:
            std::printf("PASS: search index (%d statements)\n", search.statements);
            std::fflush(stdout);
            break;
        case SearchIndexOutcome::Refused:
            std::fprintf(stderr, "WARNING: search index: %s\n", search.message.c_str());
            break;
        case SearchIndexOutcome::Failed:
            std::fprintf(stderr, "FAIL: search index: %s\n", search.message.c_str());
            return Fail(db);
    }
    PartsDb_Close(&db);
    std::puts("SUCCESS: Kestrine parts database initialized.");
    return 0;
}
