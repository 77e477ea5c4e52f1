/*
 * Supplies the database side of the tests. It reads the server.env files that the PostgreSQL
 * script writes, starts and stops private servers through that script, runs administrator SQL
 * through libpq, and prepares engine homes. A File home gets two empty SQLite files. A Server home
 * gets a uniquely tagged schema in both databases and a server.conf whose application name and
 * search path are that tag. DropServerConnections, EndServerConnections and ServerBackendPid find
 * a home's sessions by that application name, so they only see connections opened with the home's
 * conf. SilentListener holds an accepting loopback socket.
 */
#include "support/backends.h"

#include <arpa/inet.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <sstream>
#include <stdexcept>

namespace kes::test {

std::string BackendName(Backend backend) {
    // Any value other than File is named Server.
    return backend == Backend::File ? "File" : "Server";
}

namespace {

// server.env: one key=value a line.
TestServer ReadServerEnv(const std::string& path) {
    // Lines without '=' are skipped and a repeated key keeps its last value. The split is at the
    // first '=', so "passfile=/a=b" gives the value "/a=b".
    std::map<std::string, std::string> values;
    std::istringstream in(ReadText(path));
    std::string line;
    while (std::getline(in, line)) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos) {
            values[line.substr(0, eq)] = line.substr(eq + 1);
        }
    }
    // Keys that are absent come back as empty strings, because operator[] inserts them. The order
    // follows TestServer's fields.
    return {values["host"],     values["port"],   values["user"],
            values["passfile"], values["socket"], values["admin"]};
}

std::string ServerScript(const std::string& action, const std::string& dir) {
    // The result is "bash <script> <action> <dir>", run through RunCommand's shell.
    return std::string("bash ") + KES_PG_SCRIPT + " " + action + " " + dir;
}

}  // namespace

const TestServer& Server() {
    // The file is read once per process, on the first call. If the lambda throws, the static stays
    // uninitialised and the next call tries again.
    static const TestServer server = [] {
        const std::string path = BinDir() + "/../pgtest/server.env";
        TestServer s = ReadServerEnv(path);
        // An empty port covers both a missing file (ReadText gives "") and a file with no port
        // line.
        if (s.port.empty()) {
            throw std::runtime_error("the test server is not running (" + path +
                                     "): run the tests through ctest, whose postgres_start "
                                     "test starts it");
        }
        return s;
    }();
    return server;
}

PrivateServer::PrivateServer() {
    // dir_ is constructed before this body runs, so the script gets an existing directory, and it
    // writes its server.env there.
    const ProgramResult r = RunCommand(ServerScript("start", dir_.path()));
    if (r.code != 0) {
        throw std::runtime_error("cannot start a private server: " + r.err);
    }
    info_ = ReadServerEnv(dir_.File("server.env"));
}

PrivateServer::~PrivateServer() {
    // The stop script's exit code is ignored.
    RunCommand(ServerScript("stop", dir_.path()));
}

std::string PrivateServer::Conf() const {
    // Unlike TestHome::Conf, this sets no schema or application name, so sessions use the server's
    // default search path.
    return "host=" + info_.host + " port=" + info_.port + " user=" + info_.user +
           " passfile=" + info_.passfile + "\n";
}

bool PrivateServer::Halt() {
    // Halt and Resume report success only when the script exits with 0.
    return RunCommand(ServerScript("halt", dir_.path())).code == 0;
}

bool PrivateServer::Resume() {
    return RunCommand(ServerScript("resume", dir_.path())).code == 0;
}

namespace {

std::string RunAsAdmin(const std::string& database, const std::string& sql) {
    const TestServer& s = Server();
    // The socket field is passed as host, and the admin user connects to the named database.
    const std::string conninfo =
        "host=" + s.socket + " port=" + s.port + " user=" + s.admin + " dbname=" + database;
    PGconn* c = PQconnectdb(conninfo.c_str());
    if (PQstatus(c) != CONNECTION_OK) {
        const std::string message = PQerrorMessage(c);
        // The connection object must be freed even when connecting failed.
        PQfinish(c);
        throw std::runtime_error("test server: " + message);
    }
    PGresult* r = PQexec(c, sql.c_str());
    const ExecStatusType status = PQresultStatus(r);
    std::string value;
    // Only the first field of the first row is kept. Commands and empty results give "".
    if (status == PGRES_TUPLES_OK && PQntuples(r) > 0 && PQnfields(r) > 0) {
        value = PQgetvalue(r, 0, 0);
    }
    // The message is copied before PQfinish frees the connection that owns it.
    const std::string message = PQerrorMessage(c);
    PQclear(r);
    PQfinish(c);
    // Any status other than rows or command-ok throws, after both the result and the connection
    // are freed.
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        throw std::runtime_error("test server: " + sql + ": " + message);
    }
    return value;
}

}  // namespace

std::string ServerAdmin(const std::string& sql) {
    return RunAsAdmin("default", sql);
}

TestHome::TestHome(Backend backend) : backend_(backend) {
    if (backend_ == Backend::File) {
        // Like the server's "default" and "other", the databases exist, empty: only schemaforge
        // makes a missing one, and the engine opens what is there.
        for (const char* database : {"default.sqlite3", "other.sqlite3"}) {
            WriteText(File(database), "");
        }
        return;
    }
    // The process id plus a per-process counter keeps tags distinct across parallel test processes
    // and across homes in one process; the second home in process 4242 gets "t4242_2". The leading
    // 't' keeps the tag a valid unquoted identifier.
    static std::atomic<int> counter{0};
    tag_ = "t" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
    for (const char* database : {"default", "other"}) {
        // The schema is made in both databases and owned by kes_test, before server.conf points at
        // it.
        RunAsAdmin(database, "create schema " + tag_ + " authorization kes_test;");
    }
    WriteConf(Conf());
}

std::string TestHome::Conf(const std::string& extra) const {
    const TestServer& s = Server();
    // With extra "connect_timeout=1" the text ends "options='-c search_path=t4242_2'
    // connect_timeout=1" and a newline. Setting application_name to the tag is what lets the
    // connection helpers below find this home's sessions.
    return "# the test suite's server\nhost=" + s.host + " port=" + s.port + "\nuser=" + s.user +
           " passfile=" + s.passfile + " application_name=" + tag_ +
           " options='-c search_path=" + tag_ + "'" + (extra.empty() ? "" : " " + extra) + "\n";
}

void TestHome::WriteConf(const std::string& text) const {
    WriteText(File("server.conf"), text);
}

void DropServerConnections(const TestHome& home) {
    // This runs in database postgres and returns as soon as the processes are signalled. count()
    // makes the statement give one row.
    RunAsAdmin("postgres",
               "select count(pg_terminate_backend(pid)) from pg_stat_activity where "
               "application_name = '" +
                   home.tag() + "';");
}

void EndServerConnections(const TestHome& home) {
    // The second argument makes pg_terminate_backend wait up to 10000 ms for each process to end.
    RunAsAdmin("postgres",
               "select count(pg_terminate_backend(pid, 10000)) from pg_stat_activity where "
               "application_name = '" +
                   home.tag() + "';");
}

int ServerBackendPid(const TestHome& home) {
    // coalesce turns "no session" into 0, and max picks one pid when there are several.
    return std::atoi(RunAsAdmin("postgres",
                                "select coalesce(max(pid), 0) from pg_stat_activity where "
                                "application_name = '" +
                                    home.tag() + "';")
                         .c_str());
}

SilentListener::SilentListener() {
    // SOCK_CLOEXEC keeps the socket out of the shells that RunCommand starts.
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Port 0 lets the kernel choose a free port, which getsockname reads back below.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd_, 64) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("cannot make a listening socket");
    }
    port_ = ntohs(address.sin_port);
}

SilentListener::~SilentListener() {
    ::close(fd_);
}

}  // namespace kes::test
