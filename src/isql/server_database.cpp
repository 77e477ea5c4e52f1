// The server backend: "use NAME;" connects to the database NAME on the PostgreSQL server that
// the home's server.conf names. Statements go to the server one at a time with the extended
// protocol, which refuses a second statement in the same text; results come back as texts.
#include <libpq-fe.h>

#include <string_view>
#include <vector>

#include "backend.h"
#include "server_dialect.h"

namespace isql {
namespace {

constexpr char kLostConnection[] =
    "the connection to the database server was lost; the next statement connects again";

class ServerRows final : public Rows {
  public:
    explicit ServerRows(PGresult* result) : result_(result) {}
    ~ServerRows() override { PQclear(result_); }

    int FieldCount() const override { return PQnfields(result_); }
    bool Next(std::string&) override {
        if (row_ + 1 >= PQntuples(result_)) {
            row_ = PQntuples(result_);
            return false;
        }
        ++row_;
        return true;
    }
    const char* FieldName(int field) const override { return PQfname(result_, field); }
    const char* Value(int field) const override {
        return PQgetisnull(result_, row_, field) ? nullptr : PQgetvalue(result_, row_, field);
    }

  private:
    PGresult* result_;
    int row_ = -1;
};

// Notices ("there is no transaction in progress") are nobody's business on standard error.
void DropNotice(void*, const char*) {}

// The settings whose values say who connects and where: never shown in a message.
bool IsSecretSetting(std::string_view keyword) {
    for (std::string_view k : {"user", "password", "host", "hostaddr", "port", "passfile",
                               "service", "sslkey", "sslcert", "sslrootcert", "sslpassword"}) {
        if (keyword == k) {
            return true;
        }
    }
    return false;
}

class Server final : public Database {
  public:
    Server(std::string conf, std::string problem)
        : conf_(std::move(conf)), problem_(std::move(problem)) {
        if (problem_.empty()) {
            Inspect();
        }
    }
    ~Server() override { Close(); }

    // The server never makes a missing database by itself, whoever asks.
    bool Use(const std::string& name, bool /*create*/, std::string& status) override {
        if (!problem_.empty()) {
            status = problem_;
            return false;
        }
        // Settings are taken in order and the last one wins: the timeouts are defaults that
        // server.conf may change (a server that vanishes without closing the connection is
        // noticed within a minute rather than hours), while the database and the text encoding
        // are the engine's. Only the first dbname is read as a connection string.
        const char* keywords[] = {
            "connect_timeout",  "keepalives_idle",           "keepalives_interval",
            "keepalives_count", "fallback_application_name", "dbname",
            "dbname",           "client_encoding",           nullptr};
        const char* values[] = {"10",          "30",         "10",   "3",    "kestrine",
                                conf_.c_str(), name.c_str(), "UTF8", nullptr};
        PGconn* connection = PQconnectdbParams(keywords, values, 1);
        if (connection == nullptr) {
            status = "cannot connect to the database server: out of memory";
            return false;
        }
        if (!Connected(connection, status)) {
            PQfinish(connection);
            return false;
        }
        PQsetNoticeProcessor(connection, DropNotice, nullptr);
        Close();
        connection_ = connection;
        return true;
    }

    bool Selected() const override { return connection_ != nullptr; }

    std::unique_ptr<Rows> Exec(const char* sql, std::string& status) override {
        if (PQstatus(connection_) != CONNECTION_OK) {
            // The last statement found the connection gone and said so; this one connects
            // again. A transaction that was open died with the old connection on the server.
            // The connection object, with its notice processor, stays the same.
            PQreset(connection_);
            if (!Connected(connection_, status)) {
                return nullptr;
            }
        }
        const std::string statement = TranslateForServer(sql);
        PGresult* result =
            PQexecParams(connection_, statement.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0);
        const ExecStatusType outcome = PQresultStatus(result);
        if (outcome == PGRES_TUPLES_OK || outcome == PGRES_COMMAND_OK) {
            return std::make_unique<ServerRows>(result);
        }
        if (PQstatus(connection_) != CONNECTION_OK) {
            status = kLostConnection;
        } else if (outcome == PGRES_EMPTY_QUERY) {
            status = "empty statement";
        } else {
            const char* primary =
                result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
            status =
                HideSecrets(primary ? primary : PQerrorMessage(connection_), Secrets(connection_));
            while (!status.empty() && (status.back() == '\n' || status.back() == ' ')) {
                status.pop_back();
            }
            if (status.empty()) {
                status = "the database server refused the statement";
            }
        }
        PQclear(result);
        return nullptr;
    }

    void Close() override {
        PQfinish(connection_);
        connection_ = nullptr;
    }

  private:
    // Checks server.conf once: it must read as a connection string, and a password has no
    // place in it (the client library's password file or environment supplies one).
    void Inspect() {
        char* error = nullptr;
        PQconninfoOption* options = PQconninfoParse(conf_.c_str(), &error);
        if (options == nullptr) {
            // The library's text quotes pieces of the file, so it is not shown.
            PQfreemem(error);
            problem_ = "server.conf is not a valid connection string";
            return;
        }
        for (PQconninfoOption* o = options; o->keyword; ++o) {
            if (o->val == nullptr || *o->val == 0) {
                continue;
            }
            if (std::string_view(o->keyword) == "password") {
                problem_ =
                    "server.conf must not hold a password: keep it in the password file "
                    "(~/.pgpass or PGPASSFILE) instead";
            }
            if (IsSecretSetting(o->keyword)) {
                secrets_.emplace_back(o->val);
            }
        }
        PQconninfoFree(options);
    }

    // Whether the connection is up; if not, status says why, naming nobody and nowhere.
    bool Connected(PGconn* connection, std::string& status) const {
        if (PQstatus(connection) == CONNECTION_OK) {
            return true;
        }
        status = "cannot connect to the database server: " +
                 ConnectionFailureReason(PQerrorMessage(connection), Secrets(connection));
        return false;
    }

    // What server.conf named, and what the connection took from the environment or the
    // password file.
    std::vector<std::string> Secrets(PGconn* connection) const {
        std::vector<std::string> secrets = secrets_;
        secrets.push_back(conf_);
        if (connection) {
            for (const char* value :
                 {PQuser(connection), PQpass(connection), PQhost(connection), PQport(connection)}) {
                if (value && *value) {
                    secrets.emplace_back(value);
                }
            }
        }
        return secrets;
    }

    std::string conf_;
    std::string problem_;
    std::vector<std::string> secrets_;
    PGconn* connection_ = nullptr;
};

}  // namespace

std::unique_ptr<Database> ServerDatabase(std::string conf, std::string problem) {
    return std::make_unique<Server>(std::move(conf), std::move(problem));
}

}  // namespace isql
