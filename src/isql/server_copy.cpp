// The bulk copy: one "copy ... from stdin" per call, the rows streamed in text format.
#include "server_copy.h"

#include <poll.h>

#include <cstring>

#include "server_dialect.h"

namespace isql {
namespace {

// How much copy data is gathered before it goes to the connection: large enough that the
// client library's calls cost nothing beside the rows, small enough to stay out of the way.
constexpr size_t kPieceBytes = 256 * 1024;

// A connection in non-blocking mode may refuse data while its buffers are full: wait until the
// server has taken some, reading what it sends meanwhile (an early error, say).
bool WaitToSend(PGconn* connection) {
    pollfd wait{PQsocket(connection), POLLOUT | POLLIN, 0};
    if (wait.fd < 0 || ::poll(&wait, 1, -1) < 0) {
        return false;
    }
    return (wait.revents & POLLIN) == 0 || PQconsumeInput(connection) == 1;
}

// Hands data to the connection; false when the copy cannot go on (the server refused it, or
// the connection broke), after which the results say why.
bool Send(PGconn* connection, const std::string& data) {
    for (;;) {
        const int sent = PQputCopyData(connection, data.data(), int(data.size()));
        if (sent == 1) {
            return true;
        }
        if (sent < 0 || !WaitToSend(connection)) {
            return false;
        }
    }
}

// Sends what the connection still buffers (a non-blocking connection keeps it otherwise).
bool Flush(PGconn* connection) {
    for (;;) {
        const int flushed = PQflush(connection);
        if (flushed == 0) {
            return true;
        }
        if (flushed < 0 || !WaitToSend(connection)) {
            return false;
        }
    }
}

// Ends the copy and sends it on.
bool End(PGconn* connection) {
    for (;;) {
        const int ended = PQputCopyEnd(connection, nullptr);
        if (ended == 1) {
            return Flush(connection);
        }
        if (ended < 0 || !WaitToSend(connection)) {
            return false;
        }
    }
}

std::string Reason(PGconn* connection, const PGresult* result,
                   const std::vector<std::string>& secrets) {
    // The primary message only: the server's detail and context quote the rows' values.
    const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    std::string text = HideSecrets(primary ? primary : PQerrorMessage(connection), secrets);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    return text.empty() ? "the database server refused the rows" : text;
}

// Reads every result still to come; the first failure's reason goes into status. True when the
// copy completed.
bool Collect(PGconn* connection, const std::vector<std::string>& secrets, std::string& status) {
    bool ok = true;
    bool sawResult = false;
    while (PGresult* result = PQgetResult(connection)) {
        sawResult = true;
        const ExecStatusType outcome = PQresultStatus(result);
        if (outcome == PGRES_COPY_IN) {
            // Still copying after a failed send: end it so the connection can be used again.
            PQclear(result);
            PQputCopyEnd(connection, "the rows could not be sent");
            continue;
        }
        if (outcome != PGRES_COMMAND_OK && ok) {
            ok = false;
            status = Reason(connection, result, secrets);
        }
        PQclear(result);
        if (PQstatus(connection) != CONNECTION_OK) {
            break;
        }
    }
    if (ok && (!sawResult || PQstatus(connection) != CONNECTION_OK)) {
        ok = false;
        status = Reason(connection, nullptr, secrets);
    }
    return ok;
}

}  // namespace

void AppendCopyValue(std::string& out, const char* value) {
    if (value == nullptr) {
        out += "\\N";
        return;
    }
    for (;;) {
        const size_t plain = std::strcspn(value, "\\\t\n\r");
        out.append(value, plain);
        value += plain;
        switch (*value) {
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                return;  // the end of the text
        }
        ++value;
    }
}

bool CopyRows(PGconn* connection, const std::string& table, int columns, int rows,
              const char* const* values, const std::vector<std::string>& secrets,
              std::string& status) {
    // The table is a checked identifier; nothing else goes into the statement.
    if (!PQsendQuery(connection, ("copy " + table + " from stdin").c_str()) || !Flush(connection)) {
        status = Reason(connection, nullptr, secrets);
        return false;
    }
    PGresult* start = PQgetResult(connection);
    if (PQresultStatus(start) != PGRES_COPY_IN) {
        status = Reason(connection, start, secrets);
        PQclear(start);
        std::string rest;
        Collect(connection, secrets, rest);  // whatever else the statement gives
        return false;
    }
    PQclear(start);
    std::string piece;
    piece.reserve(kPieceBytes + 4096);
    bool sent = true;
    const char* const* row = values;
    for (int r = 0; r < rows && sent; ++r, row += columns) {
        for (int c = 0; c < columns; ++c) {
            if (c > 0) {
                piece += '\t';
            }
            AppendCopyValue(piece, row[c]);
        }
        piece += '\n';
        if (piece.size() >= kPieceBytes) {
            sent = Send(connection, piece);
            piece.clear();
        }
    }
    if (sent && !piece.empty()) {
        sent = Send(connection, piece);
    }
    if (sent) {
        sent = End(connection);
    }
    if (!Collect(connection, secrets, status)) {
        return false;
    }
    if (!sent) {
        status = Reason(connection, nullptr, secrets);
        return false;
    }
    return true;
}

}  // namespace isql
