// The server backend: "use NAME;" connects to the database NAME on the PostgreSQL server that
// the home's server.conf names. Statements go to the server one at a time with the extended
// protocol, which refuses a second statement in the same text; results come back as texts.
#include <libpq-fe.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "backend.h"
#include "server_copy.h"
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

// The client library's password file: server.conf's passfile, else PGPASSFILE, else ~/.pgpass.
std::string PasswordFile(const std::string& configured) {
    if (!configured.empty()) {
        return configured;
    }
    const char* fromEnvironment = std::getenv("PGPASSFILE");
    if (fromEnvironment && *fromEnvironment) {
        return fromEnvironment;
    }
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == 0) {
        const passwd* entry = ::getpwuid(::geteuid());
        home = entry ? entry->pw_dir : nullptr;
    }
    return home && *home ? std::string(home) + "/.pgpass" : std::string();
}

// Quoting doubles single quotes and nothing else, which is sound only while the server takes a
// backslash in a literal as itself. A database, role, PGOPTIONS or server.conf's options may
// say otherwise; the session's own setting outranks them all. The server reports the setting
// whenever it changes, so the check costs nothing.
bool LiteralsAreStandard(PGconn* connection) {
    const char* value = PQparameterStatus(connection, "standard_conforming_strings");
    if (value && std::string_view(value) == "on") {
        return true;
    }
    PQclear(PQexec(connection, "set standard_conforming_strings = on"));
    value = PQparameterStatus(connection, "standard_conforming_strings");
    return value && std::string_view(value) == "on";
}

constexpr char kBackslashEscapes[] =
    "the database server reads backslashes in texts as escapes (standard_conforming_strings is "
    "off) and is not used";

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
        if (!PasswordFileIsPrivate(status)) {
            return false;
        }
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
        if (!LiteralsAreStandard(connection)) {
            PQfinish(connection);
            status = kBackslashEscapes;
            return false;
        }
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
            if (!PasswordFileIsPrivate(status)) {
                return nullptr;
            }
            PQreset(connection_);
            if (!Connected(connection_, status)) {
                return nullptr;
            }
        }
        // Also after a reconnection, or a statement that switched the setting off.
        if (!LiteralsAreStandard(connection_)) {
            status = kBackslashEscapes;
            return nullptr;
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

    // The rows go through the bulk copy (server_copy.cpp) on the connection as it is: they only
    // make sense inside the caller's transaction, which a lost connection has ended.
    bool InsertRows(const std::string& table, int columns, int rows, const char* const* values,
                    std::string& status) override {
        if (connection_ == nullptr || PQstatus(connection_) != CONNECTION_OK) {
            status = kLostConnection;
            return false;
        }
        if (!CopyRows(connection_, table, columns, rows, values, Secrets(connection_), status)) {
            if (PQstatus(connection_) != CONNECTION_OK) {
                status = kLostConnection;
            }
            return false;
        }
        return true;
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
        std::string refusal;
        for (PQconninfoOption* o = options; o->keyword; ++o) {
            if (o->val == nullptr || *o->val == 0) {
                continue;
            }
            const std::string_view keyword = o->keyword;
            if (keyword == "password") {
                problem_ =
                    "server.conf must not hold a password: keep it in the password file "
                    "(~/.pgpass or PGPASSFILE) instead";
            } else if (keyword == "dbname" || keyword == "replication") {
                // Either would be overridden or would change the protocol, without a word.
                refusal = "server.conf must not set " + std::string(keyword) +
                          ": \"use NAME;\" chooses the database";
            }
            if (keyword == "passfile") {
                passfile_ = o->val;
            }
            if (IsSecretSetting(keyword)) {
                secrets_.emplace_back(o->val);
                // With a list of hosts (or ports) the client library names one at a time.
                const std::string_view list = o->val;
                for (size_t from = 0; from <= list.size();) {
                    const size_t comma = std::min(list.find(',', from), list.size());
                    if (comma > from) {
                        secrets_.emplace_back(list.substr(from, comma - from));
                    }
                    from = comma + 1;
                }
            }
        }
        PQconninfoFree(options);
        if (problem_.empty()) {
            problem_ = refusal;
        }
    }

    // The client library ignores a password file that others may read and says so on standard
    // error, path and all; the engine refuses it instead, naming no path.
    bool PasswordFileIsPrivate(std::string& status) const {
        const std::string path = PasswordFile(passfile_);
        struct stat info {};
        if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
            return true;
        }
        if ((info.st_mode & (S_IRWXG | S_IRWXO)) == 0) {
            return true;
        }
        status =
            "cannot connect to the database server: the password file must not be readable by "
            "others";
        return false;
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
    std::string passfile_;
    PGconn* connection_ = nullptr;
};

}  // namespace

std::unique_ptr<Database> ServerDatabase(std::string conf, std::string problem) {
    return std::make_unique<Server>(std::move(conf), std::move(problem));
}

}  // namespace isql
