// The two backends that can stand behind an engine home, for tests that run one table of cases
// against both: a plain folder (the SQLite file) and a folder whose server.conf names the test
// suite's own PostgreSQL server (started by the postgres_start test, stopped by postgres_stop).
#pragma once

#include <string>
#include <vector>

#include "support/fixtures.h"

namespace kes::test {

enum class Backend { File, Server };

// "File" or "Server", for the names of parameterised tests.
std::string BackendName(Backend backend);
inline const std::vector<Backend> kBothBackends{Backend::File, Backend::Server};

// What the test server's server.env says.
struct TestServer {
    std::string host, port, user, passfile, socket, admin;
};
const TestServer& Server();

// A home for the engine. On the server, every home gets a schema of its own in the databases
// "default" and "other" (its server.conf puts that schema first on the search path) and its
// own application name, so tests running at the same time never see each other's tables.
class TestHome {
  public:
    explicit TestHome(Backend backend);
    TestHome(const TestHome&) = delete;
    TestHome& operator=(const TestHome&) = delete;

    Backend backend() const { return backend_; }
    const std::string& path() const { return dir_.path(); }
    std::string File(std::string_view name) const { return dir_.File(name); }
    std::vector<std::string> Names() const { return dir_.Names(); }
    // The schema and application name of a server home.
    const std::string& tag() const { return tag_; }
    // server.conf's text, with extra settings added (a wrong passfile, say).
    std::string Conf(const std::string& extra = {}) const;
    void WriteConf(const std::string& text) const;

  private:
    Backend backend_;
    TempDir dir_;
    std::string tag_;
};

// A server of one test's own, for faults that would disturb the tests sharing the suite's
// server: it can go down and come back on the same port.
class PrivateServer {
  public:
    PrivateServer();
    ~PrivateServer();
    PrivateServer(const PrivateServer&) = delete;
    PrivateServer& operator=(const PrivateServer&) = delete;
    std::string Conf() const;  // server.conf's text for its database "default"
    bool Halt();
    bool Resume();

  private:
    TempDir dir_;
    TestServer info_;
};

// Runs one statement on the test server as its administrator, in database "default"; throws
// with the server's message when it fails. Gives the first field of the first row, if any.
std::string ServerAdmin(const std::string& sql);

// Ends the server connections of a home, as a server restart or a network failure would.
void DropServerConnections(const TestHome& home);

// As DropServerConnections, but returns only once the server processes are gone, so that the
// client's next statement surely finds its connection closed.
void EndServerConnections(const TestHome& home);

// The process id of the home's one server connection (0 when it has none).
int ServerBackendPid(const TestHome& home);

// A socket on 127.0.0.1 that takes connections and never answers: a server that hangs.
class SilentListener {
  public:
    SilentListener();
    ~SilentListener();
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;
    int port() const { return port_; }

  private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace kes::test
