// What the engine's C interface needs from whatever stands behind a home directory: a database
// that "use NAME;" selects and that runs one statement at a time, and the rows of one result.
// Two stand behind it: a SQLite file in the home, or a database on a PostgreSQL server named by
// the home's server.conf.
#pragma once

#include <memory>
#include <string>

namespace isql {

// One statement's result, walked forward. Texts stay valid until the next Next.
class Rows {
  public:
    virtual ~Rows() = default;
    virtual int FieldCount() const = 0;
    // Moves onto the next row; false at the end, or on a failure with its text in error.
    virtual bool Next(std::string& error) = 0;
    virtual const char* FieldName(int field) const = 0;  // from 0
    virtual const char* Value(int field) const = 0;      // from 0; null for a NULL
};

class Database {
  public:
    virtual ~Database() = default;
    // Selects the database NAME (a plain name, already checked). Only with create does a
    // backend make a database that is not there yet, and only where it can (a file).
    virtual bool Use(const std::string& name, bool create, std::string& status) = 0;
    virtual bool Selected() const = 0;
    // Runs one statement; null with the reason in status when it fails.
    virtual std::unique_ptr<Rows> Exec(const char* sql, std::string& status) = 0;
    // Adds rows to table (a plain identifier, already checked): columns values a row, row by
    // row, null for a NULL, every value sent as data and never as SQL text. All rows or none;
    // a failure counts as a failed statement in the caller's transaction. False with the reason
    // in status.
    virtual bool InsertRows(const std::string& table, int columns, int rows,
                            const char* const* values, std::string& status) = 0;
    // Lets go of the database, rolling back a transaction left open; rows still held
    // elsewhere stay readable.
    virtual void Close() = 0;
};

// path is absolute or starts with "./"; shown is the home as its user named it, for messages.
std::unique_ptr<Database> SqliteDatabase(std::string path, std::string shown);
// conf is the text of server.conf; problem, when not empty, is why it cannot be used, and
// every "use" then fails with it.
std::unique_ptr<Database> ServerDatabase(std::string conf, std::string problem);

}  // namespace isql
