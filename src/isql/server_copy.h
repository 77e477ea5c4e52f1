// Many rows into one table of a server database through the bulk copy of the client library,
// the fastest way a server takes rows: no statement per row, and values sent as data only.
#pragma once

#include <libpq-fe.h>

#include <chrono>
#include <string>
#include <vector>

namespace isql {

// Appends value to a row of the copy's text format: backslash, tab, line feed and carriage
// return become escapes, so that a value can hold any of them (and "\." or "\N" stay texts);
// a null value is "\N".
void AppendCopyValue(std::string& out, const char* value);

enum class CopyOutcome { Done, Failed, Late };

// Sends rows of columns values each (row by row, null for NULL) as "copy TABLE from stdin" in
// text format, in pieces of a bounded size, on a connection that does not block. table must be a
// plain identifier. The rows go in together or not at all, inside the connection's open
// transaction if there is one, which a failure leaves aborted as any failed statement does.
// Failed with the server's reason in status (secrets hidden), or the client library's when the
// connection broke; Late when a wait for the server passed limit (the connection is then in the
// middle of the copy and only fit to be dropped).
CopyOutcome CopyRows(PGconn* connection, const std::string& table, int columns, int rows,
                     const char* const* values, const std::vector<std::string>& secrets,
                     std::chrono::seconds limit, std::string& status);

}  // namespace isql
