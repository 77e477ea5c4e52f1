#include "partsdb/parts_search.h"

#include <cstdlib>
#include <cstring>

namespace kes {
namespace {

// The searched columns, in the order of the search's like conditions.
constexpr const char* kSearchedColumns[] = {"manufacturer_part_number", "manufacturer",
                                            "generic_name", "package_code"};
// The server's trigram index of each searched column, in the same order.
constexpr const char* kTrigramIndexes[] = {"idx_part_number_trgm", "idx_part_manufacturer_trgm",
                                           "idx_part_name_trgm", "idx_part_package_trgm"};

std::string Columns(const char* prefix) {
    std::string list;
    for (const char* column : kSearchedColumns) {
        list += (list.empty() ? "" : ", ") + std::string(prefix) + column;
    }
    return list;
}

std::string CreateTable() {
    return "create virtual table " + std::string(kSearchTable) + " using fts5(" + Columns("") +
           ", tokenize = 'trigram');";
}

// The triggers write the new values under the parts row's rowid: unlike part_id, it is never
// null and never shared by two rows, so no writer can be refused because of the index.
std::vector<std::string> Triggers(bool ifNotExists) {
    const std::string create = ifNotExists ? "create trigger if not exists " : "create trigger ";
    const std::string table = kSearchTable;
    const std::string insert = "insert into " + table + "(rowid, " + Columns("") +
                               ") values (new.rowid, " + Columns("new.") + ");";
    const std::string remove = "delete from " + table + " where rowid = old.rowid;";
    std::string changed = "old.rowid is not new.rowid";
    for (const char* column : kSearchedColumns) {
        changed += std::string(" or old.") + column + " is not new." + column;
    }
    return {
        create + table + "_insert after insert on parts begin " + insert + " end;",
        create + table + "_delete after delete on parts begin " + remove + " end;",
        create + table + "_update after update on parts when " + changed + " begin " + remove +
            " " + insert + " end;",
    };
}

int Ignore(int, const char* const*, const char* const*, void*) {
    return 1;
}

int ReadText(int fieldCount, const char* const*, const char* const* values, void* user) {
    if (fieldCount >= 1 && values[0] != nullptr) {
        *static_cast<std::string*>(user) = values[0];
    }
    return 0;
}

// Only a server answers from its own catalogue; a database file refuses the question without a
// trace, while a server would log a question it cannot answer.
bool IsServer(PartsDb& db) {
    return PartsDb_Query(&db, "select count(*) from pg_catalog.pg_class where false;", Ignore,
                         nullptr) != 0;
}

SearchIndexOutcome Failure(PartsDb& db, const SearchIndexOutcome& soFar) {
    SearchIndexOutcome outcome;
    outcome.result = SearchIndexOutcome::Failed;
    outcome.message = soFar.heldByAnImport
                          ? "an import is running and still holds the parts database; try "
                            "again when it has finished"
                          : PartsDb_LastError(&db);
    return outcome;
}

// Whether a statement failed only because another writer (an import) holds what it needs: the
// file's wait for its writer's lock ran out, or the server's lock timeout did. Either engine
// gives up after a short while, well before the server's limit on answers.
bool HeldByAnotherWriter(const char* error) {
    return std::strstr(error, "database is locked") ||
           std::strstr(error, "canceling statement due to lock timeout");
}

// Runs the statements in order; false at the first failure. A statement held up by another
// writer is sent again, as an import waits for another import, until lockWait has passed; then
// the failure says that another writer holds the database.
bool RunAll(PartsDb& db, const std::vector<std::string>& statements, SearchIndexOutcome& outcome,
            std::chrono::milliseconds lockWait) {
    const auto deadline = std::chrono::steady_clock::now() + lockWait;
    for (const std::string& sql : statements) {
        while (!PartsDb_Execute(&db, sql.c_str())) {
            if (!HeldByAnotherWriter(PartsDb_LastError(&db))) {
                return false;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                outcome.heldByAnImport = true;
                return false;
            }
        }
        ++outcome.statements;
    }
    return true;
}

std::string QuoteName(std::string_view name) {
    std::string quoted = "\"";
    for (char c : name) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + "\"";
}

// The schema that holds pg_trgm in this database, or empty when it is not there.
std::string TrigramSchema(PartsDb& db) {
    std::string schema;
    PartsDb_Query(&db,
                  "select n.nspname from pg_catalog.pg_extension e join pg_catalog.pg_namespace n "
                  "on n.oid = e.extnamespace where e.extname = 'pg_trgm';",
                  ReadText, &schema);
    return schema;
}

// The extension lives in one schema of the database, which need not be on the search path of
// whoever searches or makes the indexes, so its operator class is named with that schema.
SearchIndexOutcome CreateServerIndexes(PartsDb& db, bool analyze,
                                       std::chrono::milliseconds lockWait) {
    SearchIndexOutcome outcome;
    std::string schema = TrigramSchema(db);
    if (schema.empty()) {
        // Made, or made by someone else at the same moment, or refused.
        PartsDb_Execute(&db, "create extension if not exists pg_trgm;");
        const std::string reason = PartsDb_LastError(&db);
        schema = TrigramSchema(db);
        if (schema.empty()) {
            outcome.result = SearchIndexOutcome::Refused;
            outcome.message =
                "the database server would not make the trigram extension pg_trgm (" + reason +
                "), so searches stay correct but read every part; an account that may create "
                "in the database (its owner) can run \"create extension pg_trgm;\" in it, then "
                "kestrine-cli parts optimize";
            return outcome;
        }
    }
    ++outcome.statements;  // the extension is there
    std::vector<std::string> statements;
    for (size_t i = 0; i < std::size(kSearchedColumns); ++i) {
        statements.push_back("create index if not exists " + std::string(kTrigramIndexes[i]) +
                             " on parts using gin (" + kSearchedColumns[i] + " " +
                             QuoteName(schema) + ".gin_trgm_ops);");
    }
    if (analyze) {
        // Rows added since the indexes were made may still wait in their pending lists, which
        // every search reads through; vacuum merges them, and the planner gets fresh figures.
        statements.push_back("vacuum analyze parts;");
    }
    if (!RunAll(db, statements, outcome, lockWait)) {
        return Failure(db, outcome);
    }
    outcome.result = SearchIndexOutcome::Made;
    return outcome;
}

}  // namespace

std::vector<std::string> FileSearchIndexStatements() {
    std::vector<std::string> statements{CreateTable()};
    for (std::string& trigger : Triggers(false)) {
        statements.push_back(std::move(trigger));
    }
    return statements;
}

SearchIndexOutcome CreateSearchIndex(PartsDb& db) {
    if (IsServer(db)) {
        return CreateServerIndexes(db, false, kImportLockWait);
    }
    SearchIndexOutcome outcome;
    if (!RunAll(db, FileSearchIndexStatements(), outcome, kImportLockWait)) {
        if (outcome.statements == 0 && !outcome.heldByAnImport) {
            // An SQLite built without the full-text module or its trigram tokenizer: nothing
            // was made, and the database works without the index.
            outcome.result = SearchIndexOutcome::Refused;
            outcome.message = "this SQLite cannot make the trigram search table (" +
                              std::string(PartsDb_LastError(&db)) +
                              "), so searches stay correct but read every part";
            return outcome;
        }
        return Failure(db, outcome);
    }
    outcome.result = SearchIndexOutcome::Made;
    return outcome;
}

SearchIndexOutcome OptimizeSearchIndex(PartsDb& db, std::chrono::milliseconds lockWait) {
    if (IsServer(db)) {
        return CreateServerIndexes(db, true, lockWait);
    }
    // A fresh table filled in one statement is far quicker than mending an old one row by row,
    // and holds exactly the parts there are; the merge leaves it in one segment. All of it or
    // nothing: readers see the old index until the new one is committed.
    const std::string table = kSearchTable;
    std::vector<std::string> statements = {
        "begin immediate;",
        "drop table if exists " + table + ";",
        CreateTable(),
        "insert into " + table + "(rowid, " + Columns("") + ") select rowid, " + Columns("") +
            " from parts;",
        "insert into " + table + "(" + table + ") values('optimize');",
    };
    for (std::string& trigger : Triggers(true)) {
        statements.push_back(std::move(trigger));
    }
    statements.push_back("commit;");
    SearchIndexOutcome outcome;
    if (!RunAll(db, statements, outcome, lockWait)) {
        SearchIndexOutcome failed = Failure(db, outcome);
        PartsDb_Execute(&db, "rollback;");
        return failed;
    }
    outcome.statements -= 2;  // begin and commit make nothing
    outcome.result = SearchIndexOutcome::Made;
    return outcome;
}

bool HasFileSearchTable(PartsDb* db) {
    if (!PartsDbAvailable(db) || IsServer(*db)) {
        return false;
    }
    std::string count;
    return PartsDb_Query(db,
                         "select count(*) from sqlite_master where type = 'table' and name = "
                         "'parts_search';",
                         ReadText, &count) &&
           std::atol(count.c_str()) == 1;
}

bool BuildIndexedFindWhereClause(std::string_view text, std::string_view plainWhere,
                                 std::string& where) {
    constexpr std::string_view kWhere = " where ";
    if (text.find_first_of("%_") != std::string_view::npos || !plainWhere.starts_with(kWhere)) {
        return false;
    }
    // The table's terms are runs of three characters: a shorter text has none to look up.
    size_t characters = 0;
    for (char c : text) {
        characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }
    if (characters < 3) {
        return false;
    }
    // One phrase of the text as it stands: inside double quotes only a double quote means
    // anything, and it is doubled.
    std::string phrase = "\"";
    for (char c : text) {
        phrase += c;
        if (c == '"') {
            phrase += '"';
        }
    }
    phrase += '"';
    std::string quoted(2 * phrase.size() + 3, '\0');
    if (!PartsDb_QuoteLiteral(phrase.c_str(), quoted.data(), quoted.size())) {
        return false;
    }
    quoted.resize(quoted.find('\0'));
    where = " where rowid in (select rowid from " + std::string(kSearchTable) + " where " +
            kSearchTable + " match " + quoted + ") and (" +
            std::string(plainWhere.substr(kWhere.size())) + ")";
    return true;
}

}  // namespace kes
