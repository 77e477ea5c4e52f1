// The bulk copy: one "copy ... from stdin" per call, the rows streamed in text format.
#include "server_copy.h"

#include <cstring>

#include "server_dialect.h"
#include "server_wait.h"

namespace isql {
namespace {

// How much copy data is gathered before it goes to the connection: large enough that the
// client library's calls cost nothing beside the rows, small enough to stay out of the way.
constexpr size_t kPieceBytes = 256 * 1024;

// Hands data to the connection, waiting while its buffers are full; Broken when the copy cannot
// go on (the server refused it, or the connection broke), after which the results say why.
Wait Send(PGconn* connection, const std::string& data, std::chrono::seconds limit) {
    for (;;) {
        const int sent = PQputCopyData(connection, data.data(), int(data.size()));
        if (sent == 1) {
            return Wait::Ready;
        }
        if (sent < 0) {
            return Wait::Broken;
        }
        const Wait w = Flush(connection, Clock::now() + limit);
        if (w != Wait::Ready) {
            return w;
        }
    }
}

// Ends the copy and sends it on.
Wait End(PGconn* connection, std::chrono::seconds limit) {
    for (;;) {
        const int ended = PQputCopyEnd(connection, nullptr);
        if (ended == 1) {
            return Flush(connection, Clock::now() + limit);
        }
        if (ended < 0) {
            return Wait::Broken;
        }
        const Wait w = Flush(connection, Clock::now() + limit);
        if (w != Wait::Ready) {
            return w;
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

// Reads every result still to come; the first failure's reason goes into status. Done when the
// copy completed.
CopyOutcome Collect(PGconn* connection, const std::vector<std::string>& secrets,
                    std::chrono::seconds limit, std::string& status) {
    bool ok = true;
    bool sawResult = false;
    for (;;) {
        PGresult* result = nullptr;
        if (Receive(connection, Clock::now() + limit, result) == Wait::Late) {
            return CopyOutcome::Late;
        }
        if (result == nullptr) {
            break;
        }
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
    return ok ? CopyOutcome::Done : CopyOutcome::Failed;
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

CopyOutcome CopyRows(PGconn* connection, const std::string& table, int columns, int rows,
                     const char* const* values, const std::vector<std::string>& secrets,
                     std::chrono::seconds limit, std::string& status) {
    // The table is a checked identifier; nothing else goes into the statement.
    if (!PQsendQuery(connection, ("copy " + table + " from stdin").c_str())) {
        status = Reason(connection, nullptr, secrets);
        return CopyOutcome::Failed;
    }
    Wait w = Flush(connection, Clock::now() + limit);
    PGresult* start = nullptr;
    if (w == Wait::Ready) {
        w = Receive(connection, Clock::now() + limit, start);
    }
    if (w == Wait::Late) {
        return CopyOutcome::Late;
    }
    if (PQresultStatus(start) != PGRES_COPY_IN) {
        status = Reason(connection, start, secrets);
        PQclear(start);
        std::string rest;
        // Whatever else the statement gives; the copy failed in any case.
        return Collect(connection, secrets, limit, rest) == CopyOutcome::Late ? CopyOutcome::Late
                                                                              : CopyOutcome::Failed;
    }
    PQclear(start);
    std::string piece;
    piece.reserve(kPieceBytes + 4096);
    w = Wait::Ready;
    const char* const* row = values;
    for (int r = 0; r < rows && w == Wait::Ready; ++r, row += columns) {
        for (int c = 0; c < columns; ++c) {
            if (c > 0) {
                piece += '\t';
            }
            AppendCopyValue(piece, row[c]);
        }
        piece += '\n';
        if (piece.size() >= kPieceBytes) {
            w = Send(connection, piece, limit);
            piece.clear();
        }
    }
    if (w == Wait::Ready && !piece.empty()) {
        w = Send(connection, piece, limit);
    }
    if (w == Wait::Ready) {
        w = End(connection, limit);
    }
    if (w == Wait::Late) {
        return CopyOutcome::Late;
    }
    const CopyOutcome outcome = Collect(connection, secrets, limit, status);
    if (outcome != CopyOutcome::Done) {
        return outcome;
    }
    if (w != Wait::Ready) {
        status = Reason(connection, nullptr, secrets);
        return CopyOutcome::Failed;
    }
    return CopyOutcome::Done;
}

}  // namespace isql
