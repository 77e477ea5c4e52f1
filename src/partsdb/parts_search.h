// The search index that lets Find Part answer from a large catalogue without reading every part.
// On a database file it is a trigram full-text table over the four searched columns, keyed by
// the rowid of each parts row and kept in step by triggers on parts, so that every writer keeps
// it right without knowing about it. On a server it is a trigram index (pg_trgm) on each of the
// four columns, which the server's planner uses for the search's own statement.
//
// The index only narrows the rows that are read: a search through it keeps the plain search's
// like conditions as the final filter, so it finds exactly what the plain search finds.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "partsdb/partsdb.h"

namespace kes {

inline constexpr char kSearchTable[] = "parts_search";

// The file's search table and its three triggers, as made in a database whose parts table is
// empty.
std::vector<std::string> FileSearchIndexStatements();

struct SearchIndexOutcome {
    enum Result {
        Made,     // the index is there and holds every part
        Refused,  // the database cannot have the index (a server account that may not make
                  // the trigram extension, an SQLite without the trigram tokenizer); nothing
                  // changed, and searches stay correct but slow
        Failed,   // a statement failed; message is the database's reason
    } result = Failed;
    std::string message;          // for Refused and Failed
    int statements = 0;           // statements that made the index
    bool heldByAnImport = false;  // Failed: another writer held the database all the while
};

// How long making or mending the index waits for a writer that holds the database (an import),
// as long as an import waits for another.
inline constexpr std::chrono::minutes kImportLockWait{30};

// Right after a new database's schema (schemaforge): the empty search table and its triggers on
// a file, the trigram extension and indexes on a server.
SearchIndexOutcome CreateSearchIndex(PartsDb& db);

// For an existing database (kestrine-cli parts optimize): makes the index where it is missing,
// builds the file's table afresh from the parts there (mending one that went out of step), and
// on a server refreshes the planner's statistics. Running it again changes nothing. Waits up to
// lockWait for an import that holds the database, then fails saying so.
SearchIndexOutcome OptimizeSearchIndex(PartsDb& db,
                                       std::chrono::milliseconds lockWait = kImportLockWait);

// Whether db's database holds the file's search table. Never sends a failing statement to a
// server (which would log one at every search).
bool HasFileSearchTable(PartsDb* db);

// The where clause of a search through the file's search table for the UTF-8 text, around the
// plain search's clause plainWhere (" where ... or ..."): false when the table cannot answer the
// text exactly (fewer than three characters, or a % or _, which like reads as wildcards).
bool BuildIndexedFindWhereClause(std::string_view text, std::string_view plainWhere,
                                 std::string& where);

}  // namespace kes
