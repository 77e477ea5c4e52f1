// The server backend: "use NAME;" connects to the database NAME on the PostgreSQL server that
// the home's server.conf names. Statements go to the server one at a time with the extended
// protocol, which refuses a second statement in the same text; results come back as texts, row
// by row as the server sends them. Nothing waits on the server without an end: connecting has
// one time limit over all hosts, and every answer another.
#include <libpq-fe.h>
#include <poll.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <deque>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "backend.h"
#include "server_copy.h"
#include "server_dialect.h"
#include "server_wait.h"

namespace isql {
namespace {

constexpr char kLostConnection[] =
    "the connection to the database server was lost; the next statement connects again";

// The time limits and their bounds, in seconds; server.conf may set them (0: the default).
constexpr int kDefaultConnectSeconds = 5;
constexpr int kMaxConnectSeconds = 300;
constexpr int kDefaultQuerySeconds = 30;
constexpr int kMaxQuerySeconds = 3600;
// The engine's own word in server.conf: how long a statement may wait for the server's answer.
// The client library never sees it.
constexpr char kQueryTimeoutKeyword[] = "query_timeout";
// How long a statement waits for a row lock that another session holds before the server gives
// up (as the file's busy timeout does); an import that finds the lock taken starts over and
// waits again, so one wait never comes near the answer limit.
constexpr int kLockWaitMillis = 2000;

std::string NoAnswer(int seconds) {
    return "the database server did not answer within " + std::to_string(seconds) + " s";
}

// A whole number of seconds from 0 to max, else nothing.
std::optional<int> Seconds(const std::string& text, int max) {
    if (text.empty() || text.size() > 6 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    const int value = std::atoi(text.c_str());
    return value <= max ? std::optional<int>(value) : std::nullopt;
}

// Lets the server know that a statement it did not answer in time is no longer wanted, so it
// does not run on for nobody. The request goes over a connection of its own, and the client
// library gives no limit to its wait for a server that answers nothing at all: it waits aside,
// while the statement's own connection is dropped.
void RequestCancel(PGconn* connection) {
    PGcancel* cancel = PQgetCancel(connection);
    if (cancel == nullptr) {
        return;
    }
    try {
        std::thread([cancel] {
            char error[256];
            PQcancel(cancel, error, sizeof error);
            PQfreeCancel(cancel);
        }).detach();
    } catch (...) {
        PQfreeCancel(cancel);  // no thread to be had: the dropped connection ends it later
    }
}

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
    return value && std::string_view(value) == "on";
}

constexpr char kBackslashEscapes[] =
    "the database server reads backslashes in texts as escapes (standard_conforming_strings is "
    "off) and is not used";

// The text of a failed result: the server's primary message (never its detail, which may quote
// values), with whatever names a secret hidden.
std::string FailureText(const PGresult* result, PGconn* connection,
                        const std::vector<std::string>& secrets) {
    if (PQresultStatus(result) == PGRES_EMPTY_QUERY) {
        return "empty statement";
    }
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    if (state && std::string_view(state) == "55P03") {
        // A lock wait that ran out: callers that wait for another writer (the importer) tell it
        // by this text, whatever language the server speaks.
        return "canceling statement due to lock timeout";
    }
    const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    std::string text = HideSecrets(primary ? primary : PQerrorMessage(connection), secrets);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    return text.empty() ? "the database server refused the statement" : text;
}

class Server;

// One statement's result. A query's rows come from the server one at a time (the client
// library's single-row mode) while the statement is read, so a long list is never held whole
// in the engine; a result without rows, or the rows still to come when the connection is wanted
// for another statement, are held here.
class ServerRows final : public Rows {
  public:
    // source: the server whose connection still sends rows of this result, or null when first
    // is the whole result.
    ServerRows(Server* source, PGresult* first) : source_(source), first_(first), result_(first) {}
    ~ServerRows() override;

    int FieldCount() const override { return PQnfields(first_); }
    bool Next(std::string& error) override;
    const char* FieldName(int field) const override { return PQfname(first_, field); }
    const char* Value(int field) const override {
        if (held_) {
            const int at = heldAt_[size_t(field)];
            return at < 0 ? nullptr : held_->data() + at;
        }
        return result_ == nullptr || PQgetisnull(result_, row_, field)
                   ? nullptr
                   : PQgetvalue(result_, row_, field);
    }

    // Copies the rows the server has yet to send into this result, so that they stay readable
    // while the connection serves another statement (or is closed).
    void ReadAhead();

  private:
    friend class Server;
    void SetResult(PGresult* result) {
        if (result_ != nullptr && result_ != first_) {
            PQclear(result_);
        }
        result_ = result;
        row_ = -1;
    }

    Server* source_;
    PGresult* first_;   // the first result, with the names of the fields
    PGresult* result_;  // the result that holds the current row, if any
    int row_ = -1;
    // Rows read ahead, each field as 0 for a NULL or 1, its text and a terminating 0 (texts
    // from the server hold no 0 byte).
    std::deque<std::string> ahead_;
    std::string aheadError_;  // why reading ahead stopped early, told after the rows before it
    std::optional<std::string> held_;  // the current row, when it was read ahead
    std::vector<int> heldAt_;
};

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
        if (!PasswordFileIsPrivate(status)) {
            return false;
        }
        PGconn* connection = Connect(name, status);
        if (connection == nullptr) {
            return false;
        }
        Close();
        connection_ = connection;
        name_ = name;
        return true;
    }

    bool Selected() const override { return !name_.empty(); }

    std::unique_ptr<Rows> Exec(const char* sql, std::string& status) override {
        if (stream_ != nullptr) {
            stream_->ReadAhead();  // another statement object's rows, not read to the end
        }
        // A statement that changes nothing by itself (a read, or begin), outside a
        // transaction, may run on a new connection when the old one turns out to be gone: the
        // server ended it while it was idle (idle_session_timeout, an administrator, a
        // restart), or it broke as the statement went out. Running it again changes nothing. A
        // write is never sent twice, since it may have been carried out before the connection
        // broke; a statement inside a transaction fails with it, since the transaction is gone.
        bool again = (connection_ == nullptr || PQtransactionStatus(connection_) == PQTRANS_IDLE) &&
                     (OnlyReads(sql) || OnlyBegins(sql));
        const std::string statement = TranslateForServer(sql);
        for (;;) {
            if (connection_ != nullptr && ClosedMeanwhile()) {
                Drop();
                if (!again) {
                    status = kLostConnection;  // the next statement connects again
                    return nullptr;
                }
                again = false;
            }
            if (connection_ == nullptr) {
                // The last statement found the connection gone (and said so), or gave up on a
                // server that did not answer: this one connects again. A transaction that was
                // open died with the old connection on the server.
                if (!PasswordFileIsPrivate(status)) {
                    return nullptr;
                }
                connection_ = Connect(name_, status);
                if (connection_ == nullptr) {
                    return nullptr;
                }
            }
            bool lost = false;
            std::unique_ptr<Rows> rows = Run(statement, status, lost);
            if (rows != nullptr || !lost || !again) {
                return rows;
            }
            again = false;
        }
    }

    // The rows go through the bulk copy (server_copy.cpp) on the connection as it is: they only
    // make sense inside the caller's transaction, which a lost connection has ended.
    bool InsertRows(const std::string& table, int columns, int rows, const char* const* values,
                    std::string& status) override {
        if (connection_ != nullptr && stream_ != nullptr) {
            stream_->ReadAhead();  // the connection carries one statement at a time
        }
        if (connection_ == nullptr || PQstatus(connection_) != CONNECTION_OK) {
            Drop();
            status = kLostConnection;  // the next statement connects again
            return false;
        }
        switch (CopyRows(connection_, table, columns, rows, values, Secrets(connection_),
                         QueryLimit(), status)) {
            case CopyOutcome::Done:
                return true;
            case CopyOutcome::Late:
                GiveUp();
                status = NoAnswer(querySeconds_);
                return false;
            case CopyOutcome::Failed:
                break;
        }
        if (PQstatus(connection_) != CONNECTION_OK) {
            Drop();
            status = kLostConnection;
        }
        return false;
    }

    void Close() override {
        if (stream_ != nullptr) {
            stream_->ReadAhead();  // rows still held elsewhere stay readable
        }
        Drop();
        name_.clear();
    }

    // For the rows of a streamed result: the next row (one row in its own result), or null at
    // the end. False with the reason when the statement failed on the way.
    bool NextRow(PGresult*& row, std::string& error) {
        row = nullptr;
        PGresult* result = nullptr;
        if (Receive(connection_, Clock::now() + QueryLimit(), result) == Wait::Late) {
            EndStream();
            GiveUp();
            error = NoAnswer(querySeconds_);
            return false;
        }
        const ExecStatusType outcome = PQresultStatus(result);
        if (outcome == PGRES_SINGLE_TUPLE) {
            row = result;
            return true;
        }
        EndStream();
        std::string failure;
        if (outcome != PGRES_TUPLES_OK) {
            failure = FailureText(result, connection_, Secrets(connection_));
        }
        PQclear(result);
        if (!Finish(error)) {
            return false;
        }
        error = failure;
        return failure.empty();
    }

    // For the rows of a streamed result that its reader let go before the end: the rest is read
    // and dropped, so that the connection can take the next statement.
    void Abandon() {
        EndStream();
        std::string ignored;
        Finish(ignored);
    }

  private:
    std::chrono::seconds QueryLimit() const { return std::chrono::seconds(querySeconds_); }

    void EndStream() {
        if (stream_ != nullptr) {
            stream_->source_ = nullptr;
            stream_ = nullptr;
        }
    }

    void Drop() {
        EndStream();
        PQfinish(connection_);
        connection_ = nullptr;
    }

    // After a server that did not answer in time: it is asked to stop the statement, and the
    // connection is dropped; the next statement connects again.
    void GiveUp() {
        EndStream();
        RequestCancel(connection_);
        Drop();
    }

    // Whether the server closed the connection while it was idle: it says why and hangs up,
    // which is waiting on the socket before anything is sent.
    bool ClosedMeanwhile() {
        for (int reads = 0; reads < 8; ++reads) {
            pollfd p{PQsocket(connection_), POLLIN, 0};
            if (p.fd < 0 || ::poll(&p, 1, 0) <= 0 || !PQconsumeInput(connection_)) {
                break;
            }
        }
        return PQstatus(connection_) != CONNECTION_OK;
    }

    // Reads the results left of the statement on the connection up to its end. False with the
    // reason when the connection is gone, or the server stopped answering (then it is given up).
    bool Finish(std::string& error) {
        for (;;) {
            PGresult* result = nullptr;
            if (Receive(connection_, Clock::now() + QueryLimit(), result) == Wait::Late) {
                GiveUp();
                error = NoAnswer(querySeconds_);
                return false;
            }
            if (result == nullptr) {
                break;
            }
            PQclear(result);
        }
        if (PQstatus(connection_) != CONNECTION_OK) {
            Drop();
            error = kLostConnection;
            return false;
        }
        return true;
    }

    // Runs one statement on the connection. lost: it failed because the connection was gone.
    std::unique_ptr<Rows> Run(const std::string& statement, std::string& status, bool& lost) {
        // Also after a statement that switched the setting off.
        if (!LiteralsAreStandard(connection_)) {
            std::string why;
            if (!Command(connection_, "set standard_conforming_strings = on", why) &&
                PQtransactionStatus(connection_) == PQTRANS_ACTIVE) {
                GiveUp();  // the server did not answer: the connection cannot take more
                status = why;
                return nullptr;
            }
            if (!LiteralsAreStandard(connection_)) {
                status = kBackslashEscapes;
                return nullptr;
            }
        }
        const auto deadline = Clock::now() + QueryLimit();
        PGresult* first = nullptr;
        Wait sent = Wait::Broken;
        if (PQsendQueryParams(connection_, statement.c_str(), 0, nullptr, nullptr, nullptr, nullptr,
                              0)) {
            PQsetSingleRowMode(connection_);
            sent = Flush(connection_, deadline);
            if (sent != Wait::Late) {
                sent = Receive(connection_, deadline, first);
            }
        } else if (PQstatus(connection_) == CONNECTION_OK) {
            status = FailureText(nullptr, connection_, Secrets(connection_));
            return nullptr;
        }
        if (sent == Wait::Late) {
            PQclear(first);
            GiveUp();
            status = NoAnswer(querySeconds_);
            return nullptr;
        }
        const ExecStatusType outcome = PQresultStatus(first);
        if (outcome == PGRES_SINGLE_TUPLE) {
            auto rows = std::make_unique<ServerRows>(this, first);
            stream_ = rows.get();
            return rows;
        }
        const bool done = outcome == PGRES_TUPLES_OK || outcome == PGRES_COMMAND_OK;
        const std::string failure = done || first == nullptr
                                        ? std::string()
                                        : FailureText(first, connection_, Secrets(connection_));
        if (!Finish(status)) {
            // A connection that broke is reported as such, whatever the server said as it
            // went (it names the shutdown or the idle timeout that ended it).
            PQclear(first);
            lost = status == kLostConnection;
            return nullptr;
        }
        if (done) {
            return std::make_unique<ServerRows>(nullptr, first);
        }
        PQclear(first);
        status = failure;
        return nullptr;
    }

    // Runs a statement of the engine's own (any number of them in one text) on a connection
    // that has no other statement running; false with the reason when one fails.
    bool Command(PGconn* connection, const char* sql, std::string& status) {
        const auto deadline = Clock::now() + QueryLimit();
        if (!PQsendQuery(connection, sql) || Flush(connection, deadline) == Wait::Late) {
            status = PQstatus(connection) == CONNECTION_OK ? NoAnswer(querySeconds_)
                                                           : std::string(kLostConnection);
            return false;
        }
        bool ok = true;
        for (;;) {
            PGresult* result = nullptr;
            if (Receive(connection, deadline, result) == Wait::Late) {
                status = NoAnswer(querySeconds_);
                return false;
            }
            if (result == nullptr) {
                break;
            }
            const ExecStatusType outcome = PQresultStatus(result);
            if (ok && outcome != PGRES_COMMAND_OK && outcome != PGRES_TUPLES_OK) {
                status = FailureText(result, connection, Secrets(connection));
                ok = false;
            }
            PQclear(result);
        }
        return ok && PQstatus(connection) == CONNECTION_OK;
    }

    // One host of a list, with its own address and port where the list gives them.
    struct Target {
        std::string host, hostaddr, port;
    };

    // The hosts to try one at a time, each with its share of the time left; none when there is
    // one host (or a list the client library must read itself: blank entries, or lists of
    // different lengths, which it refuses).
    // A setting as server.conf gives it, else as the client library's environment variable
    // does.
    static std::string Setting(const std::string& configured, const char* variable) {
        if (!configured.empty()) {
            return configured;
        }
        const char* fromEnvironment = std::getenv(variable);
        return fromEnvironment ? fromEnvironment : "";
    }

    std::vector<Target> Targets() const {
        auto list = [](const std::string& configured, const char* variable) {
            const std::string text = Setting(configured, variable);
            std::vector<std::string> items;
            if (!text.empty()) {
                for (size_t from = 0; from <= text.size();) {
                    const size_t comma = std::min(text.find(',', from), text.size());
                    items.push_back(text.substr(from, comma - from));
                    from = comma + 1;
                }
            }
            return items;
        };
        const std::vector<std::string> hosts = list(host_, "PGHOST");
        const std::vector<std::string> addresses = list(hostaddr_, "PGHOSTADDR");
        const std::vector<std::string> ports = list(port_, "PGPORT");
        const size_t n = std::max(hosts.size(), addresses.size());
        auto blank = [](const std::string& item) { return item.empty(); };
        if (n < 2 || (!hosts.empty() && hosts.size() != n) ||
            (!addresses.empty() && addresses.size() != n) ||
            (ports.size() > 1 && ports.size() != n) ||
            std::any_of(hosts.begin(), hosts.end(), blank) ||
            std::any_of(addresses.begin(), addresses.end(), blank)) {
            return {};
        }
        std::vector<Target> targets(n);
        for (size_t i = 0; i < n; ++i) {
            targets[i].host = hosts.empty() ? "" : hosts[i];
            targets[i].hostaddr = addresses.empty() ? "" : addresses[i];
            targets[i].port = ports.size() == n ? ports[i] : "";
        }
        return targets;
    }

    // Connects to the database name, within the connection time limit over all hosts of a
    // list; null with the reason in status.
    PGconn* Connect(const std::string& name, std::string& status) {
        const auto deadline = Clock::now() + std::chrono::seconds(connectSeconds_);
        const std::vector<Target> targets = Targets();
        const size_t attempts = std::max<size_t>(targets.size(), 1);
        std::string reason = "it did not answer within " + std::to_string(connectSeconds_) + " s";
        for (size_t i = 0; i < attempts; ++i) {
            const auto now = Clock::now();
            if (now >= deadline) {
                break;
            }
            const auto until = now + (deadline - now) / long(attempts - i);
            // The client library looks a host name up before its own time limit starts, and
            // without any: a name server that never answers would hold the connection (and
            // the editor's start) for as long as the system's resolver waits. The name is
            // looked up here within the attempt's time, and the library gets its addresses
            // beside the name, which it still uses for the password file and the server's
            // certificate.
            const std::string host = targets.empty() ? Setting(host_, "PGHOST") : targets[i].host;
            const std::string hostaddr =
                targets.empty() ? Setting(hostaddr_, "PGHOSTADDR") : targets[i].hostaddr;
            std::string namedHosts, addressList;
            if (hostaddr.empty() && host.find(',') == std::string::npos && IsHostName(host)) {
                std::vector<std::string> addresses;
                std::string why;
                const Lookup found = LookUpHost(host, until, addresses, why);
                if (found == Lookup::Late) {
                    reason = "the server's name could not be looked up within " +
                             std::to_string(connectSeconds_) + " s";
                    continue;
                }
                if (found == Lookup::Failed) {
                    // The name may come from the environment, which Secrets does not hold.
                    std::vector<std::string> secrets = Secrets(nullptr);
                    secrets.push_back(host);
                    reason = HideSecrets(
                        "could not translate host name \"" + host + "\" to address: " + why,
                        secrets);
                    continue;
                }
                for (const std::string& address : addresses) {
                    namedHosts += (namedHosts.empty() ? "" : ",") + host;
                    addressList += (addressList.empty() ? "" : ",") + address;
                    if (std::find(lookedUp_.begin(), lookedUp_.end(), address) == lookedUp_.end()) {
                        lookedUp_.push_back(address);
                    }
                }
            }
            // Settings are taken in order and the last one wins: the keepalives are defaults
            // that server.conf may change (a server that vanishes without closing the
            // connection is noticed within a minute rather than hours), while the host of this
            // attempt, the database and the text encoding are the engine's. Only the first
            // dbname is read as a connection string.
            std::vector<const char*> keywords{"keepalives_idle", "keepalives_interval",
                                              "keepalives_count", "fallback_application_name",
                                              "dbname"};
            std::vector<const char*> values{"30", "10", "3", "kestrine", conf_.c_str()};
            if (!targets.empty()) {
                for (const auto& [keyword, value] : {std::pair{"host", &targets[i].host},
                                                     std::pair{"hostaddr", &targets[i].hostaddr},
                                                     std::pair{"port", &targets[i].port}}) {
                    if (!value->empty()) {
                        keywords.push_back(keyword);
                        values.push_back(value->c_str());
                    }
                }
            }
            if (!addressList.empty()) {
                keywords.insert(keywords.end(), {"host", "hostaddr"});
                values.insert(values.end(), {namedHosts.c_str(), addressList.c_str()});
            }
            for (const auto& [keyword, value] :
                 {std::pair{"dbname", name.c_str()}, std::pair{"client_encoding", "UTF8"}}) {
                keywords.push_back(keyword);
                values.push_back(value);
            }
            keywords.push_back(nullptr);
            values.push_back(nullptr);
            PGconn* connection = PQconnectStartParams(keywords.data(), values.data(), 1);
            if (connection == nullptr) {
                status = "cannot connect to the database server: out of memory";
                return nullptr;
            }
            PQsetNoticeProcessor(connection, DropNotice, nullptr);
            const Wait w = Establish(connection, until);
            if (w == Wait::Ready) {
                if (PrepareSession(connection, status)) {
                    return connection;
                }
                PQfinish(connection);
                return nullptr;
            }
            if (w == Wait::Broken) {
                reason = ConnectionFailureReason(PQerrorMessage(connection), Secrets(connection));
            } else {
                reason = "it did not answer within " + std::to_string(connectSeconds_) + " s";
            }
            PQfinish(connection);
        }
        status = "cannot connect to the database server: " + reason;
        return nullptr;
    }

    // Drives a connection being made until it is up, has failed, or until passes.
    static Wait Establish(PGconn* connection, Clock::time_point until) {
        if (PQstatus(connection) == CONNECTION_BAD) {
            return Wait::Broken;
        }
        PostgresPollingStatusType state = PGRES_POLLING_WRITING;
        for (;;) {
            if (state == PGRES_POLLING_OK) {
                return Wait::Ready;
            }
            if (state == PGRES_POLLING_FAILED) {
                return Wait::Broken;
            }
            const Wait w =
                WaitFor(connection, state == PGRES_POLLING_READING ? POLLIN : POLLOUT, until);
            if (w != Wait::Ready) {
                return w;
            }
            state = PQconnectPoll(connection);
        }
    }

    // The session's settings: texts read as they stand, and lock waits shorter than the wait
    // for an answer, so that a writer held up by another gets the server's "lock timeout"
    // rather than the engine giving up on the connection. Every transaction reads committed
    // rows, whatever the database, the role or server.conf's options make the default: a writer
    // that waited for another's row lock then goes on with the row as committed (the import's
    // lock is such a row), where a stricter level would refuse it as a concurrent update.
    bool PrepareSession(PGconn* connection, std::string& status) {
        if (PQsetnonblocking(connection, 1) != 0) {
            status = "cannot connect to the database server: " +
                     ConnectionFailureReason(PQerrorMessage(connection), Secrets(connection));
            return false;
        }
        const int lockWait = std::min(kLockWaitMillis, querySeconds_ * 1000 / 2);
        const std::string settings = "set lock_timeout = " + std::to_string(lockWait) +
                                     "; set standard_conforming_strings = on"
                                     "; set default_transaction_isolation = 'read committed'";
        std::string why;
        if (!Command(connection, settings.c_str(), why)) {
            status = "cannot connect to the database server: " + why;
            return false;
        }
        if (!LiteralsAreStandard(connection)) {
            status = kBackslashEscapes;
            return false;
        }
        return true;
    }

    // Checks server.conf once: it must read as a connection string, and a password has no
    // place in it (the client library's password file or environment supplies one). The time
    // limits must be within their bounds.
    void Inspect() {
        const std::optional<std::string> queryTimeout = TakeSetting(conf_, kQueryTimeoutKeyword);
        if (queryTimeout) {
            const std::optional<int> seconds = Seconds(*queryTimeout, kMaxQuerySeconds);
            if (!seconds) {
                problem_ =
                    "server.conf's query_timeout must be a whole number of seconds from 1 "
                    "to " +
                    std::to_string(kMaxQuerySeconds) + " (0 for the default of " +
                    std::to_string(kDefaultQuerySeconds) + ")";
                return;
            }
            querySeconds_ = *seconds == 0 ? kDefaultQuerySeconds : *seconds;
        }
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
            } else if (keyword == "connect_timeout") {
                // One limit over all hosts of a list; the client library's own (per host, or
                // none at all for 0) would hold a connection for as long as a host answers
                // nothing.
                const std::optional<int> seconds = Seconds(o->val, kMaxConnectSeconds);
                if (!seconds) {
                    refusal =
                        "server.conf's connect_timeout must be a whole number of seconds "
                        "from 1 to " +
                        std::to_string(kMaxConnectSeconds) + " (0 for the default of " +
                        std::to_string(kDefaultConnectSeconds) + ")";
                } else {
                    connectSeconds_ = *seconds == 0 ? kDefaultConnectSeconds : *seconds;
                }
            }
            if (keyword == "passfile") {
                passfile_ = o->val;
            } else if (keyword == "host") {
                host_ = o->val;
            } else if (keyword == "hostaddr") {
                hostaddr_ = o->val;
            } else if (keyword == "port") {
                port_ = o->val;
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

    // What server.conf named, and what the connection took from the environment or the
    // password file.
    std::vector<std::string> Secrets(PGconn* connection) const {
        std::vector<std::string> secrets = secrets_;
        secrets.push_back(conf_);
        secrets.insert(secrets.end(), lookedUp_.begin(), lookedUp_.end());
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
    std::string host_, hostaddr_, port_;  // as server.conf gives them, lists and all
    std::vector<std::string> lookedUp_;   // the addresses of server names, as looked up
    int connectSeconds_ = kDefaultConnectSeconds;
    int querySeconds_ = kDefaultQuerySeconds;
    std::string name_;              // the database selected; empty before "use NAME;"
    PGconn* connection_ = nullptr;  // null when the next statement connects again
    ServerRows* stream_ = nullptr;  // the result whose rows the connection is sending
};

ServerRows::~ServerRows() {
    if (source_ != nullptr) {
        source_->Abandon();
    }
    SetResult(nullptr);
    PQclear(first_);
}

bool ServerRows::Next(std::string& error) {
    held_.reset();
    if (result_ != nullptr && row_ + 1 < PQntuples(result_)) {
        ++row_;
        return true;
    }
    SetResult(nullptr);
    if (!ahead_.empty()) {
        held_ = std::move(ahead_.front());
        ahead_.pop_front();
        heldAt_.clear();
        size_t at = 0;
        for (int field = 0; field < FieldCount(); ++field) {
            const bool isNull = (*held_)[at++] == 0;
            heldAt_.push_back(isNull ? -1 : int(at));
            if (!isNull) {
                at = held_->find('\0', at) + 1;
            }
        }
        return true;
    }
    if (!aheadError_.empty()) {
        error = std::move(aheadError_);
        aheadError_.clear();
        return false;
    }
    PGresult* row = nullptr;
    if (source_ == nullptr || !source_->NextRow(row, error) || row == nullptr) {
        return false;
    }
    SetResult(row);
    row_ = 0;
    return true;
}

void ServerRows::ReadAhead() {
    while (source_ != nullptr) {
        PGresult* row = nullptr;
        std::string error;
        if (!source_->NextRow(row, error)) {
            aheadError_ = error;
            return;
        }
        if (row == nullptr) {
            return;
        }
        std::string copy;
        for (int field = 0; field < PQnfields(row); ++field) {
            if (PQgetisnull(row, 0, field)) {
                copy += '\0';
            } else {
                copy += '\1';
                copy += PQgetvalue(row, 0, field);
                copy += '\0';
            }
        }
        PQclear(row);
        ahead_.push_back(std::move(copy));
    }
}

}  // namespace

std::unique_ptr<Database> ServerDatabase(std::string conf, std::string problem) {
    return std::make_unique<Server>(std::move(conf), std::move(problem));
}

}  // namespace isql
